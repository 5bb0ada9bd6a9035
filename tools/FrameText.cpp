/*
 * Turns decoded frames into words for people, named values for scripts and spaced hex. The command
 * code picks how the payload is read, and every payload byte is read as unsigned through byteAt.
 */
#include "FrameText.h"

#include <QStringList>

namespace {

// Indexed by the mode byte; a byte of 5 or more prints as "mode 5" and so on.
const QStringList tcModes{"Film 23.97 FPS", "Film 24.0 FPS", "EBU 25 FPS", "SMPTE 29.97 FPS",
                          "SMPTE 30.0 FPS"};

int byteAt(const QByteArray& bytes, int index) {
    return static_cast<quint8>(bytes.at(index));
}

// A payload byte of 1 gives the first word and 0 the second; anything else shows as two hex
// digits, e.g. 3 gives "value 0x03". Regen's 1 reads "off".
QString twoWay(const DecodedItem& frame, const char* one, const char* zero) {
    const int value = byteAt(frame.payload, 0);
    if (value == 1)
        return QLatin1String(one);
    if (value == 0)
        return QLatin1String(zero);
    return QStringLiteral("value 0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

// Splits the payload into two-character pairs joined by colons, e.g. "12345678" gives
// "12:34:56:78"; an odd length leaves one character last.
QString presetText(const QByteArray& payload) {
    QStringList pairs;
    for (int i = 0; i < payload.size(); i += 2)
        pairs << QString::fromLatin1(payload.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

// Same order as the DisplaySetup payload bytes.
const char* const setupNames[] = {"window", "display", "vpos", "vsize", "hsize", "hpos"};

} // namespace

// Commands whose payload carries no words here, and any code not listed, give an empty string.
QString frameWords(const DecodedItem& frame) {
    switch (frame.command->code) {
    case CommandCode::TcMode: {
        const int mode = byteAt(frame.payload, 0);
        return mode < tcModes.size() ? tcModes.at(mode) : QStringLiteral("mode %1").arg(mode);
    }
    case CommandCode::TimePreset:
    case CommandCode::UserPreset:
        return presetText(frame.payload);
    case CommandCode::RunHold:
        return twoWay(frame, "run", "hold");
    case CommandCode::Regen:
        return twoWay(frame, "off", "on");
    case CommandCode::Jam:
    case CommandCode::Clear:
        return twoWay(frame, "time", "user");
    case CommandCode::GenRead:
        return twoWay(frame, "generator", "reader");
    case CommandCode::FontMode:
        return twoWay(frame, "block", "normal");
    case CommandCode::DisplaySetup: {
        QStringList words;
        for (int i = 0; i < 6; ++i)
            words << QStringLiteral("%1=%2")
                         .arg(QLatin1String(setupNames[i]))
                         .arg(byteAt(frame.payload, i));
        return words.join(QLatin1Char(' '));
    }
    case CommandCode::DisplayDefaults:
    case CommandCode::Blank:
    case CommandCode::Unblank:
        break;
    }
    return {};
}

// DisplaySetup gives six named bytes; a one-byte payload gives "value", an eight-byte one Latin-1
// "text", and other lengths an empty object.
QJsonObject frameFields(const DecodedItem& frame) {
    QJsonObject fields;
    if (frame.command->code == CommandCode::DisplaySetup) {
        for (int i = 0; i < 6; ++i)
            fields.insert(QLatin1String(setupNames[i]), byteAt(frame.payload, i));
    } else if (frame.command->payloadLength == 1) {
        fields.insert(QStringLiteral("value"), byteAt(frame.payload, 0));
    } else if (frame.command->payloadLength == 8) {
        fields.insert(QStringLiteral("text"), QString::fromLatin1(frame.payload));
    }
    return fields;
}

// Uppercase hex with a space between bytes, e.g. 0x0a and 0xff give "0A FF".
QString spacedHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
