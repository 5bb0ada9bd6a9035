// SPDX-License-Identifier: MIT
#include "IniText.h"

namespace {

// What editors on Windows put at the start of a UTF-8 file.
constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");

// A stray carriage return counts as a blank, as it does to most editors.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isCommentStart(char c) {
    return c == ';' || c == '#';
}

// Sections and keys match in any case, as INI files are read on the systems they come from.
bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniText::Entry::inSection(const QString& name) const {
    return !inNoSection() && sameName(section, name.toUtf8());
}

IniText::IniText(QByteArray bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.startsWith(byteOrderMark))
        m_textStart = byteOrderMark.size();
    parse();
}

void IniText::parse() {
    const qsizetype size = m_bytes.size();
    const char* data = m_bytes.constData();
    int section = -1;
    qsizetype start = 0;
    while (start < size) {
        const qsizetype newline = m_bytes.indexOf('\n', start);
        Line line{Kind::Blank,
                  start,
                  newline < 0 ? size : newline,
                  newline < 0 ? size : newline + 1,
                  start == 0 ? m_textStart : start,
                  0,
                  {},
                  0,
                  0,
                  section};
        if (line.end > line.from && data[line.end - 1] == '\r')
            --line.end;
        line.to = line.end;
        while (line.from < line.to && isBlank(data[line.from]))
            ++line.from;
        while (line.to > line.from && isBlank(data[line.to - 1]))
            --line.to;
        const int number = static_cast<int>(m_lines.size()) + 1;
        if (m_nulLine == 0 && QByteArrayView(data + start, line.next - start).contains('\0'))
            m_nulLine = number;
        classify(line);
        // After a section line that is bad, which section the lines belong to is anyone's guess.
        if (line.kind == Kind::Section || (line.kind == Kind::Bad && data[line.from] == '[')) {
            section = static_cast<int>(m_lines.size());
            line.section = section;
        }
        if (line.kind == Kind::Bad)
            m_badLines.append(number);
        m_lines.append(line);
        start = line.next;
    }
}

void IniText::classify(Line& line) const {
    const char* data = m_bytes.constData();
    const qsizetype from = line.from;
    const qsizetype to = line.to;
    if (from == to) {
        line.kind = Kind::Blank;
        return;
    }
    if (isCommentStart(data[from])) {
        line.kind = Kind::Comment;
        return;
    }
    // A lone CR inside a line shows as a line end in some editors: what follows it would be
    // hidden in this line's value.
    if (QByteArrayView(data + from, to - from).contains('\r')) {
        line.kind = Kind::Bad;
        return;
    }
    if (data[from] == '[') {
        const qsizetype close = QByteArrayView(data, to).indexOf(']', from);
        qsizetype after = close + 1;
        while (close >= 0 && after < to && isBlank(data[after]))
            ++after;
        line.kind = close > from && (after == to || isCommentStart(data[after])) ? Kind::Section
                                                                                 : Kind::Bad;
        if (line.kind == Kind::Section)
            line.name = QByteArray(data + from + 1, close - from - 1).trimmed();
        return;
    }
    const qsizetype equals = QByteArrayView(data, to).indexOf('=', from);
    qsizetype keyEnd = equals;
    while (keyEnd > from && isBlank(data[keyEnd - 1]))
        --keyEnd;
    if (equals < 0 || keyEnd <= from) {
        line.kind = Kind::Bad;
        return;
    }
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

int IniText::firstBadLine() const {
    const int firstBad = m_badLines.isEmpty() ? 0 : m_badLines.first();
    if (m_nulLine != 0 && (firstBad == 0 || m_nulLine < firstBad))
        return m_nulLine;
    return firstBad;
}

QByteArray IniText::lineText(int number) const {
    if (number < 1 || number > m_lines.size())
        return {};
    const Line& line = m_lines.at(number - 1);
    return m_bytes.mid(line.from, line.to - line.from);
}

QString IniText::quotedLine(int number) const {
    constexpr qsizetype longestQuote = 60;
    QString text = QString::fromUtf8(lineText(number));
    for (QChar& c : text)
        if (!c.isPrint() && c != u'\t')
            c = QChar::ReplacementCharacter;
    if (text.size() > longestQuote)
        text = text.left(longestQuote) + u'…';
    return u'"' + text + u'"';
}

bool IniText::inSection(const Line& line, const QByteArray& section) const {
    return line.section >= 0 && m_lines.at(line.section).kind == Kind::Section &&
           sameName(m_lines.at(line.section).name, section);
}

int IniText::lastKeyLine(const QByteArray& section, const QByteArray& key) const {
    int found = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        if (line.kind == Kind::Key && sameName(line.name, key) && inSection(line, section))
            found = i;
    }
    return found;
}

std::optional<QString> IniText::valueOf(const Line& line) const {
    QByteArrayView raw(m_bytes.constData() + line.valueStart, line.valueEnd - line.valueStart);
    if (raw.size() >= 2 && raw.startsWith('"') && raw.endsWith('"'))
        return QString::fromUtf8(raw.sliced(1, raw.size() - 2));
    // A value with commas is a list, no single text.
    if (raw.contains(','))
        return std::nullopt;
    return QString::fromUtf8(raw);
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const {
    if (!readable())
        return std::nullopt;
    const int index = lastKeyLine(section.toUtf8(), key.toUtf8());
    if (index < 0)
        return std::nullopt;
    return valueOf(m_lines.at(index));
}

QList<IniText::Entry> IniText::entries() const {
    QList<Entry> found;
    if (!readable())
        return found;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        if (line.kind != Kind::Key && line.kind != Kind::Bad)
            continue;
        Entry entry;
        entry.number = i + 1;
        entry.bad = line.kind == Kind::Bad;
        if (!entry.bad) {
            entry.key = line.name;
            entry.value = valueOf(line);
        }
        entry.sectionLine = line.section + 1;
        if (line.section >= 0) {
            const Line& sectionLine = m_lines.at(line.section);
            entry.underBadSection = sectionLine.kind == Kind::Bad;
            entry.section = sectionLine.name;
        }
        found.append(entry);
    }
    return found;
}

QByteArray IniText::lineEnding() const {
    const qsizetype newline = m_bytes.indexOf('\n');
    if (newline > 0 && m_bytes.at(newline - 1) == '\r')
        return "\r\n";
    return "\n";
}

QByteArray IniText::withValue(const QString& section, const QString& key,
                              const QString& text) const {
    Q_ASSERT(editable());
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
        if (m_lines.at(i).kind == Kind::Section && sameName(m_lines.at(i).name, sectionName))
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

    // A text of a byte order mark alone counts as empty.
    if (edited.size() > m_textStart && !edited.endsWith('\n'))
        edited += ending;
    if (!m_lines.isEmpty() && m_lines.last().kind != Kind::Blank)
        edited += ending;
    return edited + '[' + sectionName + ']' + ending + keyLine + ending;
}
