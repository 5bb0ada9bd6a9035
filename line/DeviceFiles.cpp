// SPDX-License-Identifier: MIT
#include "DeviceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A sysfs attribute is one line; the longest USB string descriptor is 126 characters.
constexpr qint64 longestText = 512;

class SystemFiles final : public DeviceFiles {
public:
    QString canonicalPath(const QString& path) const override {
        return QFileInfo(path).canonicalFilePath();
    }
    bool isLink(const QString& path) const override { return QFileInfo(path).isSymLink(); }
    std::optional<QString> text(const QString& path) const override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.read(longestText)).trimmed();
    }
    QStringList names(const QString& folder) const override {
        return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
};

} // namespace

const DeviceFiles& DeviceFiles::system() {
    static const SystemFiles files;
    return files;
}
