// SPDX-License-Identifier: MIT
// The settings file is the operator's: each save changes the bytes of its own line and nothing
// else, a line the panel cannot read is skipped and told and keeps the file from being written,
// and two programs saving at once keep both their lines.
#include "line/SerialControl.h"
#include "settings/IniText.h"
#include "settings/SettingsStore.h"
#include "support/FileEvents.h"
#include "support/PanelFixture.h"
#include "widgets/Feedback.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

class SettingsFile : public QObject {
    Q_OBJECT

private slots:
    void savesChangeOnlyTheirOwnLine_data();
    void savesChangeOnlyTheirOwnLine();
    void unreadableFilesAreNeverWritten_data();
    void unreadableFilesAreNeverWritten();
    void aBadLineIsSkippedAndToldOnce_data();
    void aBadLineIsSkippedAndToldOnce();
    void aLineThatGoesBadIsToldOnce();
    void aBadLineIsShownAsItStands();
    void aPortLineWithoutADeviceFailsItsOpen_data();
    void aPortLineWithoutADeviceFailsItsOpen();
    void theFirstSaveWritesItsSectionAlone_data();
    void theFirstSaveWritesItsSectionAlone();
    void theFileKeepsItsMode();
    void twoProgramsSavingAtOnceKeepBothLines();
    void theStartReadsTheFileOnce_data();
    void theStartReadsTheFileOnce();
    void sendDataSavesOnceAsSevenSavesWould_data();
    void sendDataSavesOnceAsSevenSavesWould();
    void aSemicolonInQuotesIsPartOfTheValue_data();
    void aSemicolonInQuotesIsPartOfTheValue();
    void aQuotedDeviceWithASemicolonOpens();
};

