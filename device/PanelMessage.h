// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What vx731k-send and a running panel say to each other over the panel's local socket. Every
// message is "VXS", a version byte, a kind byte, the body's length as four bytes (most
// significant first) and the body: at most 64 KiB in all.
namespace PanelMessage {

inline constexpr char magic[] = "VXS";
inline constexpr int magicLength = 3;
inline constexpr std::uint8_t version = 2;
inline constexpr int headerLength = magicLength + 1 + 1 + 4;
inline constexpr qsizetype largestMessage = 64 * 1024;
inline constexpr qsizetype largestBody = largestMessage - headerLength;

enum class Kind : std::uint8_t {
    // The sender's.
    Hello = 'H',   // body: the device the sender's port reaches, in UTF-8
    Command = 'C', // body: one command's words in UTF-8, each ended by a NUL byte
    Drain = 'D',   // every frame written so far is to leave; answered Sent or Failed
    // The panel's.
    Accepted = 'a', // the panel has that device open and takes the commands
    Declined = 'd', // body: why not, in UTF-8; the sender opens the device itself
    Sent = 's',     // every frame of the command was written
    Failed = 'f',   // body: why a frame was not written, in UTF-8
    Refused = 'r',  // body: why the command is none the panel takes, in UTF-8
};

struct Message {
    Kind kind;
    QByteArray body;
};

// The message whole, or nothing for a body over largestBody.
std::optional<QByteArray> encode(Kind kind, QByteArrayView body = {});
QByteArray encodeText(Kind kind, const QString& text);
QByteArray encodeWords(const QStringList& words);

// A body's text; nothing when it is no well-formed UTF-8 or holds a NUL byte.
std::optional<QString> textOf(QByteArrayView body);
// A Command body's words; nothing for an empty list, a body not ended by NUL, an empty word or
// a word that is no well-formed UTF-8.
std::optional<QStringList> wordsOf(QByteArrayView body);

} // namespace PanelMessage

// Takes a stream of outside bytes apart into messages, holding at most one message at a time:
// its caller reads no more than wanted() from the stream, so a flood stays in the socket. The
// first bad header ends the reader for good.
class PanelMessageReader {
public:
    // Bytes that the message under way still lacks; 0 once a message is whole or after a fault.
    qsizetype wanted() const;
    // Takes bytes of the stream; more than wanted() is a fault.
    void take(QByteArrayView bytes);

    // A whole message, which leaves the reader.
    std::optional<PanelMessage::Message> next();
    // True while some of a message has come but not all of it.
    bool partway() const { return !m_buffer.isEmpty() && !m_whole; }

    bool faulty() const { return !m_fault.isEmpty(); }
    // What was wrong, in a few words.
    const QString& fault() const { return m_fault; }

private:
    void checkHeader();

    QByteArray m_buffer;
    qsizetype m_bodyLength = -1; // -1 until the header is whole
    bool m_whole = false;
    QString m_fault;
};
