// SPDX-License-Identifier: MIT
// What another program, maybe of another user, finds when it opens a device or holds a file:
//   lock_probe open PATH        "opened", or "error ERRNO": a bare open(2)
//   lock_probe line DEVICE      "opened", or "failed: " and the words of the failure on one line:
//                               the line's own open of a serial device or a device server's port
//   lock_probe hold DEVICE      the same, then keeps the line open until standard input ends
//   lock_probe squat FILE TEXT  makes FILE with TEXT ("\n" for a line end), holds an flock(2) on
//                               it and says "held", until standard input ends
// Each answer is one line on standard output.
#include "line/LineTransport.h"
#include "ports/OpenFailureWords.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int openDevice(const QString& path) {
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (handle < 0) {
        std::printf("error %d\n", errno);
        return 0;
    }
    std::printf("opened\n");
    ::close(handle);
    return 0;
}

// Ends the event loop once standard input ends.
void quitAtEndOfInput(QCoreApplication& app) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [&app, input] {
        char ignored[64];
        if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) {
            input->setEnabled(false);
            app.quit();
        }
    });
}

int openLine(QCoreApplication& app, const QString& device, bool hold) {
    LineTransport* line = LineTransport::forDevice(device, QStringLiteral("lock_probe"), &app);
    QObject::connect(line, &LineTransport::opened, &app,
                     [&app, device, hold](const Outcome& opened) {
                         if (opened.failed()) {
                             QString words = explainOpenFailure(opened.kind(), opened.description(),
                                                                device, {}, holderOf(opened));
                             std::printf("failed: %s\n",
                                         qPrintable(words.replace(u'\n', QStringLiteral(" | "))));
                         } else {
                             std::printf("opened\n");
                         }
                         std::fflush(stdout);
                         if (hold && !opened.failed())
                             quitAtEndOfInput(app);
                         else
                             QCoreApplication::exit(0);
                     });
    // Once the event loop runs, which a device server's open needs and which exit() ends.
    QTimer::singleShot(0, line, [line, device] { line->open(device); });
    return app.exec();
}

int squat(QCoreApplication& app, const QString& path, QString text) {
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    const int handle =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const QByteArray bytes = text.toUtf8();
    if (handle < 0 || ::ftruncate(handle, 0) != 0 ||
        ::write(handle, bytes.constData(), bytes.size()) != bytes.size() ||
        ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        std::printf("error %d\n", errno);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    quitAtEndOfInput(app);
    return app.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("open"))
        return openDevice(arguments.at(2));
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("line"))
        return openLine(app, arguments.at(2), false);
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("hold"))
        return openLine(app, arguments.at(2), true);
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("squat"))
        return squat(app, arguments.at(2), arguments.at(3));
    std::fputs("usage: lock_probe open PATH | line DEVICE | hold DEVICE | squat FILE TEXT\n",
               stderr);
    return 2;
}