namespace {

// "@PORTS@" stands for the [Ports] section that points Com1 to Com3 at the fixture's lines,
// "@DEV1@" to "@DEV3@" for those lines' devices, "@EOL@" for the case's line end.
QByteArray expand(QByteArray text, PanelFixture& fixture, const QByteArray& eol) {
    QByteArray ports = "[Ports]@EOL@";
    for (int n = 1; n <= 3; ++n)
        ports += "Com" + QByteArray::number(n) + "=@DEV" + QByteArray::number(n) + "@@EOL@";
    text.replace("@PORTS@", ports);
    for (int n = 1; n <= 3; ++n)
        text.replace("@DEV" + QByteArray::number(n) + '@', fixture.line(n).devicePath().toUtf8());
    text.replace("@EOL@", eol);
    return text;
}

const QString notChanged =
    QStringLiteral("skipped; the panel will not change this file until it is corrected");

// RUN reaches the line of that port and no other; 0 for none.
void expectRunOnlyOn(PanelFixture& fixture, int port) {
    runButton(fixture.panel())->click();
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(fixture.line(n).readFor(), n == port ? frame("\x01\x03") : QByteArray());
}

// Start, choose Com2, set mode SMPTE 30 and send the display with H position 20.
void operate(PanelFixture& fixture, QList<QByteArray>& steps) {
    P731k& panel = fixture.start();
    steps << fixture.settingsBytes();
    pickEntry(portList(panel), 1);
    steps << fixture.settingsBytes();
    pickEntry(generatorModeList(panel), 4);
    generatorModeSetButton(panel)->click();
    steps << fixture.settingsBytes();
    hPositionBar(panel)->setValue(20);
    sendDataButton(panel)->click();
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

    // A key added to a CRLF file ends as its neighbours do.
    const QByteArray crlf = "[Startup]@EOL@Zelcomm=1@EOL@@PORTS@";
    QTest::newRow("keys added to a CRLF file")
        << QByteArray("\r\n") << crlf
        << QList<QByteArray>{crlf, "[Startup]@EOL@Zelcomm=2@EOL@@PORTS@",
                             "[Startup]@EOL@Zelcomm=2@EOL@Gmode=4@EOL@@PORTS@",
                             "[Startup]@EOL@Zelcomm=2@EOL@Gmode=4@EOL@Hpos=20@EOL@" +
                                 allKeys.mid(allKeys.indexOf("Vpos")) + "@PORTS@"};

    // Editors on Windows start UTF-8 files with a byte order mark.
    const QByteArray bom = "\xef\xbb\xbf@PORTS@[Startup]@EOL@Zelcomm=1@EOL@";
    QTest::newRow("a byte order mark")
        << QByteArray("\r\n") << bom
        << QList<QByteArray>{bom, QByteArray(bom).replace("Zelcomm=1", "Zelcomm=2"),
                             QByteArray(bom).replace("Zelcomm=1", "Zelcomm=2") + "Gmode=4@EOL@",
                             QByteArray(bom).replace("Zelcomm=1", "Zelcomm=2") +
                                 "Gmode=4@EOL@Hpos=20@EOL@" + allKeys.mid(allKeys.indexOf("Vpos"))};

    // Sections and keys are matched in any case, as INI files are read on Windows.
    const QByteArray anyCase = "[ports]@EOL@COM1=@DEV1@@EOL@com2 = @DEV2@@EOL@@EOL@[startup]@EOL@"
                               "zelcomm=1@EOL@GMODE=3@EOL@; mine@EOL@";
    QByteArray anyCasePort = anyCase;
    anyCasePort.replace("zelcomm=1", "zelcomm=2");
    QByteArray anyCaseMode = anyCasePort;
    anyCaseMode.replace("GMODE=3", "GMODE=4");
    QByteArray anyCaseSend = anyCaseMode;
    anyCaseSend.replace("GMODE=4@EOL@",
                        "GMODE=4@EOL@Hpos=20@EOL@" + allKeys.mid(allKeys.indexOf("Vpos")));
    QTest::newRow("sections and keys in any case")
        << QByteArray("\n") << anyCase
        << QList<QByteArray>{anyCase, anyCasePort, anyCaseMode, anyCaseSend};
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
    // Told once at start, naming the line: the NUL byte's, where there is one.
    const IniText ini(contents);
    const int toldLine = ini.readable() ? badLine : ini.nulLine();
    const QStringList notices =
        fixture.warnings.filter(QStringLiteral("will not change this file"));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(
        notices.first().contains(QStringLiteral("line %1 ").arg(toldLine), Qt::CaseInsensitive),
        qPrintable(notices.first()));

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

void SettingsFile::aBadLineIsSkippedAndToldOnce_data() {
    QTest::addColumn<QByteArray>("contents");
    // What the box at start quotes, each bad line by number and text.
    QTest::addColumn<QStringList>("quoted");
    QTest::addColumn<int>("badLine");
    // The port whose line RUN reaches.
    QTest::addColumn<int>("runPort");
    QTest::newRow("junk under [Startup]")
        << QByteArray("[Ports]\nCom1=@DEV1@\n[Startup]\nthis line is junk\n")
        << QStringList{"Line 4 ", "\"this line is junk\""} << 4 << 1;
    QTest::newRow("junk between two ports")
        << QByteArray("[Ports]\nCom1=@DEV1@\nthe studio's adapter:\nCom2=@DEV2@\n"
                      "[Startup]\nZelcomm=2\n")
        << QStringList{"Line 3 ", "\"the studio's adapter:\""} << 3 << 2;
    QTest::newRow("two bad lines, CRLF, the last without an end")
        << QByteArray("[Startup]\r\nZelcomm=3\r\nunit\r\n[Ports]\r\nCom3=@DEV3@\r\n  42  ")
        << QStringList{"line 3: \"unit\"", "line 6: \"42\""} << 3 << 3;
    // What follows a broken section line belongs to no section.
    QTest::newRow("a section left open")
        << QByteArray("[Ports]\nCom2=@DEV2@\n[Startup]\nZelcomm=2\n[Startup\nZelcomm=1\n")
        << QStringList{"Line 5 ", "\"[Startup\""} << 5 << 2;
}

void SettingsFile::aBadLineIsSkippedAndToldOnce() {
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, quoted);
    QFETCH(int, badLine);
    QFETCH(int, runPort);
    PanelFixture fixture;
    contents = expand(contents, fixture, "\n");
    fixture.writeRawSettings(contents);
    P731k& panel = fixture.start();

    // The first box, before the window, names the file and quotes each bad line.
    QVERIFY(!fixture.warnings.isEmpty());
    const QString notice = fixture.warnings.first();
    QVERIFY2(notice.contains(fixture.settingsPath()), qPrintable(notice));
    for (const QString& part : quoted)
        QVERIFY2(notice.contains(part), qPrintable(notice));
    QVERIFY2(notice.contains(notChanged), qPrintable(notice));
    QCOMPARE(fixture.warnings.filter(notChanged).size(), 1);

    // Every good line counts: the stored port opens on its own device.
    QCOMPARE(panel.portNumber(), runPort);
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(serialControl(panel)->device(), fixture.line(runPort).devicePath());
    expectRunOnlyOn(fixture, runPort);

    // The notice is the one box: a save refused for the line it told, the port's at start where
    // the file has none or a press's later, is not told again, nor heard.
    QCOMPARE(fixture.warnings, QStringList{notice});
    const int beeps = fixture.beeps;
    pickEntry(generatorModeList(panel), 4);
    generatorModeSetButton(panel)->click();
    QCOMPARE(fixture.warnings, QStringList{notice});
    QCOMPARE(fixture.beeps, beeps);
    QCOMPARE(fixture.settingsBytes(), contents);
    QVERIFY(badLine > 0);
}

// A line that goes bad while the panel runs is a cause nobody told: its first refused save says
// which line to correct, the next one for it is not told again.
void SettingsFile::aLineThatGoesBadIsToldOnce() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings, QStringList());
    QByteArray contents = fixture.settingsBytes();
    contents += "the studio's note\n";
    fixture.writeRawSettings(contents);
    const int badLine = static_cast<int>(contents.count('\n'));
    for (const int entry : {4, 2}) {
        pickEntry(generatorModeList(panel), entry);
        generatorModeSetButton(panel)->click();
    }
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("line %1 ").arg(badLine)),
             qPrintable(fixture.warnings.first()));
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.settingsBytes(), contents);
}

