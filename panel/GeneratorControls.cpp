// SPDX-License-Identifier: MIT
// RUN and HOLD, GEN and READ, REGEN, the frame-rate mode SET and the time and user-bits presets.
#include "P731k.h"
#include "Presses.h"
#include "ports/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "widgets/TextBox.h"

#include <QRegularExpression>

namespace {

QByteArray byte(int value) {
    return QByteArray(1, static_cast<char>(value));
}

// Digits and backspace pass, Esc empties the box and passes, every other key is swallowed.
void filterPresetKey(TextBox* box, int& keyAscii) {
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == TextBox::backspaceCode)
        return;
    if (keyAscii == TextBox::escapeCode) {
        box->clear();
        return;
    }
    keyAscii = 0;
}

} // namespace

QString P731k::presetDigits(const QString& text) {
    // A timecode written with separators keeps its digits; anything else stays as it came, for
    // the box to refuse.
    QString digits = text.trimmed();
    digits.remove(QRegularExpression(QStringLiteral("[:.\\-]")));
    static const QRegularExpression onlyDigits(QStringLiteral("^[0-9]+$"));
    return onlyDigits.match(digits).hasMatch() ? digits : text;
}

void P731k::sendGeneratorMode() {
    // A mode without a selection has no byte to send.
    if (generatorModeList->listIndex() < 0)
        return;
    const int mode = generatorModeList->listIndex();
    sendPress(Presses::generatorModeSet, CommandCode::TcMode, byte(mode), [this, mode] {
        reportSaveFailure(StartupSettings::save(QLatin1String(StartupSettings::gmode.key), mode),
                          QStringLiteral("the generator mode"));
    });
}

void P731k::sendTimePreset() {
    sendPreset(Presses::timeSet, CommandCode::TimePreset, timePresetBox);
}
void P731k::sendUserPreset() {
    sendPreset(Presses::userSet, CommandCode::UserPreset, userPresetBox);
}

void P731k::sendPreset(const Press& press, CommandCode code, const TextBox* box) {
    const QString text = box->text();
    // Sending nothing is heard, so that the silence is not taken for a sent preset.
    if (text.size() != presetLength) {
        Beep();
        return;
    }
    sendPress(press, code, text.toLatin1());
}

void P731k::filterTimeKey(int& keyAscii) {
    filterPresetKey(timePresetBox, keyAscii);
}
void P731k::filterUserKey(int& keyAscii) {
    filterPresetKey(userPresetBox, keyAscii);
}
