// SPDX-License-Identifier: MIT
// Listens on a local socket as whoever runs it, as another user's program squatting the panel's
// name would: "listen_on_socket PATH" prints "listening", then every request it is sent.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QLocalServer server;
    // Everyone may connect, as a squatter wants.
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // Bounded: a request is a few bytes.
                const QByteArray request = socket->read(64).toHex(' ');
                std::printf("request %s\n", request.constData());
                std::fflush(stdout);
                // As the panel answers.
                socket->write("raised\n");
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return QCoreApplication::exec();
}
