// SPDX-License-Identifier: MIT
#include "StreamLines.h"

#include <QRegularExpression>
#include <QStringDecoder>

QList<StreamLines::Line> StreamLines::take(QByteArrayView bytes) {
    QList<Line> lines;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
        if (!m_tooLong && m_line.size() + part.size() <= longestLine)
            m_line.append(part);
        else
            m_tooLong = true;
        if (end < 0)
            break;
        lines << (m_tooLong ? Line{{},
                                   QStringLiteral("a line longer than %1 bytes")
                                       .arg(QString::number(longestLine))}
                            : lineOf(m_line));
        m_line.clear();
        m_tooLong = false;
        bytes = bytes.sliced(end + 1);
    }
    return lines;
}

QList<StreamLines::Line> StreamLines::finish() {
    if (m_line.isEmpty() && !m_tooLong)
        return {};
    return take("\n");
}

StreamLines::Line StreamLines::lineOf(QByteArrayView bytes) const {
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.contains('\0'))
        return {{}, QStringLiteral("a line with a NUL byte")};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {{}, QStringLiteral("a line that is no UTF-8 text")};
    if (const qsizetype comment = text.indexOf(u'#'); comment >= 0)
        text.truncate(comment);
    if (text.contains(u'\r'))
        return {{}, QStringLiteral("a line with a CR inside")};
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return {text.split(blanks, Qt::SkipEmptyParts), {}};
}
