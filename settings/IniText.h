// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The text of an INI file, read and edited line by line, so that an edit changes the bytes of
// one line and nothing else: comments, blank lines, order, spacing, line ends, unknown sections
// and keys, a byte order mark and bytes that are not UTF-8 all stay as they are.
//
// A line is a section ("[Name]"), a "key=value", a comment (";" or "#" first) or blank. Any other
// line is bad: it is skipped, and the lines after a bad one that starts with "[" belong to no
// section until the next section line. Section names and keys match in any case. A text with a
// bad line is never edited; a text with a NUL byte anywhere is not read at all.
class IniText {
public:
    explicit IniText(QByteArray bytes);

    // False when the text has a NUL byte: then no line of it counts.
    bool readable() const { return m_nulLine == 0; }
    // Readable and without a bad line: only such a text is edited.
    bool editable() const { return readable() && m_badLines.isEmpty(); }
    // The number, from 1, of the first line that keeps the text from being edited (a bad line or
    // one with a NUL byte); 0 when editable.
    int firstBadLine() const;
    // The number of the first line with a NUL byte; 0 when there is none.
    int nulLine() const { return m_nulLine; }
    // The numbers of the bad lines, in order.
    const QList<int>& badLines() const { return m_badLines; }
    // Line n (from 1) without its line end and the blanks around it; empty past the last line.
    QByteArray lineText(int number) const;
    // The same for a message: in double quotes, cut short where it is long, control characters
    // shown as replacement characters.
    QString quotedLine(int number) const;

    // The value of the key's last line in the section (sections of the same name count as one);
    // nothing when the key is missing or its value is a list ("1,2"). Blanks around the value,
    // a ";" comment after it and double quotes around it are not part of it.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // A key=value or bad line as it stands, for readers that judge each line of a section.
    struct Entry {
        int number = 0;
        bool bad = false;
        QByteArray key; // of a key=value line
        std::optional<QString> value;
        // The section line it stands under: 0 before any; a bad one leaves it in no section.
        int sectionLine = 0;
        bool underBadSection = false;
        QByteArray section; // the name of that section line, when it is a good one

        bool inNoSection() const { return sectionLine == 0 || underBadSection; }
        bool inSection(const QString& name) const;
    };
    // Every key=value and bad line, in order; none when the text is not readable.
    QList<Entry> entries() const;

    // The bytes with the key's value replaced in its last line; a missing key is added after
    // the last key of the section, a missing section at the end. Only for editable texts.
    QByteArray withValue(const QString& section, const QString& key, const QString& text) const;

    const QByteArray& bytes() const { return m_bytes; }

private:
    enum class Kind { Blank, Comment, Section, Key, Bad };
    struct Line {
        Kind kind;
        qsizetype start;      // first byte of the line
        qsizetype end;        // first byte of its line end, or of the next line when it has none
        qsizetype next;       // first byte of the next line
        qsizetype from;       // first byte after the blanks (and the byte order mark) before it
        qsizetype to;         // first byte of the blanks after it
        QByteArray name;      // the section's name, or the key
        qsizetype valueStart; // the value's bytes, quotes included
        qsizetype valueEnd;
        int section; // index of the section line (or bad "[" line) it belongs to, -1 before any
    };

    void parse();
    void classify(Line& line) const;
    bool inSection(const Line& line, const QByteArray& section) const;
    int lastKeyLine(const QByteArray& section, const QByteArray& key) const;
    std::optional<QString> valueOf(const Line& line) const;
    QByteArray lineEnding() const;

    QByteArray m_bytes;
    qsizetype m_textStart = 0; // past the byte order mark
    QList<Line> m_lines;
    QList<int> m_badLines;
    int m_nulLine = 0;
};
