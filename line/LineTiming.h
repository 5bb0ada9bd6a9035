// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The unit's line: 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control.
namespace LineTiming {

constexpr qint32 baudRate = 19200;
constexpr int dataBits = 8;
constexpr int stopBits = 1;
// Bits on the line per byte at 8N1: start, eight data, stop.
constexpr qint64 bitsPerByte = 1 + dataBits + stopBits;

// The time n bytes take on the wire, rounded down.
constexpr qint64 wireTimeUs(qint64 bytes) {
    return bytes * bitsPerByte * 1'000'000 / baudRate;
}
constexpr qint64 wireTimeMs(qint64 bytes) {
    return bytes * bitsPerByte * 1000 / baudRate;
}
// The bytes that have not left within the time, rounded up: a byte begun is still on the wire.
constexpr qint64 bytesInUs(qint64 us) {
    return (us * baudRate + bitsPerByte * 1'000'000 - 1) / (bitsPerByte * 1'000'000);
}

} // namespace LineTiming
