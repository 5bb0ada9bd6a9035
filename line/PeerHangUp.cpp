// SPDX-License-Identifier: MIT
#include "PeerHangUp.h"

#ifdef Q_OS_LINUX
#include <poll.h>
#endif

bool peerHasHungUp(qintptr descriptor) {
    if (descriptor < 0)
        return true;
#ifdef Q_OS_LINUX
    pollfd polled{static_cast<int>(descriptor), POLLRDHUP, 0};
    return ::poll(&polled, 1, 0) == 1 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#else
    return false;
#endif
}
