// SPDX-License-Identifier: MIT
// RUN and HOLD, GEN and READ, REGEN, the frame-rate mode SET and the time and user-bits presets.
#include "P731k.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "widgets/TextBox.h"

#include <QRegularExpression>

namespace {

constexpr int presetLength = 8;
constexpr int backspaceCode = 8;
constexpr int escapeCode = 27;

QByteArray byte(int value) {
    return QByteArray(1, static_cast<char>(value));
}

// Digits and backspace pass, Esc empties the box and passes, every other key is swallowed.
void filterPresetKey(TextBox* box, int& keyAscii) {
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == backspaceCode)
        return;
    if (keyAscii == escapeCode) {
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

void P731k::Run_Click() {
    reportFailure(SendFrame(CommandCode::RunHold, byte(0x01)));
}
void P731k::Hold_Click() {
    reportFailure(SendFrame(CommandCode::RunHold, byte(0x00)));
}
void P731k::GenMode_Click() {
    reportFailure(SendFrame(CommandCode::GenRead, byte(0x01)));
}
void P731k::ReadMode_Click() {
    reportFailure(SendFrame(CommandCode::GenRead, byte(0x00)));
}
void P731k::RegenOn_Click() {
    reportFailure(SendFrame(CommandCode::Regen, byte(0x00)));
}
void P731k::RegenOff_Click() {
    reportFailure(SendFrame(CommandCode::Regen, byte(0x01)));
}
void P731k::JamTime_Click() {
    reportFailure(SendFrame(CommandCode::Jam, byte(0x01)));
}
void P731k::JamUser_Click() {
    reportFailure(SendFrame(CommandCode::Jam, byte(0x00)));
}
void P731k::ClrTime_Click() {
    reportFailure(SendFrame(CommandCode::Clear, byte(0x01)));
}
void P731k::ClrUser_Click() {
    reportFailure(SendFrame(CommandCode::Clear, byte(0x00)));
}

void P731k::ModeSetButton_Click() {
    // A mode without a selection has no byte to send.
    if (TCMode->listIndex() < 0)
        return;
    if (reportFailure(SendFrame(CommandCode::TcMode, byte(TCMode->listIndex()))))
        return;
    reportSaveFailure(
        StartupSettings::save(QLatin1String(StartupSettings::gmode.key), TCMode->listIndex()),
        QStringLiteral("the generator mode"));
}

void P731k::TimeSetButton_Click() {
    sendPreset(CommandCode::TimePreset, TimeSet);
}
void P731k::UserSetButton_Click() {
    sendPreset(CommandCode::UserPreset, UserSet);
}

void P731k::sendPreset(CommandCode code, const TextBox* box) {
    const QString text = box->text();
    // Sending nothing is heard, so that the silence is not taken for a sent preset.
    if (text.size() != presetLength) {
        Beep();
        return;
    }
    reportFailure(SendFrame(code, text.toLatin1()));
}

void P731k::TimeSet_KeyPress(int& KeyAscii) {
    filterPresetKey(TimeSet, KeyAscii);
}
void P731k::UserSet_KeyPress(int& KeyAscii) {
    filterPresetKey(UserSet, KeyAscii);
}
