// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The kernel's exclusive hold on an open tty (TIOCEXCL), kept for as long as the port is open.
// It is one flag of the tty, not of an open file: any program's TIOCNXCL clears it for every
// holder, and QSerialPort's close does that, so another program's open and close would leave the
// panel's device open to all. The line checks it before each write and sets it again.
namespace ExclusiveHold {

enum class State {
    Kept,     // it was set
    Restored, // another program had cleared it; it is set again
    Set,      // set, though the kernel cannot tell whether it was (no TIOCGEXCL before Linux 3.8)
    Failed,   // it cannot be set (error says why)
};
struct Check {
    State state = State::Failed;
    int error = 0; // errno, for Failed
};

// Checks the hold on an open tty and sets it again where it was cleared.
Check keep(qintptr handle);

// Whether another opener's hold is set on the tty just opened: only a user with CAP_SYS_ADMIN
// gets past it, and that user honours it too.
bool heldByAnother(qintptr handle);

} // namespace ExclusiveHold
