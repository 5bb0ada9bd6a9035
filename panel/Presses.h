// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <span>

struct PlannedFrame;

// The window's presses: each button's objectName and caption, the row its caption stands in where
// captions repeat, and the command words, as vx731k-send takes them, whose frames a press of it
// sends; none for a press whose frames come from the window's controls.
struct Press {
    const char* name;
    const char* caption;
    const char* row = nullptr;
    const char* words = nullptr;

    // The press as messages name it: "RUN", "TIME JAM".
    QString title() const;
};

namespace Presses {

inline constexpr Press run{"Run", "RUN", nullptr, "run"};
inline constexpr Press hold{"Hold", "HOLD", nullptr, "hold"};
inline constexpr Press generate{"GenMode", "GEN", nullptr, "gen"};
inline constexpr Press read{"ReadMode", "READ", nullptr, "read"};
inline constexpr Press regenOff{"RegenOff", "REGEN OFF", nullptr, "regen off"};
inline constexpr Press regenOn{"RegenOn", "REGEN ON", nullptr, "regen on"};
inline constexpr Press generatorModeSet{"ModeSetButton", "SET", "TC Generator Mode"};
inline constexpr Press timeSet{"TimeSetButton", "SET", "TIME"};
inline constexpr Press timeJam{"JamTime", "JAM", "TIME", "jam time"};
inline constexpr Press timeClear{"ClrTime", "CLR", "TIME", "clear time"};
inline constexpr Press userSet{"UserSetButton", "SET", "USER"};
inline constexpr Press userJam{"JamUser", "JAM", "USER", "jam user"};
inline constexpr Press userClear{"ClrUser", "CLR", "USER", "clear user"};
inline constexpr Press sendData{"SendButton", "SEND DATA"};
inline constexpr Press blank{"BlankButton", "BLANK", nullptr, "blank"};
inline constexpr Press unblank{"UnBlank", "UNBLANK", nullptr, "unblank"};
inline constexpr Press defaults{"Reset", "SET TO DEFAULTS", nullptr, "defaults"};

// The presses whose frames their words give.
std::span<const Press* const> byWords();

} // namespace Presses

// The frames of a press's words, as the sender's parser makes them.
QList<PlannedFrame> framesOf(const Press& press);

// What the operator reads when a press's frame could not be written: "RUN was not sent: " and
// the port's reason; a later frame of a press whose earlier ones went says which it was ("SEND
// DATA's FontMode frame was not sent (its DisplaySetup frame was): ").
QString notSentText(const Press& press, const QList<PlannedFrame>& frames, qsizetype failedFrame,
                    const QString& reason);
