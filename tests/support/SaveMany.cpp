// SPDX-License-Identifier: MIT
// Saves one key again and again, as another program beside the panel would: "save_many KEY N"
// stores 1 to N and checks after each save that its own line still holds its value.
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    const QString application = QStringLiteral("731k");
    const QString section = QStringLiteral("Startup");
    for (int i = 1; i <= count; ++i) {
        const QString text = QString::number(i);
        if (const Outcome saved = SettingsStore::write(application, section, key, text);
            saved.failed()) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.description()));
            return 1;
        }
        const QString stored = SettingsStore::read(application, section, key, {});
        if (stored != text) {
            std::fprintf(stderr, "%s lost: %s after saving %s\n", qPrintable(key),
                         qPrintable(stored), qPrintable(text));
            return 1;
        }
    }
    return 0;
}
