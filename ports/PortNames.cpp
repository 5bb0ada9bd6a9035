// SPDX-License-Identifier: MIT
#include "PortNames.h"

#include "PortName.h"
#include "settings/IniText.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString portsSection = QStringLiteral("Ports");

// The port a line starts with ("Com1", "COM1:", "com1 /dev/..."), or 0; "Com10" is none.
int portNamedBy(const QByteArray& text) {
    static const QRegularExpression start(QStringLiteral("^com([0-9]+)(?![0-9A-Za-z_])"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = start.match(QString::fromUtf8(text));
    if (!match.hasMatch() || match.capturedLength(1) != 1)
        return 0;
    const int number = match.captured(1).toInt();
    return number >= 1 && number <= portCount ? number : 0;
}

QString lineOf(const IniText& ini, int number, const QString& file) {
    return QStringLiteral("line %1 of %2, %3,")
        .arg(QString::number(number), QDir::toNativeSeparators(file), ini.quotedLine(number));
}

// Why this line of port n gives it no device, or nothing when it names one.
QString problemOf(const IniText& ini, const IniText::Entry& entry, int port, const QString& file) {
    const QString line = lineOf(ini, entry.number, file);
    const QString name = QStringLiteral("Com%1").arg(port);
    if (entry.sectionLine == 0)
        return QStringLiteral("%1 stands before any section; put it under [Ports].").arg(line);
    if (entry.underBadSection)
        return QStringLiteral("%1 stands under line %2, %3, which is no section line.")
            .arg(line, QString::number(entry.sectionLine), ini.quotedLine(entry.sectionLine));
    if (entry.bad)
        return QStringLiteral("%1 names no device for %2: it has no \"=\" between the port and "
                              "its device.")
            .arg(line, name);
    if (!entry.value)
        return QStringLiteral("%1 names more than one device for %2; a \",\" divides a list.")
            .arg(line, name);
    if (entry.value->trimmed().isEmpty())
        return QStringLiteral("%1 names no device for %2. Write the unit's device after the "
                              "\"=\".")
            .arg(line, name);
    return {};
}

// The port a key=value line is for ("Com1" in any case), or that a bad line starts with; or 0.
int portOf(const IniText::Entry& entry, const IniText& ini) {
    if (entry.bad)
        return portNamedBy(ini.lineText(entry.number));
    const int number = portNamedBy(entry.key);
    return entry.key.size() == 4 ? number : 0;
}

// "~/" is the home folder's, and a relative path ("./unit", "../unit") lies beside the settings
// file, so that the panel and the sender, each in its own working folder, mean one file. A bare
// name ("ttyUSB0", "pts/3") is left as it is: QSerialPort finds it under /dev.
QString fromSettings(const QString& device, const QString& settingsFile) {
    if (device.startsWith(QLatin1String("~/")))
        return QDir::homePath() + device.mid(1);
    if (device.startsWith(QLatin1String("./")) || device.startsWith(QLatin1String("../")))
        return QDir::cleanPath(QFileInfo(settingsFile).absoluteDir().filePath(device));
    return device;
}

QStringList keysThatAreNoPort(const IniText& ini) {
    QStringList sentences;
    for (const IniText::Entry& entry : ini.entries())
        if (!entry.bad && entry.inSection(portsSection) && portOf(entry, ini) == 0)
            sentences << QStringLiteral("[Ports] has %1=%2, but the ports are Com1 to Com%3.")
                             .arg(QString::fromUtf8(entry.key),
                                  entry.value.value_or(QStringLiteral("…")),
                                  QString::number(portCount));
    return sentences;
}

// Why the file may mean a device for the port that the panel cannot read: the system's own device
// then could reach something nobody chose. Empty when the file is plain about it.
QString doubtAboutFallback(const IniText& ini, int port, const QString& file,
                           const QStringList& keysThatAreNoPort, bool unreadable) {
    const QString native = QDir::toNativeSeparators(file);
    if (unreadable || !ini.readable())
        return QStringLiteral("%1 cannot be read, and it may name a device for Com%2.")
            .arg(native, QString::number(port));
    for (const IniText::Entry& entry : ini.entries())
        if (!entry.bad && portOf(entry, ini) == port && !entry.inSection(portsSection))
            return QStringLiteral("%1 names Com%2 under [%3], not under [Ports].")
                .arg(lineOf(ini, entry.number, file), QString::number(port),
                     QString::fromUtf8(entry.section));
    if (!keysThatAreNoPort.isEmpty())
        return keysThatAreNoPort.first();
    if (!ini.badLines().isEmpty())
        return QStringLiteral("%1 has a line the panel cannot read (line %2), which may be meant "
                              "for Com%3.")
            .arg(native, QString::number(ini.badLines().first()), QString::number(port));
    return {};
}

} // namespace

HostSystem thisSystem() {
#if defined(Q_OS_WIN)
    return HostSystem::Windows;
#elif defined(Q_OS_MACOS)
    return HostSystem::MacOS;
#else
    return HostSystem::Linux;
#endif
}

QString systemDeviceForPort(int portNumber, HostSystem system) {
    switch (system) {
    case HostSystem::Windows:
        return QStringLiteral("COM%1").arg(portNumber);
    case HostSystem::MacOS:
        return {};
    case HostSystem::Linux:
        break;
    }
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

PortDevice hostDeviceForPort(const QString& application, int portNumber) {
    const SettingsStore::File settings = SettingsStore::readFile(application);
    const QString& file = settings.path;
    const IniText& ini = settings.text;
    PortDevice mapped{{}, {}, keysThatAreNoPort(ini)};
    std::optional<QString> configured;
    // Every line meant for the port counts: one that names no device is never passed over for
    // the system's own device, which may reach something nobody chose.
    for (const IniText::Entry& entry : ini.entries()) {
        if (portOf(entry, ini) != portNumber ||
            !(entry.inNoSection() || entry.inSection(portsSection)))
            continue;
        if (const QString problem = problemOf(ini, entry, portNumber, file); !problem.isEmpty()) {
            mapped.problem = problem;
            return mapped;
        }
        if (entry.inSection(portsSection))
            configured = entry.value->trimmed();
    }
    if (configured) {
        mapped.device = fromSettings(*configured, file);
        return mapped;
    }
    const QString fallback = systemDeviceForPort(portNumber, thisSystem());
    if (const QString doubt = doubtAboutFallback(ini, portNumber, file, mapped.keysThatAreNoPort,
                                                 !settings.problem.isEmpty());
        !doubt.isEmpty() && !fallback.isEmpty()) {
        mapped.problem = doubt + QStringLiteral(" So the system's %1 is not taken in its place; "
                                                "name Com%2's device under [Ports].")
                                     .arg(fallback, QString::number(portNumber));
        return mapped;
    }
    mapped.device = fallback;
    return mapped;
}

QStringList keysThatAreNoPort(const QString& application) {
    return keysThatAreNoPort(SettingsStore::readFile(application).text);
}

PortTarget portTarget(const QString& application, int portNumber, const QString& chosenDevice) {
    const QString settingsFile = SettingsStore::filePath(application);
    if (!chosenDevice.isEmpty())
        return {chosenDevice, {}, {}, settingsFile};
    PortDevice mapped = hostDeviceForPort(application, portNumber);
    return {std::move(mapped.device), std::move(mapped.problem),
            std::move(mapped.keysThatAreNoPort), settingsFile};
}
