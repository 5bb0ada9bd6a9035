// SPDX-License-Identifier: MIT
// Settings files as a person or a broken disk may leave them: the reader never reads past its
// input, a bad line never hides a good one, a byte order mark and the case of names change no
// value, a text with a bad line is never edited, and an edit changes its own value and no other.
#include "settings/IniText.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QStringList sections{QStringLiteral("Startup"), QStringLiteral("Ports"), QStringLiteral("")};
const QStringList keys{QStringLiteral("Zelcomm"), QStringLiteral("Hpos"), QStringLiteral("a"),
                       QStringLiteral("Com1")};

void require(bool holds) {
    if (!holds)
        std::abort();
}

bool sameValues(const IniText& one, const IniText& other) {
    for (const QString& section : sections)
        for (const QString& key : keys)
            if (one.value(section, key) != other.value(section, key))
                return false;
    return true;
}

// The text with each bad line made harmless: a comment, or a section no key is looked up in
// where the bad line starts a section.
QByteArray withoutBadLines(const IniText& ini) {
    QList<QByteArray> lines = ini.bytes().split('\n');
    for (const int number : ini.badLines())
        lines[number - 1] = ini.lineText(number).startsWith('[') ? "[\x01]" : ";";
    return lines.join('\n');
}

// Only the bytes of one line change: what the edit took out of the text holds no line end, and
// where the key had a value, what it put in holds none either.
void requireOneLineChanged(const QByteArray& before, const QByteArray& after, bool replaced) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    require(!before.sliced(prefix, before.size() - prefix - suffix).contains('\n'));
    if (replaced)
        require(!after.sliced(prefix, after.size() - prefix - suffix).contains('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniText ini(bytes);
    if (!ini.readable()) {
        require(ini.entries().isEmpty() && ini.firstBadLine() > 0);
        for (const QString& key : keys)
            require(!ini.value(QStringLiteral("Startup"), key));
        return 0;
    }
    require(ini.editable() == ini.badLines().isEmpty());
    require(ini.firstBadLine() == (ini.editable() ? 0 : ini.badLines().first()));

    const IniText cleaned(withoutBadLines(ini));
    require(cleaned.editable() && sameValues(ini, cleaned));
    require(ini.value(QStringLiteral("STARTUP"), QStringLiteral("zelcomm")) ==
            ini.value(QStringLiteral("Startup"), QStringLiteral("Zelcomm")));

    const QByteArray byteOrderMark("\xEF\xBB\xBF");
    if (!bytes.startsWith(byteOrderMark)) {
        const IniText marked(byteOrderMark + bytes);
        require(marked.badLines() == ini.badLines() && sameValues(ini, marked));
    }

    if (!ini.editable())
        return 0;
    const QString section = QStringLiteral("Startup");
    const QString& key = keys.at(size % keys.size());
    const QString text = QString::number(size % 200);
    const QByteArray editedBytes = ini.withValue(section, key, text);
    const IniText edited(editedBytes);
    require(edited.editable() && edited.value(section, key) == text);
    require(editedBytes.startsWith(byteOrderMark) == bytes.startsWith(byteOrderMark));
    requireOneLineChanged(bytes, editedBytes, ini.value(section, key).has_value());
    for (const QString& other : keys)
        if (other != key)
            require(edited.value(section, other) == ini.value(section, other) &&
                    edited.value(QStringLiteral("Ports"), other) ==
                        ini.value(QStringLiteral("Ports"), other));
    return 0;
}
