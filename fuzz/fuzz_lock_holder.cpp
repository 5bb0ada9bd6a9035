// SPDX-License-Identifier: MIT
// A device server's lock file, this user's own: the holder read from it is taken only from text
// of its one form, written back the same, and no longer than its bounds.
#include "line/DeviceLock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<DeviceLock::Holder> holder = DeviceLock::parseHolder(text);
    if (!holder)
        return 0;
    if (holder->pid <= 0 || holder->program.isEmpty() || holder->program.size() > 64 ||
        DeviceLock::holderText(*holder) != text)
        std::abort();
    return 0;
}
