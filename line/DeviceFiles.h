// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The files of /dev and /sys that tell which device a tty is: the seam through which the line
// reads them, which tests fill with rows of their own.
class DeviceFiles {
public:
    virtual ~DeviceFiles() = default;

    // The path with every link followed; empty where it leads nowhere.
    virtual QString canonicalPath(const QString& path) const = 0;
    // Whether the path itself is a symbolic link.
    virtual bool isLink(const QString& path) const = 0;
    // A short file's text (a sysfs attribute) without the blanks and line end around it;
    // nothing where there is no such file.
    virtual std::optional<QString> text(const QString& path) const = 0;
    // The names in a folder, sorted.
    virtual QStringList names(const QString& folder) const = 0;

    // The system's own files.
    static const DeviceFiles& system();
};
