// SPDX-License-Identifier: MIT
// What another program, maybe of another user, finds when it opens a device or takes its lock:
//   lock_probe open PATH                    "opened", or "error ERRNO"
//   lock_probe take FOLDER PATH PROGRAM     "taken", "held PID PROGRAM", "held" or
//                                           "unavailable ERRNO"
//   lock_probe hold FOLDER PATH PROGRAM     the same, then keeps a lock it took until its
//                                           standard input ends
// Each answer is one line on standard output.
#include "line/DeviceIdentity.h"
#include "line/DeviceLock.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

int lock(const QStringList& arguments, bool hold) {
    const std::optional<DeviceIdentity> device = DeviceIdentity::ofPath(arguments.at(3));
    if (!device) {
        std::printf("no device\n");
        return 1;
    }
    DeviceLock lock(arguments.at(2));
    const DeviceLock::Taking taking = lock.take(*device, arguments.at(4));
    switch (taking.result) {
    case DeviceLock::Result::Taken:
        std::printf("taken\n");
        break;
    case DeviceLock::Result::Held:
        if (taking.holder)
            std::printf("held %lld %s\n", static_cast<long long>(taking.holder->pid),
                        qPrintable(taking.holder->program));
        else
            std::printf("held\n");
        break;
    case DeviceLock::Result::Unavailable:
        std::printf("unavailable %d\n", taking.error);
        break;
    }
    std::fflush(stdout);
    if (hold && lock.held()) {
        char ignored[64];
        while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("open"))
        return openDevice(arguments.at(2));
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("take"))
        return lock(arguments, false);
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("hold"))
        return lock(arguments, true);
    std::fputs("usage: lock_probe open PATH | take|hold FOLDER PATH PROGRAM\n", stderr);
    return 2;
}
