// SPDX-License-Identifier: MIT
// Shows the panel (with its load sequence and its port), a bare Qt window of the same size, or
// that bare window with one line of text; prints "painted" once the first paint is done, and ends.
#include "panel/P731k.h"

#include <QApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Once this paint has been handled.
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[]) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    const bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    FirstPaint firstPaint;
    if (bare || text) {
        QWidget window;
        window.setFixedSize(632, 416);
        // Text loads the system's font database, which every window that shows a caption pays.
        if (text)
            new QLabel(QStringLiteral("VX-731K Control Panel"), &window);
        window.installEventFilter(&firstPaint);
        window.show();
        return QApplication::exec();
    }
    P731k window;
    window.installEventFilter(&firstPaint);
    QObject::connect(&window, &P731k::loaded, &window, &P731k::showCentred);
    window.restoreSettings();
    return QApplication::exec();
}
