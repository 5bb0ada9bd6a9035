// SPDX-License-Identifier: MIT
// The kernel's table of locks, /proc/locks: a holder read from it is a line's own process of a
// lock on exactly that file, however the text runs. The same bytes as a process's status: a uid
// read from it stands on a "Uid:" line.
#include "line/DeviceHolder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The file 00:1a:5: device 0:26, inode 5.
    const QList<qint64> holders = DeviceHolder::flockHolders(text, 26, 5);
    if (holders.size() > text.count(":1a:5"))
        std::abort();
    if (DeviceHolder::effectiveUid(text) && !text.contains("Uid:"))
        std::abort();
    return 0;
}
