// SPDX-License-Identifier: MIT
// The settings file is the operator's: each save changes the bytes of its own line and nothing
// else, a file the panel cannot read is never written, and two programs saving at once keep
// both their lines.
#include "platform/IniText.h"
#include "platform/SettingsStore.h"
#include "support/PanelFixture.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

class SettingsFile : public QObject {
    Q_OBJECT

private slots:
    void savesChangeOnlyTheirOwnLine_data();
    void savesChangeOnlyTheirOwnLine();
    void unreadableFilesAreNeverWritten_data();
    void unreadableFilesAreNeverWritten();
    void theFileKeepsItsMode();
    void twoProgramsSavingAtOnceKeepBothLines();
};

namespace {

// "@PORTS@" stands for the [Ports] section that points Com1 to Com3 at the fixture's lines,
// "@EOL@" for the case's line end.
QByteArray expand(QByteArray text, PanelFixture& fixture, const QByteArray& eol) {
    QByteArray ports = "[Ports]@EOL@";
    for (int n = 1; n <= 3; ++n)
        ports +=
            "Com" + QByteArray::number(n) + '=' + fixture.line(n).devicePath().toUtf8() + "@EOL@";
    text.replace("@PORTS@", ports);
    text.replace("@EOL@", eol);
    return text;
}

// Start, choose Com2, set mode SMPTE 30 and send the display with H position 20.
void operate(PanelFixture& fixture, QList<QByteArray>& steps) {
    P731k& panel = fixture.start();
    steps << fixture.settingsBytes();
    pickEntry(panel.CommSel, 1);
    steps << fixture.settingsBytes();
    pickEntry(panel.TCMode, 4);
    panel.ModeSetButton->click();
    steps << fixture.settingsBytes();
    panel.HpScroll->setValue(20);
    panel.SendButton->click();
    steps << fixture.settingsBytes();
}

const QByteArray allKeys = "Hpos=10@EOL@Vpos=10@EOL@Hsize=5@EOL@Vsize=1@EOL@Wmode=3@EOL@"
                           "Dmode=0@EOL@Font=0@EOL@";

} // namespace

void SettingsFile::savesChangeOnlyTheirOwnLine_data() {
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("before");
    // The file after the start, after choosing Com2, after mode SET and after SEND DATA.
    QTest::addColumn<QList<QByteArray>>("after");

    const QByteArray commented = "; the studio's unit@EOL@@PORTS@@EOL@[Startup]@EOL@"
                                 "Zelcomm = 1   ; spare: Com3@EOL@# the mode the show runs at@EOL@"
                                 "Gmode=3@EOL@" +
                                 allKeys + "@EOL@[Other]@EOL@Zelcomm=9@EOL@b = 2@EOL@";
    QByteArray commentedAfterPort = commented;
    commentedAfterPort.replace("Zelcomm = 1   ;", "Zelcomm = 2   ;");
    QByteArray commentedAfterMode = commentedAfterPort;
    commentedAfterMode.replace("Gmode=3", "Gmode=4");
    QByteArray commentedAfterSend = commentedAfterMode;
    commentedAfterSend.replace("Hpos=10", "Hpos=20");
    const QList<QByteArray> commentedSteps{commented, commentedAfterPort, commentedAfterMode,
                                           commentedAfterSend};
    QTest::newRow("comments, inline comments, other sections")
        << QByteArray("\n") << commented << commentedSteps;
    QTest::newRow("the same with CRLF") << QByteArray("\r\n") << commented << commentedSteps;

    const QByteArray latin1 = "@PORTS@[Startup]@EOL@; caf\xe9 cr\xe8me, not UTF-8@EOL@"
                              "Zelcomm=1@EOL@Gmode=1@EOL@Unknown=\xff\xfe@EOL@Gmode=3@EOL@" +
                              allKeys;
    QByteArray latin1Port = latin1;
    latin1Port.replace("Zelcomm=1", "Zelcomm=2");
    QByteArray latin1Mode = latin1Port;
    // The last of duplicate keys is the one read, so it is the one written.
    latin1Mode.replace("Gmode=3", "Gmode=4");
    QByteArray latin1Send = latin1Mode;
    latin1Send.replace("Hpos=10", "Hpos=20");
    QTest::newRow("Latin-1 bytes, unknown and duplicate keys")
        << QByteArray("\n") << latin1
        << QList<QByteArray>{latin1, latin1Port, latin1Mode, latin1Send};

    const QByteArray noStartup = "@PORTS@; no [Startup] yet";
    QTest::newRow("no [Startup], no final newline")
        << QByteArray("\n") << noStartup
        << QList<QByteArray>{noStartup + "@EOL@@EOL@[Startup]@EOL@Zelcomm=1@EOL@",
                             noStartup + "@EOL@@EOL@[Startup]@EOL@Zelcomm=2@EOL@",
                             noStartup + "@EOL@@EOL@[Startup]@EOL@Zelcomm=2@EOL@Gmode=4@EOL@",
                             noStartup +
                                 "@EOL@@EOL@[Startup]@EOL@Zelcomm=2@EOL@Gmode=4@EOL@Hpos=20@EOL@" +
                                 allKeys.mid(allKeys.indexOf("Vpos"))};

    const QByteArray openEnd = "@PORTS@@EOL@[Startup] ; mine@EOL@Zelcomm=1@EOL@@EOL@; keep@EOL@"
                               "[Ports]@EOL@Com9=/dev/null@EOL@[Startup]@EOL@Font=0";
    QTest::newRow("a section twice, no final newline")
        << QByteArray("\n") << openEnd
        << QList<QByteArray>{
               openEnd, QByteArray(openEnd).replace("Zelcomm=1", "Zelcomm=2"),
               QByteArray(openEnd).replace("Zelcomm=1", "Zelcomm=2") + "@EOL@Gmode=4",
               QByteArray(openEnd).replace("Zelcomm=1", "Zelcomm=2") +
                   "@EOL@Gmode=4@EOL@Hpos=20@EOL@Vpos=10@EOL@Hsize=5@EOL@Vsize=1@EOL@Wmode=3"
                   "@EOL@Dmode=0"};
}