void SettingsFile::aBadLineIsShownAsItStands() {
    PanelFixture fixture;
    fixture.writeRawSettings(expand("[Ports]\nCom1=@DEV1@\n<b>not bold</b>\n", fixture, "\n"));
    // The real boxes, each closed as it comes.
    setWarningPresenter({});
    QStringList shown;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << (box->textFormat() == Qt::PlainText ? QString() : QStringLiteral("rich: ")) +
                         box->text();
            box->accept();
        }
    });
    closer.start();
    fixture.start();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.first().startsWith(QStringLiteral("Line 3 of ")), qPrintable(shown.first()));
    QVERIFY2(shown.first().contains(QStringLiteral("\"<b>not bold</b>\"")),
             qPrintable(shown.first()));
}

void SettingsFile::aPortLineWithoutADeviceFailsItsOpen_data() {
    QTest::addColumn<QByteArray>("contents");
    // What the open failure's box says.
    QTest::addColumn<QStringList>("reason");
    QTest::newRow("nothing after Com1=")
        << QByteArray("[Ports]\nCom1=\nCom2=@DEV2@\n")
        << QStringList{"Cannot open Com1: line 2 of ", "\"Com1=\"", "names no device"};
    QTest::newRow("a device without =")
        << QByteArray("[Ports]\nCom2=@DEV2@\nCom1 /dev/ttyUSB0\n")
        << QStringList{"Cannot open Com1: line 3 of ", "\"Com1 /dev/ttyUSB0\"", "no \"=\""};
    QTest::newRow("blanks and a comment after COM1=, another case")
        << QByteArray("[ports]\nCOM1 =   ; spare\n")
        << QStringList{"line 2 of ", "\"COM1 =   ; spare\"", "names no device"};
    QTest::newRow("an empty line after a good one") << QByteArray("[Ports]\nCom1=@DEV1@\nCom1=\n")
                                                    << QStringList{"line 3 of ", "names no device"};
    QTest::newRow("a line of the port under a section left open")
        << QByteArray("[Ports\nCom1=@DEV1@\n")
        << QStringList{"line 2 of ", "\"[Ports\"", "no section line"};
    QTest::newRow("a line of the port before any section")
        << QByteArray("Com1=@DEV1@\n[Startup]\nZelcomm=1\n")
        << QStringList{"line 1 of ", "before any section"};
    QTest::newRow("two devices") << QByteArray("[Ports]\nCom1=@DEV1@,@DEV2@\n")
                                 << QStringList{"line 2 of ", "more than one device"};
    // A key that is no port is named beside the reason the port did not open.
    QTest::newRow("Com10 beside a port that does not open")
        << QByteArray("[Ports]\nCom1=/dev/vx731k-no-such-port\nCom10=@DEV1@\n")
        << QStringList{"Cannot open Com1 (/dev/vx731k-no-such-port)",
                       "[Ports] has Com10=@DEV1@, but the ports are Com1 to Com9."};
}

