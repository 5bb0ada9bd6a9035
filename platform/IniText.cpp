// SPDX-License-Identifier: MIT
#include "IniText.h"

namespace {

// A stray carriage return counts as a blank, as it does to most editors.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isCommentStart(char c) {
    return c == ';' || c == '#';
}

} // namespace

IniText::IniText(QByteArray bytes) : m_bytes(std::move(bytes)) {
    parse();
}

void IniText::parse() {
    const qsizetype size = m_bytes.size();
    const char* data = m_bytes.constData();
    int section = -1;
    qsizetype start = 0;
    int number = 0;
    while (start < size) {
        ++number;
        const qsizetype newline = m_bytes.indexOf('\n', start);
        Line line{Kind::Blank,
                  start,
                  newline < 0 ? size : newline,
                  newline < 0 ? size : newline + 1,
                  {},
                  0,
                  0,
                  section};
        if (line.end > start && data[line.end - 1] == '\r')
            --line.end;
        qsizetype from = start;
        qsizetype to = line.end;
        while (from < to && isBlank(data[from]))
            ++from;
        while (to > from && isBlank(data[to - 1]))
            --to;
        bool good = QByteArrayView(data + start, line.next - start).indexOf('\0') < 0;
        if (good && from == to) {
            line.kind = Kind::Blank;
        } else if (good && isCommentStart(data[from])) {
            line.kind = Kind::Comment;
        } else if (good && data[from] == '[') {
            const qsizetype close = QByteArrayView(data, to).indexOf(']', from);
            qsizetype after = close + 1;
            while (close >= 0 && after < to && isBlank(data[after]))
                ++after;
            good = close > from && (after == to || isCommentStart(data[after]));
            if (good) {
                line.kind = Kind::Section;
                line.name = QByteArray(data + from + 1, close - from - 1).trimmed();
                section = static_cast<int>(m_lines.size());
                line.section = section;
            }
        } else if (good) {
            const qsizetype equals = QByteArrayView(data, to).indexOf('=', from);
            qsizetype keyEnd = equals;
            while (keyEnd > from && isBlank(data[keyEnd - 1]))
                --keyEnd;
            good = equals > from && keyEnd > from;
            if (!good)
                break;
            line.kind = Kind::Key;
            line.name = QByteArray(data + from, keyEnd - from);
            qsizetype value = equals + 1;
            while (value < to && isBlank(data[value]))
                ++value;
            // A ";" outside double quotes starts a comment.
            qsizetype valueEnd = value;
            bool quoted = false;
            while (valueEnd < to && (quoted || data[valueEnd] != ';')) {
                if (data[valueEnd] == '"')
                    quoted = !quoted;
                ++valueEnd;
            }
            while (valueEnd > value && isBlank(data[valueEnd - 1]))
                --valueEnd;
            line.valueStart = value;
            line.valueEnd = valueEnd;
        }
        if (!good)
            break;
        m_lines.append(line);
        start = line.next;
    }
    if (start < size) {
        m_firstBadLine = number;
        m_lines.clear();
    }
}

int IniText::lastKeyLine(const QByteArray& section, const QByteArray& key) const {
    int found = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        if (line.kind == Kind::Key && line.section >= 0 && line.name == key &&
            m_lines.at(line.section).name == section)
            found = i;
    }
    return found;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const {
    if (!readable())
        return std::nullopt;
    const int index = lastKeyLine(section.toUtf8(), key.toUtf8());
    if (index < 0)
        return std::nullopt;
    const Line& line = m_lines.at(index);
    QByteArrayView raw(m_bytes.constData() + line.valueStart, line.valueEnd - line.valueStart);
    if (raw.size() >= 2 && raw.startsWith('"') && raw.endsWith('"'))
        return QString::fromUtf8(raw.sliced(1, raw.size() - 2));
    // A value with commas is a list, no single text.
    if (raw.contains(','))
        return std::nullopt;
    return QString::fromUtf8(raw);
}

QByteArray IniText::lineEnding() const {
    const qsizetype newline = m_bytes.indexOf('\n');
    if (newline > 0 && m_bytes.at(newline - 1) == '\r')
        return "\r\n";
    return "\n";
}

QByteArray IniText::withValue(const QString& section, const QString& key,
                              const QString& text) const {
    Q_ASSERT(readable());
    const QByteArray sectionName = section.toUtf8();
    const QByteArray keyName = key.toUtf8();
    const QByteArray value = text.toUtf8();
    QByteArray edited = m_bytes;

    if (const int index = lastKeyLine(sectionName, keyName); index >= 0) {
        const Line& line = m_lines.at(index);
        return edited.replace(line.valueStart, line.valueEnd - line.valueStart, value);
    }

    int header = -1;
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).kind == Kind::Section && m_lines.at(i).name == sectionName)
            header = i;
    const QByteArray ending = lineEnding();
    const QByteArray keyLine = keyName + '=' + value;
    if (header >= 0) {
        int anchor = header;
        for (int i = header + 1; i < m_lines.size() && m_lines.at(i).section == header; ++i)
            if (m_lines.at(i).kind == Kind::Key)
                anchor = i;
        const Line& line = m_lines.at(anchor);
        if (line.next == line.end || m_bytes.at(line.next - 1) != '\n') // the last line, unended
            return edited.insert(line.next, ending + keyLine);
        const QByteArray ownEnding = m_bytes.mid(line.end, line.next - line.end);
        return edited.insert(line.next, keyLine + ownEnding);
    }

    if (!edited.isEmpty() && !edited.endsWith('\n'))
        edited += ending;
    if (!m_lines.isEmpty() && m_lines.last().kind != Kind::Blank)
        edited += ending;
    return edited + '[' + sectionName + ']' + ending + keyLine + ending;
}
