// SPDX-License-Identifier: MIT
#include "SerialHardware.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace SerialHardware {

namespace {

// The 8250 family's phantom ports hang off the serial8250 platform device; kernels with the
// serial-base bus bind every such port to its "port" driver instead.
bool servedBy8250Family(const QString& driver) {
    return driver == QLatin1String("serial8250") || driver == QLatin1String("port");
}

std::optional<int> kernelUartType([[maybe_unused]] qintptr handle) {
#ifdef Q_OS_LINUX
    serial_struct info{};
    if (::ioctl(static_cast<int>(handle), TIOCGSERIAL, &info) == 0)
        return info.type;
#endif
    return std::nullopt;
}

QString resolvedKernelName(const QString& devicePath) {
    const QString resolved = QFileInfo(systemLocation(devicePath)).canonicalFilePath();
    const QString dev = QStringLiteral("/dev/");
    return resolved.startsWith(dev) ? resolved.mid(dev.size()) : resolved;
}

QString sysfsDriver(const QString& kernelName) {
    if (kernelName.isEmpty() || kernelName.contains(u'/'))
        return {};
    const QFileInfo link(QStringLiteral("/sys/class/tty/%1/device/driver").arg(kernelName));
    return link.exists() ? QFileInfo(link.canonicalFilePath()).fileName() : QString();
}

std::optional<int> sysfsUartType(const QString& kernelName) {
    if (kernelName.isEmpty() || kernelName.contains(u'/'))
        return std::nullopt;
    QFile file(QStringLiteral("/sys/class/tty/%1/type").arg(kernelName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool number = false;
    const int type = file.read(16).trimmed().toInt(&number);
    return number ? std::optional<int>(type) : std::nullopt;
}

FactsProbe& probe() {
    static FactsProbe instance = kernelFacts;
    return instance;
}

} // namespace

QString systemLocation(const QString& portName) {
#ifdef Q_OS_UNIX
    // Qt's rule (QSerialPortInfoPrivate::portNameToSystemLocation on Unix).
    if (portName.startsWith(u'/') || portName.startsWith(QLatin1String("./")) ||
        portName.startsWith(QLatin1String("../")))
        return portName;
    return QStringLiteral("/dev/") + portName;
#else
    return portName;
#endif
}

bool lacksUart(const DeviceFacts& facts) {
#ifdef Q_OS_LINUX
    static const QRegularExpression legacyName(QStringLiteral("^ttyS[0-9]+$"));
    return legacyName.match(facts.kernelName).hasMatch() && facts.uartType == PORT_UNKNOWN &&
           servedBy8250Family(facts.driver);
#else
    Q_UNUSED(facts);
    return false;
#endif
}

DeviceFacts kernelFacts(const QString& devicePath, qintptr handle) {
    DeviceFacts facts;
    facts.kernelName = resolvedKernelName(devicePath);
    facts.uartType = kernelUartType(handle);
    facts.driver = sysfsDriver(facts.kernelName);
    return facts;
}

DeviceFacts sysfsFacts(const QString& devicePath) {
    DeviceFacts facts;
    facts.kernelName = resolvedKernelName(devicePath);
    facts.uartType = sysfsUartType(facts.kernelName);
    facts.driver = sysfsDriver(facts.kernelName);
    return facts;
}

bool uartAnswers(const QString& devicePath, qintptr handle) {
    return !lacksUart(probe()(devicePath, handle));
}

void setFactsProbe(FactsProbe replacement) {
    probe() = replacement ? std::move(replacement) : FactsProbe(kernelFacts);
}

} // namespace SerialHardware
