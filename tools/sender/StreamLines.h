// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// The lines of vx731k-send's command stream, taken apart into words as they come: a line ends at
// LF (a CR before it goes too), "#" starts a comment, and words stand between blanks and tabs.
// No line is kept beyond longestLine bytes: a longer one is one bad line.
class StreamLines {
public:
    static constexpr qsizetype longestLine = 4096;

    struct Line {
        QStringList words; // empty for a blank line or a comment
        QString error;     // why the line is no line of words
    };

    // Takes more of the stream; the lines it completed.
    QList<Line> take(QByteArrayView bytes);
    // The end of the stream: a last line without its LF.
    QList<Line> finish();

private:
    Line lineOf(QByteArrayView bytes) const;

    QByteArray m_line;
    bool m_tooLong = false;
};
