// SPDX-License-Identifier: MIT
#include "PanelFixture.h"

#include "widgets/Feedback.h"
#include "widgets/PanelStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <unistd.h>

namespace {
QString homeTemplate(const QString& prefix) {
    return QDir::tempPath() + u'/' +
           (prefix.isEmpty() ? QCoreApplication::applicationName() : prefix) +
           QStringLiteral("-XXXXXX");
}
} // namespace

PanelFixture::PanelFixture(const QString& homePrefix)
    : m_home(homeTemplate(homePrefix)), m_previousHome(qgetenv("XDG_CONFIG_HOME")) {
    // The style the program runs with.
    if (!qobject_cast<PanelStyle*>(QApplication::style()))
        QApplication::setStyle(new PanelStyle);
    for (auto& line : m_lines)
        line = std::make_unique<PtyLine>();
    qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
    QDir(m_home.path()).mkpath(QStringLiteral("731k"));
    // Tests take this folder for the socket's: only its user may enter it, as the programs ask.
    QFile::setPermissions(m_home.filePath(QStringLiteral("731k")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeStartup({});
    setWarningPresenter([this](const QString& text) { warnings.append(text); });
    setBeepCounter([this] { ++beeps; });
}

PanelFixture::~PanelFixture() {
    m_panel.reset();
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"),
                          {QStringLiteral("-l"), m_home.path() + QStringLiteral("/731k")});
    if (m_frozen)
        QProcess::execute(QStringLiteral("chattr"),
                          {QStringLiteral("-i"), m_home.path() + QStringLiteral("/731k")});
    setWarningPresenter({});
    setBeepCounter({});
    if (m_previousHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_previousHome);
}

QString PanelFixture::portsSection() const {
    QString text = QStringLiteral("[Ports]\n");
    for (int n = 1; n <= int(m_lines.size()); ++n)
        text +=
            QStringLiteral("Com%1=%2\n").arg(QString::number(n), m_lines.at(n - 1)->devicePath());
    for (auto it = m_extraPorts.begin(); it != m_extraPorts.end(); ++it)
        text += QStringLiteral("Com%1=%2\n").arg(QString::number(it.key()), it.value());
    return text;
}

void PanelFixture::writeStartup(const QString& startupLines) {
    QString text = portsSection();
    if (!startupLines.isEmpty())
        text += QStringLiteral("\n[Startup]\n") + startupLines;
    writeRawSettings(text.toUtf8());
}

void PanelFixture::writeRawSettings(const QByteArray& contents) {
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

void PanelFixture::mapPort(int portNumber, const QString& devicePath) {
    m_extraPorts[portNumber] = devicePath;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Ports/Com%1").arg(portNumber), devicePath);
    settings.sync();
}

P731k& PanelFixture::start() {
    m_panel = std::make_unique<P731k>();
    m_panel->restoreSettings();
    // A network port's open runs on the socket's signals; a serial device's ends at once.
    const QDeadlineTimer deadline(30000);
    while (!m_panel->isLoaded() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!m_panel->isLoaded())
        qFatal("the panel did not finish its load sequence");
    return *m_panel;
}

QString PanelFixture::settingsPath() const {
    return m_home.path() + QStringLiteral("/731k/731k.ini");
}

QByteArray PanelFixture::settingsBytes() const {
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString PanelFixture::stored(const QString& key) const {
    // Read from the disk itself: QSettings would answer from its own cache.
    const QList<QByteArray> lines = settingsBytes().split('\n');
    bool inStartup = false;
    QString value;
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inStartup = line == QLatin1String("[Startup]");
        else if (inStartup && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            value = line.section(QLatin1Char('='), 1).trimmed();
    }
    return value;
}

void PanelFixture::breakSettingsWrites() {
    QDir home(m_home.path());
    QVERIFY(home.rename(QStringLiteral("731k"), QStringLiteral("731k.moved")));
    QFile blocker(m_home.path() + QStringLiteral("/731k"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

bool PanelFixture::freezeSettingsFolder() {
    const QString folder = m_home.path() + QStringLiteral("/731k");
    m_frozen = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
    if (!m_frozen)
        return false;
    // Where the freeze does not hold for this user, the test cannot show a failed write.
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        return false;
    }
    return true;
}

void pickEntry(DropDownList* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
    // The port list's handler ends once the port's open has: a network port's runs on the
    // socket's signals.
    auto* panel = qobject_cast<P731k*>(list->window());
    const QDeadlineTimer deadline(30000);
    while (panel && panel->unitLink().isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool PanelFixture::fillSettingsDisk() {
    const QString folder = m_home.path() + QStringLiteral("/731k");
    const QByteArray contents = settingsBytes();
    m_mounted =
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder}) == 0;
    if (!m_mounted)
        return false;
    writeRawSettings(contents);
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // Single bytes take up what the blocks left.
    filler.close();
    QFile tail(folder + QStringLiteral("/filler-tail"));
    if (tail.open(QIODevice::WriteOnly))
        while (tail.write("x", 1) == 1 && tail.flush()) {
        }
    return true;
}

bool PanelFixture::makeSettingsFolderReadOnly() {
    const QString folder = m_home.path() + QStringLiteral("/731k");
    m_mounted =
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) == 0;
    if (!m_mounted)
        return false;
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}) ==
           0;
}

QByteArray frame(const QByteArray& payloadAndCode) {
    return payloadAndCode + "$VX-731K";
}
