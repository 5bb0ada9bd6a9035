// SPDX-License-Identifier: MIT
#include "SerialHardware.h"

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace SerialHardware {

namespace {

std::optional<int> kernelUartType([[maybe_unused]] qintptr handle) {
#ifdef Q_OS_LINUX
    serial_struct info{};
    if (::ioctl(static_cast<int>(handle), TIOCGSERIAL, &info) == 0)
        return info.type;
#endif
    return std::nullopt;
}

UartTypeProbe& probe() {
    static UartTypeProbe instance = kernelUartType;
    return instance;
}

} // namespace

bool uartAnswers(qintptr handle) {
#ifdef Q_OS_LINUX
    const std::optional<int> type = probe()(handle);
    return !type || *type != PORT_UNKNOWN;
#else
    Q_UNUSED(handle);
    return true;
#endif
}

void setUartTypeProbe(UartTypeProbe replacement) {
    probe() = replacement ? std::move(replacement) : UartTypeProbe(kernelUartType);
}

} // namespace SerialHardware
