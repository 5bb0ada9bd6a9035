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
inline constexpr std::uint8_t version = 4;
inline constexpr int headerLength = magicLength + 1 + 1 + 4;
inline constexpr qsizetype largestMessage = 64 * 1024;
inline constexpr qsizetype largestBody = largestMessage - headerLength;

enum class Kind : std::uint8_t {
    // The sender's.
    Hello = 'H',   // body: the device the sender's port reaches, in UTF-8
    Command = 'C', // body: the command's deadline, then its words (commandOf)
    Drain = 'D',   // every frame queued so far is to leave; answered Sent or Failed, with
                   // Progress meanwhile
    // The panel's.
    Accepted = 'a', // the panel has that device open and takes the commands
    Declined = 'd', // body: why not, in UTF-8; the sender opens the device itself
    Withheld = 'w', // body: why not, in UTF-8; the device behind the name is not the panel's
                    // that left, and the sender does not open it either
    Sent = 's',     // the command's frames are queued; body: empty, or the second its frame
                    // names (secondOf)
    Failed = 'f',   // body: why a frame was not written, in UTF-8
    Refused = 'r',  // body: why the command is none the panel takes, in UTF-8
    Progress = 'p', // a drain goes on: the frames are still leaving; body: empty, or how
                    // many of the sender's bytes are not yet known to have left (progressOf)
    Unsent = 'u',   // a drain failed, or a command came after the line went with frames of
                    // the sender's queued; body: how many of the sender's bytes are not
                    // known to have left, then why, in UTF-8 (unsentOf)
};

struct Message {
    Kind kind;
    QByteArray body;
};

// The message whole, or nothing for a body over largestBody.
std::optional<QByteArray> encode(Kind kind, QByteArrayView body = {});
QByteArray encodeText(Kind kind, const QString& text);

// A sender's command: its words, and the moment after which the sender no longer waits for its
// answer, so the panel must not take it: nanoseconds of the system's monotonic clock, which the
// two programs on one machine share.
struct Command {
    QStringList words;
    qint64 deadlineNs = 0;
};
// The Command message: the deadline in 8 bytes, most significant first, then the words.
QByteArray encodeCommand(const QStringList& words, qint64 deadlineNs);
// Nothing for a body shorter than the deadline or with no words as wordsOf takes them.
std::optional<Command> commandOf(QByteArrayView body);

// Words in UTF-8, each ended by a NUL byte.
QByteArray wordsBody(const QStringList& words);
// Nothing for an empty list, a body not ended by NUL, an empty word or a word that is no
// well-formed UTF-8.
std::optional<QStringList> wordsOf(QByteArrayView body);

// A Sent body that names a second: its milliseconds since the epoch, in 8 bytes.
QByteArray secondBody(qint64 msSinceEpoch);
std::optional<qint64> secondOf(QByteArrayView body);

// A Progress body that counts: the sender's bytes not yet known to have left, in 8 bytes.
QByteArray progressBody(qint64 notLeft);
// Nothing for an empty body, a body of another length or a count below 0.
std::optional<qint64> progressOf(QByteArrayView body);

// An Unsent body: the bytes of the sender's frames not known to have left, in 8 bytes, then
// why, in UTF-8.
struct Unsent {
    qint64 bytes = 0;
    QString reason;
};
QByteArray encodeUnsent(qint64 bytes, const QString& reason);
// Nothing for a body shorter than the count, a count below 0 or a reason textOf refuses.
std::optional<Unsent> unsentOf(QByteArrayView body);

// A body's text; nothing when it is no well-formed UTF-8 or holds a NUL byte.
std::optional<QString> textOf(QByteArrayView body);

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
