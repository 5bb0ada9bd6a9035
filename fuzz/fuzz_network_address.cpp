// SPDX-License-Identifier: MIT
// A network port as a person writes it: any text is either an address with a host and a port from
// 1, or one fault, only a text meant as a network port can be an address, and a literal address
// written out for the panel reads back as the same server; a host's label found too long is one
// of the text's, longer than DNS takes.
#include "line/NetworkAddress.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const NetworkAddress::Parsed parsed = NetworkAddress::parse(text);
    const bool meant = NetworkAddress::namesNetworkPort(text);
    if (parsed.address.has_value() != (parsed.fault == NetworkAddress::Fault::None) ||
        (!meant && parsed.fault != NetworkAddress::Fault::NotNetwork) ||
        (meant && parsed.fault == NetworkAddress::Fault::NotNetwork))
        std::abort();
    if (parsed.address && (parsed.address->host.isEmpty() || parsed.address->port == 0))
        std::abort();
    // A literal address written out for the panel reads back as itself.
    if (const auto endpoint =
            parsed.address ? NetworkAddress::literal(*parsed.address) : std::nullopt) {
        const QString written = NetworkAddress::text(parsed.address->telnet,
                                                     endpoint->addresses.first(), endpoint->port);
        const auto again = NetworkAddress::parse(written).address;
        if (!again || again->telnet != parsed.address->telnet || !NetworkAddress::literal(*again) ||
            !NetworkAddress::sameServer(*NetworkAddress::literal(*again), *endpoint))
            std::abort();
    }
    if (const std::optional<QString> label = NetworkAddress::overlongLabel(text);
        label && (label->size() <= NetworkAddress::labelAtMost || !text.contains(*label)))
        std::abort();
    return 0;
}
