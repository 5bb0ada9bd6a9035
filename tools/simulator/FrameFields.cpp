// SPDX-License-Identifier: MIT
#include "FrameFields.h"

#include "protocol/CommandWords.h"
#include "protocol/DisplaySetup.h"
#include "protocol/Readouts.h"

QJsonObject frameFields(const DecodedItem& frame) {
    QJsonObject fields;
    if (frame.command->code == CommandCode::DisplaySetup) {
        for (qsizetype i = 0; i < frame.payload.size(); ++i)
            fields.insert(QLatin1String(displaySetupFields[i].name),
                          static_cast<quint8>(frame.payload.at(i)));
    } else if (frame.command->payloadLength == 1) {
        fields.insert(QStringLiteral("value"), static_cast<quint8>(frame.payload.at(0)));
    } else if (frame.command->payloadLength == presetLength) {
        fields.insert(QStringLiteral("text"), QString::fromLatin1(frame.payload));
    }
    return fields;
}

QString displayReadouts(const DecodedItem& frame) {
    if (frame.command->code != CommandCode::DisplaySetup)
        return {};
    const std::optional<DisplaySetup> setup = DisplaySetup::fromPayload(frame.payload);
    if (!setup)
        return {};
    return QStringLiteral("H %1 V %2 H size %3 V size %4")
        .arg(QString::number(setup->hpos), QString::number(Readouts::vposReadout(setup->vpos)),
             QString::number(Readouts::hsizeReadout(setup->hsize)), QString::number(setup->vsize));
}
