// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the kernel reports of one settings file through inotify(7), counted from the watch's
// start: each open of the file by its name (every read of it opens it once) and each file renamed
// onto its name (an atomic save). The watch is on the folder, so that a file renamed over the old
// one is seen as well.
class FileEvents {
public:
    explicit FileEvents(const QString& path);
    ~FileEvents();
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    struct Counts {
        int opens = 0;
        int replacements = 0;
    };
    // The events since the last call, or since the start.
    Counts take();

private:
    int m_fd = -1;
    QByteArray m_name;
};
