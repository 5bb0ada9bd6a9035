// SPDX-License-Identifier: MIT
#include "PortName.h"

#include "line/NetworkAddress.h"

#include <QDir>
#include <QRegularExpression>

QString PortName::label() const {
    return number > 0 ? QStringLiteral("Com%1").arg(number) : device;
}

std::optional<PortName> parsePortName(const QString& text) {
    static const QRegularExpression numbered(QStringLiteral("^com([0-9]+):?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = numbered.match(text); match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (number < 1 || number > portCount || match.captured(1).size() > 1)
            return std::nullopt;
        return PortName{number, {}};
    }
    // A network port (tcp://, rfc2217://) goes to the serial control as it stands; any other
    // address form is none.
    if (text.isEmpty() ||
        (text.contains(QLatin1String("://")) && !NetworkAddress::namesNetworkPort(text)))
        return std::nullopt;
    // Only a bare name lies under /dev, as QSerialPort's "ttyUSB0"; a relative path with a
    // folder ("run/unit") is the sender's own, from the folder it runs in, which QSerialPort
    // would look for under /dev.
    if (!NetworkAddress::namesNetworkPort(text) && text.contains(u'/') &&
        QDir::isRelativePath(text) && !text.startsWith(QLatin1String("./")) &&
        !text.startsWith(QLatin1String("../")))
        return PortName{0, QDir::current().absoluteFilePath(text)};
    return PortName{0, text};
}
