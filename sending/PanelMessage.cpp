// SPDX-License-Identifier: MIT
#include "PanelMessage.h"

#include <QStringDecoder>

namespace PanelMessage {

namespace {
bool knownKind(std::uint8_t byte) {
    for (const Kind kind :
         {Kind::Hello, Kind::Command, Kind::Drain, Kind::Accepted, Kind::Declined, Kind::Withheld,
          Kind::Sent, Kind::Failed, Kind::Refused, Kind::Progress, Kind::Unsent})
        if (byte == static_cast<std::uint8_t>(kind))
            return true;
    return false;
}

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

constexpr qsizetype numberLength = 8;

QByteArray number(qint64 value) {
    QByteArray bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((static_cast<quint64>(value) >> shift) & 0xFF));
    return bytes;
}

qint64 numberAt(QByteArrayView bytes) {
    quint64 value = 0;
    for (qsizetype i = 0; i < numberLength; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(i));
    return static_cast<qint64>(value);
}
} // namespace

std::optional<QByteArray> encode(Kind kind, QByteArrayView body) {
    if (body.size() > largestBody)
        return std::nullopt;
    QByteArray message(magic, magicLength);
    message.append(static_cast<char>(version));
    message.append(static_cast<char>(kind));
    const auto length = static_cast<std::uint32_t>(body.size());
    for (const int shift : {24, 16, 8, 0})
        message.append(static_cast<char>((length >> shift) & 0xFF));
    message.append(body);
    return message;
}

QByteArray encodeText(Kind kind, const QString& text) {
    // A reason longer than a message holds is cut at a character, never dropped.
    QByteArray body = text.toUtf8();
    if (body.size() > largestBody) {
        body.truncate(largestBody);
        while (!body.isEmpty() && (static_cast<std::uint8_t>(body.back()) & 0xC0) == 0x80)
            body.chop(1);
        if (!body.isEmpty() && (static_cast<std::uint8_t>(body.back()) & 0x80) != 0)
            body.chop(1);
    }
    return *encode(kind, body);
}

QByteArray wordsBody(const QStringList& words) {
    QByteArray body;
    for (const QString& word : words)
        body += word.toUtf8() + '\0';
    return body;
}

QByteArray encodeCommand(const QStringList& words, qint64 deadlineNs) {
    return encode(Kind::Command, number(deadlineNs) + wordsBody(words)).value_or(QByteArray());
}

std::optional<Command> commandOf(QByteArrayView body) {
    if (body.size() < numberLength)
        return std::nullopt;
    const std::optional<QStringList> words = wordsOf(body.sliced(numberLength));
    if (!words)
        return std::nullopt;
    return Command{*words, numberAt(body)};
}

QByteArray secondBody(qint64 msSinceEpoch) {
    return number(msSinceEpoch);
}

std::optional<qint64> secondOf(QByteArrayView body) {
    if (body.size() != numberLength)
        return std::nullopt;
    return numberAt(body);
}

QByteArray progressBody(qint64 notLeft) {
    return number(notLeft);
}

std::optional<qint64> progressOf(QByteArrayView body) {
    if (body.size() != numberLength || numberAt(body) < 0)
        return std::nullopt;
    return numberAt(body);
}

QByteArray encodeUnsent(qint64 bytes, const QString& reason) {
    // The count goes whole; the reason is cut at a character where the message would not hold it.
    QByteArray text = encodeText(Kind::Unsent, reason).sliced(headerLength);
    text.truncate(largestBody - numberLength);
    while (!textOf(text))
        text.chop(1);
    return *encode(Kind::Unsent, number(bytes) + text);
}

std::optional<Unsent> unsentOf(QByteArrayView body) {
    if (body.size() < numberLength || numberAt(body) < 0)
        return std::nullopt;
    const std::optional<QString> reason = textOf(body.sliced(numberLength));
    if (!reason)
        return std::nullopt;
    return Unsent{numberAt(body), *reason};
}

std::optional<QString> textOf(QByteArrayView body) {
    if (body.contains('\0'))
        return std::nullopt;
    return strictUtf8(body);
}

std::optional<QStringList> wordsOf(QByteArrayView body) {
    if (body.isEmpty() || body.back() != '\0')
        return std::nullopt;
    QStringList words;
    for (const QByteArray& word : body.chopped(1).toByteArray().split('\0')) {
        if (word.isEmpty())
            return std::nullopt;
        const std::optional<QString> text = strictUtf8(word);
        if (!text)
            return std::nullopt;
        words << *text;
    }
    return words;
}

} // namespace PanelMessage

qsizetype PanelMessageReader::wanted() const {
    if (faulty() || m_whole)
        return 0;
    if (m_bodyLength < 0)
        return PanelMessage::headerLength - m_buffer.size();
    return PanelMessage::headerLength + m_bodyLength - m_buffer.size();
}

void PanelMessageReader::take(QByteArrayView bytes) {
    if (bytes.isEmpty() || faulty())
        return;
    if (bytes.size() > wanted()) {
        m_fault = QStringLiteral("more bytes than one message holds");
        m_buffer.clear();
        return;
    }
    m_buffer.append(bytes);
    // A stream of another kind is known by its first byte.
    const qsizetype magicPart = std::min<qsizetype>(m_buffer.size(), PanelMessage::magicLength);
    if (QByteArrayView(m_buffer).first(magicPart) !=
        QByteArrayView(PanelMessage::magic, magicPart)) {
        m_fault = QStringLiteral("not a vx731k-send message");
        m_buffer.clear();
        return;
    }
    if (m_bodyLength < 0 && m_buffer.size() == PanelMessage::headerLength)
        checkHeader();
    if (!faulty() && m_bodyLength >= 0 &&
        m_buffer.size() == PanelMessage::headerLength + m_bodyLength)
        m_whole = true;
}

void PanelMessageReader::checkHeader() {
    using namespace PanelMessage;
    const auto byteAt = [this](int i) { return static_cast<std::uint8_t>(m_buffer.at(i)); };
    if (byteAt(magicLength) != version)
        m_fault = QStringLiteral("message version %1, not %2")
                      .arg(QString::number(byteAt(magicLength)), QString::number(version));
    else if (!knownKind(byteAt(magicLength + 1)))
        m_fault = QStringLiteral("unknown kind of message");
    if (faulty()) {
        m_buffer.clear();
        return;
    }
    std::uint32_t length = 0;
    for (int i = magicLength + 2; i < headerLength; ++i)
        length = (length << 8) | byteAt(i);
    if (length > static_cast<std::uint32_t>(largestBody)) {
        m_fault = QStringLiteral("a message of %1 bytes, over the %2 allowed")
                      .arg(QString::number(qint64(length) + headerLength),
                           QString::number(largestMessage));
        m_buffer.clear();
        return;
    }
    m_bodyLength = static_cast<qsizetype>(length);
}

std::optional<PanelMessage::Message> PanelMessageReader::next() {
    if (!m_whole)
        return std::nullopt;
    PanelMessage::Message message{
        static_cast<PanelMessage::Kind>(m_buffer.at(PanelMessage::magicLength + 1)),
        m_buffer.mid(PanelMessage::headerLength)};
    m_buffer.clear();
    m_bodyLength = -1;
    m_whole = false;
    return message;
}
