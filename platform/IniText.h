// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The text of an INI file, read and edited line by line, so that an edit changes the bytes of
// one line and nothing else: comments, blank lines, order, spacing, line ends, unknown sections
// and keys, and bytes that are not UTF-8 all stay as they are.
//
// A line is a section ("[Name]"), a "key=value", a comment (";" or "#" first) or blank. Any other
// line, or a NUL byte anywhere, makes the text unreadable; such a text is never edited.
class IniText {
public:
    explicit IniText(QByteArray bytes);

    bool readable() const { return m_firstBadLine == 0; }
    // The number, from 1, of the first line that makes the text unreadable; 0 when readable.
    int firstBadLine() const { return m_firstBadLine; }

    // The value of the key's last line in the section (sections of the same name count as one);
    // nothing when the key is missing or its value is a list ("1,2"). Blanks around the value,
    // a ";" comment after it and double quotes around it are not part of it.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // The bytes with the key's value replaced in its last line; a missing key is added after
    // the last key of the section, a missing section at the end. Only for readable texts.
    QByteArray withValue(const QString& section, const QString& key, const QString& text) const;

    const QByteArray& bytes() const { return m_bytes; }

private:
    enum class Kind { Blank, Comment, Section, Key };
    struct Line {
        Kind kind;
        qsizetype start;      // first byte of the line
        qsizetype end;        // first byte of its line end, or of the next line when it has none
        qsizetype next;       // first byte of the next line
        QByteArray name;      // the section's name, or the key
        qsizetype valueStart; // the value's bytes, quotes included
        qsizetype valueEnd;
        int section; // index of the section line it belongs to, -1 before any
    };

    void parse();
    int lastKeyLine(const QByteArray& section, const QByteArray& key) const;
    QByteArray lineEnding() const;

    QByteArray m_bytes;
    QList<Line> m_lines;
    int m_firstBadLine = 0;
};
