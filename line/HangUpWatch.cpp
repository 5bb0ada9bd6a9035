// SPDX-License-Identifier: MIT
#include "HangUpWatch.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {
constexpr int lookEveryMs = 250;
}

const QString HangUpWatch::reason =
    QStringLiteral("the device hung up (it was unplugged, or its far end closed)");

// A hung-up terminal polls with POLLHUP whatever is asked (Linux, drivers/tty/tty_io.c
// hung_up_tty_poll); closing a pseudo-terminal's master hangs up its slave (drivers/tty/pty.c
// pty_close), and so does unplugging a USB serial adapter (drivers/usb/serial/usb-serial.c
// usb_serial_disconnect). A read then returns 0, the end of the file, and writes fail with EIO.
bool HangUpWatch::hasHungUp([[maybe_unused]] qintptr descriptor) {
#ifdef Q_OS_UNIX
    if (descriptor < 0)
        return false;
    pollfd polled{static_cast<int>(descriptor), 0, 0};
    return ::poll(&polled, 1, 0) == 1 && (polled.revents & POLLHUP) != 0;
#else
    return false;
#endif
}

HangUpWatch::HangUpWatch(QObject* parent) : QObject(parent) {
    m_timer.setInterval(lookEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &HangUpWatch::look);
}

void HangUpWatch::watch(qintptr descriptor) {
    m_descriptor = descriptor;
    m_timer.start();
}

void HangUpWatch::stop() {
    m_timer.stop();
    m_descriptor = -1;
}

void HangUpWatch::look() {
    if (!hasHungUp(m_descriptor))
        return;
    stop();
    emit hungUp();
}
