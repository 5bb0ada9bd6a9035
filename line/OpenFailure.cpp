// SPDX-License-Identifier: MIT
#include "OpenFailure.h"

#include <cerrno>

Outcome::Kind openFailureKind(int error) {
    using Kind = Outcome::Kind;
    switch (error) {
    case ENOENT:
    case ENODEV:
        return Kind::NoSuchDevice;
    // drivers/tty/tty_io.c tty_reopen(): a tty with TIOCEXCL set refuses an opener without
    // CAP_SYS_ADMIN.
    case EBUSY:
        return Kind::Busy;
    case EACCES:
    case EPERM:
        return Kind::PermissionDenied;
    case ENOTTY:
    case EINVAL:
        return Kind::NotSerial;
    default:
        return Kind::CannotOpen;
    }
}
