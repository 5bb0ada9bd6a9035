/*
 * Turns the text a person gives for a port into a PortName, either a numbered Com port from 1 to 9
 * or a device path, and gives back the label shown for it.
 */
#include "PortName.h"

#include <QRegularExpression>

QString PortName::label() const {
    return number > 0 ? QStringLiteral("Com%1").arg(number) : device;
}

std::optional<PortName> parsePortName(const QString& text) {
    static const QRegularExpression numbered(QStringLiteral("^com([0-9]+):?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = numbered.match(text); match.hasMatch()) {
        const int number = match.captured(1).toInt();
        // The length check turns away "Com01" and "Com007", though toInt would read them as 1 and
        // 7; "Com10" reaches 10 and is refused too.
        if (number < 1 || number > 9 || match.captured(1).size() > 1)
            return std::nullopt;
        return PortName{number, {}};
    }
    // Any other non-empty text without "://" is taken as a device path as it stands, so
    // "/dev/ttyUSB0" gives number 0 with that path.
    if (text.isEmpty() || text.contains(QLatin1String("://")))
        return std::nullopt;
    return PortName{0, text};
}