void SettingsFile::aPortLineWithoutADeviceFailsItsOpen() {
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, reason);
    PanelFixture fixture;
    contents = expand(contents, fixture, "\n");
    fixture.writeRawSettings(contents);
    P731k& panel = fixture.start();

    // The port never falls back to the system's own device for it.
    const QStringList failures = fixture.warnings.filter(QStringLiteral("Cannot open Com1"));
    QCOMPARE(failures.size(), 1);
    for (const QString& part : reason) {
        const QString expected = QString::fromUtf8(expand(part.toUtf8(), fixture, "\n"));
        QVERIFY2(failures.first().contains(expected), qPrintable(failures.first()));
    }
    QVERIFY2(failures.first().contains(fixture.settingsPath()), qPrintable(failures.first()));
    QCOMPARE(panel.portError(), 1);
    QVERIFY(!serialControl(panel)->isOpen());
    QVERIFY(!serialControl(panel)->device().startsWith(QLatin1String("/dev/ttyS")));
    expectRunOnlyOn(fixture, 0);
}

void SettingsFile::theFirstSaveWritesItsSectionAlone_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no settings file")
        << false << QByteArray() << QByteArray("[Startup]\nZelcomm=1\n");
    QTest::newRow("an empty file") << true << QByteArray() << QByteArray("[Startup]\nZelcomm=1\n");
    QTest::newRow("a byte order mark alone")
        << true << QByteArray("\xef\xbb\xbf") << QByteArray("\xef\xbb\xbf[Startup]\nZelcomm=1\n");
}

void SettingsFile::theFirstSaveWritesItsSectionAlone() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    PanelFixture fixture;
    if (fileExists)
        fixture.writeRawSettings(before);
    else
        QVERIFY(QFile::remove(fixture.settingsPath()));
    QVERIFY(!SettingsStore::write(QStringLiteral("731k"), QStringLiteral("Startup"),
                                  QStringLiteral("Zelcomm"), QStringLiteral("1"))
                 .failed());
    QCOMPARE(fixture.settingsBytes(), after);
}

