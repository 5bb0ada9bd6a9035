// SPDX-License-Identifier: MIT
// What a device server sends: the Telnet layer gives the same data and commands however the
// stream is cut into reads, keeps no more than its bounds, takes a subnegotiation only whole; the
// RFC 2217 set-up answers each option at most once, with a refusal alone, and decides once; and
// the address reader takes any text.
#include "line/NetworkAddress.h"
#include "line/Rfc2217Setup.h"
#include "line/TelnetCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 1,
                                static_cast<qsizetype>(size - 1));
    const qsizetype cut = stream.isEmpty() ? 0 : data[0] % (stream.size() + 1);

    TelnetCodec whole;
    const QByteArray wholeData = whole.decode(stream);
    TelnetCodec split;
    const QByteArray splitData = split.decode(stream.first(cut)) + split.decode(stream.sliced(cut));
    if (wholeData != splitData)
        std::abort();
    const QList<TelnetCodec::Command> a = whole.takeCommands();
    const QList<TelnetCodec::Command> b = split.takeCommands();
    if (a.size() != b.size() || wholeData.size() > stream.size())
        std::abort();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].verb != b[i].verb || a[i].option != b[i].option || a[i].data != b[i].data ||
            a[i].data.size() > TelnetCodec::longestSubnegotiation)
            std::abort();
    // A subnegotiation stands in the stream as it was sent, IAC SB, its bytes with IAC doubled,
    // then IAC and a byte that is no IAC: one cut short at the bound would not.
    const QByteArray streamBytes = stream.toByteArray();
    for (const TelnetCodec::Command& command : a) {
        if (command.verb != TelnetCodec::sb)
            continue;
        const QByteArray sent = QByteArray("\xFF\xFA") +
                                TelnetCodec::escape(char(command.option) + command.data) + '\xFF';
        bool whole = false;
        for (qsizetype at = streamBytes.indexOf(sent); at >= 0 && !whole;
             at = streamBytes.indexOf(sent, at + 1)) {
            const qsizetype next = at + sent.size();
            whole = next < streamBytes.size() &&
                    static_cast<std::uint8_t>(streamBytes.at(next)) != TelnetCodec::iac;
        }
        if (!whole)
            std::abort();
    }
    // Doubling and decoding give the data back.
    TelnetCodec again;
    if (again.decode(TelnetCodec::escape(stream)) != stream.toByteArray())
        std::abort();

    Rfc2217Setup setup;
    QByteArray replies;
    bool decided = false;
    for (const TelnetCodec::Command& command : a) {
        const QByteArray reply = setup.take(command, true);
        if (!reply.isEmpty() &&
            (reply.size() != 3 || static_cast<std::uint8_t>(reply.at(0)) != TelnetCodec::iac ||
             (static_cast<std::uint8_t>(reply.at(1)) != TelnetCodec::wont &&
              static_cast<std::uint8_t>(reply.at(1)) != TelnetCodec::dont) ||
             replies.contains(reply)))
            std::abort();
        replies += reply;
        // Once decided, a set-up stays decided.
        if (decided && !setup.decided())
            std::abort();
        decided = setup.decided();
    }

    const auto address = NetworkAddress::parse(QString::fromUtf8(stream)).address;
    if (address && (address->host.isEmpty() || address->port == 0))
        std::abort();
    return 0;
}
