// SPDX-License-Identifier: MIT
#include "ExclusiveHold.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/ioctl.h>
#endif

namespace ExclusiveHold {

Check keep([[maybe_unused]] qintptr handle) {
#if defined(Q_OS_UNIX) && defined(TIOCEXCL)
    const int descriptor = static_cast<int>(handle);
    bool known = false;
    int exclusive = 0;
#ifdef TIOCGEXCL
    known = ::ioctl(descriptor, TIOCGEXCL, &exclusive) == 0;
    if (known && exclusive != 0)
        return {State::Kept, 0};
#endif
    if (::ioctl(descriptor, TIOCEXCL) != 0)
        return {State::Failed, errno};
    return {known ? State::Restored : State::Set, 0};
#else
    // Windows opens a COM port for one handle only.
    return {State::Kept, 0};
#endif
}

bool heldByAnother([[maybe_unused]] qintptr handle) {
#if defined(Q_OS_UNIX) && defined(TIOCGEXCL)
    int exclusive = 0;
    return ::ioctl(static_cast<int>(handle), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    return false;
#endif
}

} // namespace ExclusiveHold