void SettingsFile::theFileKeepsItsMode() {
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=1\n"));
    QVERIFY(QFile::setPermissions(fixture.settingsPath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 2);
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

void SettingsFile::theStartReadsTheFileOnce_data() {
    QTest::addColumn<QByteArray>("contents");
    // The file's opens by name while the window starts, and the new files renamed onto it.
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("saves");
    QTest::newRow("every choice stored, the port among them")
        << QByteArray("@PORTS@[Startup]@EOL@Zelcomm=2@EOL@Gmode=4@EOL@") + allKeys << 1 << 0;
    QTest::newRow("a line that is skipped and told")
        << QByteArray("@PORTS@[Startup]@EOL@Zelcomm=1@EOL@not a line@EOL@") << 1 << 0;
    // The port's save reads the file again under its lock, as another program may have saved.
    QTest::newRow("no [Startup] yet: the port is saved") << QByteArray("@PORTS@") << 2 << 1;
}

// The load sequence's notice, values, port device and port save come from one read of the file.
void SettingsFile::theStartReadsTheFileOnce() {
    QFETCH(QByteArray, contents);
    QFETCH(int, opens);
    QFETCH(int, saves);
    PanelFixture fixture;
    fixture.writeRawSettings(expand(contents, fixture, "\n"));
    FileEvents events(fixture.settingsPath());
    fixture.start();
    const FileEvents::Counts counts = events.take();
    QCOMPARE(counts.opens, opens);
    QCOMPARE(counts.replacements, saves);
}

void SettingsFile::sendDataSavesOnceAsSevenSavesWould_data() {
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("comments, inline comments, other sections")
        << QByteArray("\n")
        << QByteArray(
               "; the studio's unit@EOL@@PORTS@@EOL@[Startup]@EOL@Zelcomm=1 ; Com1@EOL@"
               "# the display@EOL@Hpos = 10   ; left@EOL@Vpos=10@EOL@Hsize=5@EOL@"
               "Vsize=1@EOL@Wmode=3@EOL@Dmode=0@EOL@Font=0@EOL@@EOL@[Other]@EOL@Hpos=9@EOL@");
    QTest::newRow("CRLF, keys missing in the middle")
        << QByteArray("\r\n")
        << QByteArray("@PORTS@[Startup]@EOL@Zelcomm=1@EOL@Hpos=10@EOL@Dmode=0@EOL@; end@EOL@");
    QTest::newRow("no [Startup]") << QByteArray("\n")
                                  << QByteArray("@PORTS@; no [Startup] yet@EOL@");
    QTest::newRow("no final newline, a section twice")
        << QByteArray("\n")
        << QByteArray("@PORTS@[Startup]@EOL@Zelcomm=1@EOL@[Ports]@EOL@Com9=/dev/null@EOL@"
                      "[Startup]@EOL@Vsize=1");
    // A value that stands there already keeps its line as it is written, quotes and all.
    QTest::newRow("quoted values, duplicate keys, a value already stored")
        << QByteArray("\n")
        << QByteArray("@PORTS@[Startup]@EOL@Hpos=1@EOL@Dmode = \"0\" ; \"as shipped\"@EOL@"
                      "Hpos=\"10\"@EOL@Wmode=\"3\"@EOL@");
}

// SEND DATA saves its seven keys in one write whose bytes are those seven saves in turn give.
void SettingsFile::sendDataSavesOnceAsSevenSavesWould() {
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, before);
    PanelFixture fixture;
    fixture.writeRawSettings(expand(before, fixture, eol));
    P731k& panel = fixture.start();
    hPositionBar(panel)->setValue(20);
    vSizeBar(panel)->setValue(2);
    pickEntry(windowModeList(panel), 1);
    blockFontBox(panel)->setChecked(true);
    const QByteArray started = fixture.settingsBytes();

    // The keys and values the press saves, each saved on its own.
    const std::pair<const char*, int> saves[] = {
        {"Hpos", 20},
        {"Vpos", vPositionBar(panel)->value()},
        {"Hsize", hSizeBar(panel)->value()},
        {"Vsize", 2},
        {"Wmode", 1},
        {"Dmode", displayModeList(panel)->listIndex()},
        {"Font", 1},
    };
    for (const auto& [key, value] : saves)
        QVERIFY(!SettingsStore::write(QStringLiteral("731k"), QStringLiteral("Startup"),
                                      QLatin1String(key), QString::number(value))
                     .failed());
    const QByteArray expected = fixture.settingsBytes();
    QVERIFY(expected != started);
    fixture.writeRawSettings(started);

    FileEvents events(fixture.settingsPath());
    sendDataButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor().size(), 25);
    QCOMPARE(events.take().replacements, 1);
    QCOMPARE(fixture.settingsBytes(), expected);
    QCOMPARE(fixture.warnings, QStringList());
}

void SettingsFile::aSemicolonInQuotesIsPartOfTheValue_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    // ";" starts a comment outside double quotes only; the quotes around a value are no part of it.
    QTest::newRow("inside quotes, a comment after")
        << QByteArray("Com1 = \"/dev/a;b\" ; spare") << "/dev/a;b";
    QTest::newRow("inside quotes, nothing after") << QByteArray("Com1=\"a;b\"") << "a;b";
    QTest::newRow("right after the closing quote") << QByteArray("Com1=\"a;b\";c") << "a;b";
    QTest::newRow("without quotes") << QByteArray("Com1=a;b") << "a";
    QTest::newRow("quotes only in the comment") << QByteArray("Com1 = a ; \"b;c\"") << "a";
}

void SettingsFile::aSemicolonInQuotesIsPartOfTheValue() {
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    const IniText ini("[Ports]\n" + line + "\n");
    QVERIFY(ini.editable());
    QCOMPARE(ini.value(QStringLiteral("Ports"), QStringLiteral("Com1")), value);
}

// The panel opens the device a quoted [Ports] value names, ";" and all.
void SettingsFile::aQuotedDeviceWithASemicolonOpens() {
    PanelFixture fixture;
    const QString device = fixture.settingsPath() + QStringLiteral(";unit");
    QVERIFY(QFile::link(fixture.line(2).devicePath(), device));
    fixture.writeRawSettings(
        QStringLiteral("[Ports]\nCom1 = \"%1\" ; the studio's unit\n").arg(device).toUtf8());
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings, QStringList());
    QCOMPARE(serialControl(panel)->device(), device);
    expectRunOnlyOn(fixture, 2);
    QFile::remove(device);
}

QTEST_MAIN(SettingsFile)
#include "tst_settings_file.moc"
