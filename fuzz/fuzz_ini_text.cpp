// SPDX-License-Identifier: MIT
// Settings files as a person or a broken disk may leave them: the reader never reads past its
// input, an unreadable text is never edited, and an edit changes its own value and no other.
#include "platform/IniText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniText ini(bytes);
    if (!ini.readable())
        return 0;
    const QString section = QStringLiteral("Startup");
    const QStringList keys{QStringLiteral("Zelcomm"), QStringLiteral("Hpos"), QStringLiteral("a")};
    const QString text = QString::number(size % 200);
    const IniText edited(ini.withValue(section, keys.at(size % 3), text));
    if (!edited.readable() || edited.value(section, keys.at(size % 3)) != text)
        std::abort();
    for (const QString& key : keys)
        if (key != keys.at(size % 3) &&
            (edited.value(section, key) != ini.value(section, key) ||
             edited.value(QStringLiteral("Ports"), key) != ini.value(QStringLiteral("Ports"), key)))
            std::abort();
    return 0;
}
