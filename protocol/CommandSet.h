// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <cstdint>

// The unit's command codes; 0x08, 0x09 and every code above 0x0E belong to no command.
enum class CommandCode : std::uint8_t {
    TcMode = 0x00,
    TimePreset = 0x01,
    UserPreset = 0x02,
    RunHold = 0x03,
    Regen = 0x04,
    Jam = 0x05,
    Clear = 0x06,
    GenRead = 0x07,
    DisplayDefaults = 0x0A,
    DisplaySetup = 0x0B,
    Blank = 0x0C,
    Unblank = 0x0D,
    FontMode = 0x0E,
};

struct CommandInfo {
    CommandCode code;
    const char* name;
    int payloadLength;
};

// The whole command set: every place that builds or reads frames takes lengths and names here.
inline constexpr std::array<CommandInfo, 13> commandSet{{
    {CommandCode::TcMode, "TcMode", 1},
    {CommandCode::TimePreset, "TimePreset", 8},
    {CommandCode::UserPreset, "UserPreset", 8},
    {CommandCode::RunHold, "RunHold", 1},
    {CommandCode::Regen, "Regen", 1},
    {CommandCode::Jam, "Jam", 1},
    {CommandCode::Clear, "Clear", 1},
    {CommandCode::GenRead, "GenRead", 1},
    {CommandCode::DisplayDefaults, "DisplayDefaults", 0},
    {CommandCode::DisplaySetup, "DisplaySetup", 6},
    {CommandCode::Blank, "Blank", 0},
    {CommandCode::Unblank, "Unblank", 0},
    {CommandCode::FontMode, "FontMode", 1},
}};

// The command with that code byte, or nullptr.
constexpr const CommandInfo* findCommand(std::uint8_t code) {
    const auto found = std::find_if(commandSet.begin(), commandSet.end(), [code](const auto& c) {
        return static_cast<std::uint8_t>(c.code) == code;
    });
    return found == commandSet.end() ? nullptr : &*found;
}
constexpr const CommandInfo& commandInfo(CommandCode code) {
    return *findCommand(static_cast<std::uint8_t>(code));
}

// The digits of a preset, the time's and the user bits' alike.
inline constexpr int presetLength = commandInfo(CommandCode::TimePreset).payloadLength;
static_assert(commandInfo(CommandCode::UserPreset).payloadLength == presetLength);

// The text that ends every frame.
inline constexpr char frameTrailerText[] = "$VX-731K";
inline constexpr int frameTrailerLength = 8;

// Payload, then code, then the trailer: nothing else.
QByteArray buildFrame(CommandCode code, QByteArrayView payload);