void SettingsFile::savesChangeOnlyTheirOwnLine() {
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, before);
    QFETCH(QList<QByteArray>, after);
    PanelFixture fixture;
    fixture.writeRawSettings(expand(before, fixture, eol));
    QList<QByteArray> steps;
    operate(fixture, steps);
    QCOMPARE(fixture.warnings, QStringList());
    QCOMPARE(steps.size(), after.size());
    for (qsizetype i = 0; i < steps.size(); ++i)
        QCOMPARE(steps.at(i), expand(after.at(i), fixture, eol));
}

void SettingsFile::unreadableFilesAreNeverWritten_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("badLine");
    // The start of the settings home's name, where it matters.
    QTest::addColumn<QString>("home");
    QByteArray noise(3000, Qt::Uninitialized);
    QRandomGenerator random(731);
    for (char& byte : noise)
        byte = static_cast<char>(random.bounded(256));
    // Random bytes hold a line that is no INI line well before line 3000.
    QTest::newRow("3,000 random bytes") << noise << IniText(noise).firstBadLine() << QString();
    QTest::newRow("a line of words")
        << QByteArray("[Startup]\nZelcomm=1\nthe unit's port\n") << 3 << QString();
    QTest::newRow("a section left open")
        << QByteArray("; mine\n[Startup\nHpos=5\n") << 2 << QString();
    QTest::newRow("a NUL byte in a comment")
        << QByteArray("[Startup]\n; a") + '\0' + QByteArray("b\nGmode=1\n") << 2 << QString();
    QTest::newRow("a key with no name") << QByteArray("[Startup]\n=3\n") << 2 << QString();
    QTest::newRow("a placeholder in the settings folder's name")
        << QByteArray("[Startup]\nthe unit's port\n") << 2 << "vx731k-%1";
}

void SettingsFile::unreadableFilesAreNeverWritten() {
    QFETCH(QByteArray, contents);
    QFETCH(int, badLine);
    QFETCH(QString, home);
    QVERIFY(badLine > 0);
    PanelFixture fixture(home);
    fixture.writeRawSettings(contents);
    fixture.start();
    QCOMPARE(fixture.settingsBytes(), contents);

    // Whichever key, every save is refused, naming the file and the line.
    for (const char* key : {"Zelcomm", "Gmode", "Hpos"}) {
        const Outcome saved =
            SettingsStore::write(QStringLiteral("731k"), QStringLiteral("Startup"),
                                 QLatin1String(key), QStringLiteral("2"));
        QVERIFY(saved.failed());
        QVERIFY2(saved.description().contains(fixture.settingsPath()),
                 qPrintable(saved.description()));
        QVERIFY2(saved.description().contains(QStringLiteral("line %1 ").arg(badLine)),
                 qPrintable(saved.description()));
        QCOMPARE(fixture.settingsBytes(), contents);
    }
}

void SettingsFile::theFileKeepsItsMode() {
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=1\n"));
    QVERIFY(QFile::setPermissions(fixture.settingsPath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    P731k& panel = fixture.start();
    pickEntry(panel.CommSel, 2);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("3"));
    constexpr QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(fixture.settingsPath()) & modeBits,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void SettingsFile::twoProgramsSavingAtOnceKeepBothLines() {
    PanelFixture fixture;
    fixture.writeRawSettings("; two writers\n[Startup]\n");
    QProcess first;
    QProcess second;
    for (auto [process, key] : {std::pair{&first, "Hpos"}, std::pair{&second, "Vpos"}})
        process->start(QStringLiteral(SAVE_MANY), {QLatin1String(key), QStringLiteral("100")});
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(second.waitForFinished(60000));
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    // Each writer checked after every save that its own line held; at the end both are there,
    // in the order their first saves came.
    const QByteArray bytes = fixture.settingsBytes();
    QVERIFY2(bytes == "; two writers\n[Startup]\nHpos=100\nVpos=100\n" ||
                 bytes == "; two writers\n[Startup]\nVpos=100\nHpos=100\n",
             bytes.constData());
}

QTEST_MAIN(SettingsFile)
#include "tst_settings_file.moc"
