// SPDX-License-Identifier: MIT
#include "FrameFields.h"

#include "device/CommandWords.h"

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
