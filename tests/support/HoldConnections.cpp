// SPDX-License-Identifier: MIT
// Many senders' connections to a panel's socket, held open as command streams hold theirs:
// "hold_connections PATH DEVICE" reads lines on stdin. "answered N" makes N connections, each
// saying hello for DEVICE and waiting up to 5 s for the panel's answer, and prints one line for
// each: "accepted", "declined", "withheld TEXT", "closed" or "silent". "unanswered N" makes N
// that say hello and are not waited for, then prints "made". The connections close at the end
// of stdin.
#include "sending/PanelMessage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

int connectTo(const char* path, const QByteArray& hello) {
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return -errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::write(handle, hello.constData(), hello.size()) != hello.size()) {
        const int error = errno;
        ::close(handle);
        return -error;
    }
    return handle;
}

std::string answerOf(int handle) {
    PanelMessageReader reader;
    while (!reader.faulty()) {
        if (const std::optional<PanelMessage::Message> message = reader.next()) {
            switch (message->kind) {
            case PanelMessage::Kind::Accepted:
                return "accepted";
            case PanelMessage::Kind::Declined:
                return "declined";
            case PanelMessage::Kind::Withheld:
                return "withheld " +
                       PanelMessage::textOf(message->body).value_or(QString()).toStdString();
            default:
                return "other";
            }
        }
        pollfd readable{handle, POLLIN, 0};
        if (::poll(&readable, 1, 5000) != 1)
            return "silent";
        char bytes[4096];
        const ssize_t got =
            ::read(handle, bytes, std::min<size_t>(sizeof bytes, size_t(reader.wanted())));
        if (got <= 0)
            return "closed";
        reader.take(QByteArrayView(bytes, got));
    }
    return "garbled";
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    const std::optional<QByteArray> hello =
        PanelMessage::encode(PanelMessage::Kind::Hello, QByteArray(argv[2]));
    if (!hello)
        return 2;
    std::vector<int> held;
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        char what[16] = {};
        int count = 0;
        if (std::sscanf(line, "%15s %d", what, &count) != 2)
            return 2;
        const bool answered = std::strcmp(what, "answered") == 0;
        for (int i = 0; i < count; ++i) {
            const int handle = connectTo(argv[1], *hello);
            if (handle < 0) {
                if (answered)
                    std::printf("not connected: %s\n", std::strerror(-handle));
                continue;
            }
            held.push_back(handle);
            if (answered)
                std::printf("%s\n", answerOf(handle).c_str());
        }
        if (!answered)
            std::printf("made\n");
        std::fflush(stdout);
    }
    for (const int handle : held)
        ::close(handle);
    return 0;
}
