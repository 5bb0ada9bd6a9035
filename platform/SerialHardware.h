// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

// What the kernel says of the hardware behind an open serial device. A legacy port name such as
// /dev/ttyS0 exists on most PCs whether or not a UART answers there; bytes written to it go
// nowhere.
namespace SerialHardware {

// False only when the kernel knows the port but reports no UART behind it (PORT_UNKNOWN).
bool uartAnswers(qintptr handle);

// The kernel's UART type for the device, or nothing where the device reports none (USB adapters
// and pseudo-terminals mostly do not). Tests put their own answer in place of the kernel's.
using UartTypeProbe = std::function<std::optional<int>(qintptr handle)>;
void setUartTypeProbe(UartTypeProbe probe);

} // namespace SerialHardware
