// SPDX-License-Identifier: MIT
#pragma once

#include "line/DeviceFiles.h"

#include <QMap>

// /dev and /sys as a test writes them: each link with the path it leads to once every link is
// followed (what `readlink -f` prints), each file with its text. A path that is neither leads
// nowhere, except a folder that holds rows.
class DeviceFileRows final : public DeviceFiles {
public:
    DeviceFileRows& link(const QString& path, const QString& target) {
        m_links.insert(path, target);
        return *this;
    }
    // A device node, or another file that is no link.
    DeviceFileRows& node(const QString& path) { return file(path, {}); }
    DeviceFileRows& file(const QString& path, const QString& text) {
        m_files.insert(path, text);
        return *this;
    }

    QString canonicalPath(const QString& path) const override {
        if (m_links.contains(path))
            return m_links.value(path);
        return m_files.contains(path) || holdsRows(path) ? path : QString();
    }
    bool isLink(const QString& path) const override { return m_links.contains(path); }
    std::optional<QString> text(const QString& path) const override {
        if (!m_files.contains(path))
            return std::nullopt;
        return m_files.value(path);
    }
    QStringList names(const QString& folder) const override {
        QStringList found;
        for (const QString& path : m_links.keys() + m_files.keys())
            if (path.startsWith(folder + u'/')) {
                const QString name = path.mid(folder.size() + 1).section(u'/', 0, 0);
                if (!found.contains(name))
                    found << name;
            }
        found.sort();
        return found;
    }

private:
    bool holdsRows(const QString& folder) const { return !names(folder).isEmpty(); }

    QMap<QString, QString> m_links;
    QMap<QString, QString> m_files;
};
