// SPDX-License-Identifier: MIT
#include "FrameFields.h"

#include "device/CommandWords.h"
#include "device/Readouts.h"

// For DisplaySetup, each payload byte is named by its index in displaySetupFieldNames. One-byte
// commands give an unsigned "value", eight-byte commands a Latin-1 "text", and any other command
// an empty object.
QJsonObject frameFields(const DecodedItem& frame) {
    QJsonObject fields;
    if (frame.command->code == CommandCode::DisplaySetup) {
        for (qsizetype i = 0; i < frame.payload.size(); ++i)
            fields.insert(QLatin1String(displaySetupFieldNames[i]),
                          static_cast<quint8>(frame.payload.at(i)));
    } else if (frame.command->payloadLength == 1) {
        fields.insert(QStringLiteral("value"), static_cast<quint8>(frame.payload.at(0)));
    } else if (frame.command->payloadLength == 8) {
        fields.insert(QStringLiteral("text"), QString::fromLatin1(frame.payload));
    }
    return fields;
}

// Returns an empty string unless the frame is a DisplaySetup with at least as many bytes as field
// names. H and V size are raw bytes, while V and H size go through the Readouts conversions.
QString displayReadouts(const DecodedItem& frame) {
    if (frame.command->code != CommandCode::DisplaySetup ||
        frame.payload.size() < std::ssize(displaySetupFieldNames))
        return {};
    const auto field = [&frame](int index) { return static_cast<quint8>(frame.payload.at(index)); };
    // Payload order: window, display, vpos, vsize, hsize, hpos.
    return QStringLiteral("H %1 V %2 H size %3 V size %4")
        .arg(QString::number(field(5)), QString::number(Readouts::vposReadout(field(2))),
             QString::number(Readouts::hsizeReadout(field(4))), QString::number(field(3)));
}
