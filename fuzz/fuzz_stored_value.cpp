// SPDX-License-Identifier: MIT
// Any stored text becomes a value its choice's range holds: the text's own number when it is
// plain decimal within the range, else the first-run value.
#include "ports/StartupSettings.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the control's range; the rest is the stored text.
    const int low = static_cast<std::int8_t>(data[0]);
    const int high = low + data[1];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2),
                                           static_cast<qsizetype>(size - 2));
    const int defaultValue = low;
    const StartupSettings::Choice choice("Fuzz", defaultValue, ControlRange{low, high});
    const int value = StartupSettings::checkedValue(text, choice);
    if (value < low || value > high)
        std::abort();

    // An independent reading of the same text.
    const std::string plain = text.toStdString();
    const bool decimal = !plain.empty() && plain.size() <= 6 && plain != "-" &&
                         plain.find_first_not_of("-0123456789") == std::string::npos &&
                         plain.find('-', 1) == std::string::npos &&
                         (plain[0] == '-' ? plain.size() <= 6 : plain.size() <= 5);
    int parsed = 0;
    const bool number =
        decimal &&
        std::from_chars(plain.data(), plain.data() + plain.size(), parsed).ec == std::errc() &&
        parsed >= INT16_MIN && parsed <= INT16_MAX;
    const int expected = number && parsed >= low && parsed <= high ? parsed : defaultValue;
    if (value != expected)
        std::abort();
    return 0;
}
