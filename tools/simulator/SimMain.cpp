// SPDX-License-Identifier: MIT
// vx731k-sim: listens where the panel sends and prints each frame as it arrives, with the unit's
// state on request (a key, or SIGUSR1) and at the end.
#include "FixedName.h"
#include "FrameFields.h"
#include "LineEnd.h"
#include "NetworkEnd.h"
#include "UnitState.h"
#include "base/EndSignals.h"
#include "base/Utf8CharacterType.h"
#include "protocol/CommandWords.h"
#include "protocol/FrameDecoder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Wall-clock time, so that a script can compare arrival with the time a frame carries.
double epochSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

class Monitor {
public:
    explicit Monitor(bool json) : m_json(json) { m_clock.start(); }

    void take(const QByteArray& bytes) {
        for (const DecodedItem& item : m_decoder.feed(bytes))
            print(item);
    }

    void finish() {
        for (const DecodedItem& item : m_decoder.finish())
            print(item);
        printState();
    }

    void printState() {
        if (m_json)
            printLine(QString::fromUtf8(QJsonDocument(QJsonObject{{"state", m_state.toJson()}})
                                            .toJson(QJsonDocument::Compact)));
        else
            printLine(m_state.toText());
    }

private:
    void print(const DecodedItem& item) {
        const double seconds = m_clock.nsecsElapsed() / 1e9;
        if (item.kind == DecodedItem::Kind::Invalid) {
            if (m_json)
                printLine(QString::fromUtf8(
                    QJsonDocument(QJsonObject{{"t", seconds}, {"invalid", spacedHex(item.bytes)}})
                        .toJson(QJsonDocument::Compact)));
            else
                printLine(QStringLiteral("%1  invalid bytes  %2")
                              .arg(seconds, 9, 'f', 3)
                              .arg(spacedHex(item.bytes)));
            return;
        }
        m_state.apply(item);
        const QString words = frameMeaning(item.command->code, item.payload);
        if (m_json) {
            const QJsonObject line{{"t", seconds},
                                   {"epoch", epochSeconds()},
                                   {"command", QLatin1String(item.command->name)},
                                   {"code", static_cast<int>(item.command->code)},
                                   {"words", words},
                                   {"fields", frameFields(item)},
                                   {"payload", spacedHex(item.payload)},
                                   {"frame", spacedHex(item.bytes)}};
            printLine(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        } else {
            printLine(QStringLiteral("%1  ").arg(seconds, 9, 'f', 3) + lineOf(item, words));
        }
    }

    // A display set-up shows the readout numbers beside the raw values.
    static QString lineOf(const DecodedItem& item, const QString& words) {
        const QString readouts = displayReadouts(item);
        if (readouts.isEmpty())
            return frameLine(item.command->code, item.payload, item.bytes);
        return QStringLiteral("%1 %2, readouts %3  [%4]")
            .arg(QLatin1String(item.command->name), words, readouts, spacedHex(item.bytes));
    }

    bool m_json;
    QElapsedTimer m_clock;
    FrameDecoder m_decoder;
    UnitState m_state;
};

// Single keys reach the simulator without Enter while it runs in a terminal.
class KeyMode {
public:
    KeyMode() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios keys = m_saved;
        keys.c_lflag &= ~(ICANON | ECHO);
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    }
    ~KeyMode() {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

int main(int argc, char* argv[]) {
    useUtf8CharacterType();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vx731k-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VX731K_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stands in for a VX-731K unit: prints the device path for the panel's "
                       "port, then every frame the panel sends. A key press or SIGUSR1 prints "
                       "the unit's state; Ctrl+C or SIGTERM ends it."));
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object a line, for scripts."));
    parser.addOption(json);
    const QCommandLineOption link(
        QStringLiteral("link"),
        QStringLiteral("Keeps a symbolic link to the pseudo-terminal at PATH while it runs, so "
                       "that a [Ports] line can name PATH, with PATH.lock beside it. A link "
                       "that another running simulator keeps is refused (exit status 2)."),
        QStringLiteral("PATH"));
    parser.addOption(link);
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Also serves the unit as a raw TCP device server at [HOST:]PORT "
                       "(127.0.0.1 when no host is given), for tcp:// ports."),
        QStringLiteral("[HOST:]PORT"));
    parser.addOption(listen);
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("A serial device to listen on instead of a new "
                                                "pseudo-terminal."),
                                 QStringLiteral("[device]"));
    parser.process(app);

    LineEnd line;
    const QStringList devices = parser.positionalArguments();
    const QString error =
        devices.isEmpty() ? line.openPseudoTerminal() : line.openDevice(devices.first());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vx731k-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::optional<FixedName> fixedName;
    if (parser.isSet(link)) {
        fixedName.emplace(parser.value(link), line.panelPath());
        if (!fixedName->error().isEmpty()) {
            std::fprintf(stderr, "vx731k-sim: %s\n", fixedName->error().toLocal8Bit().constData());
            return fixedName->keptByAnother() ? 2 : 1;
        }
    }
    const bool asJson = parser.isSet(json);
    printLine(asJson ? QString::fromUtf8(QJsonDocument(QJsonObject{{"device", line.panelPath()}})
                                             .toJson(QJsonDocument::Compact))
                     : line.panelPath());

    Monitor monitor(asJson);
    KeyMode keys;

    QSocketNotifier lineReadable(line.descriptor(), QSocketNotifier::Read);
    QObject::connect(&lineReadable, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(line.descriptor(), buffer, sizeof buffer);
        if (n > 0)
            monitor.take(QByteArray(buffer, n));
    });

    NetworkEnd network([&monitor](const QByteArray& bytes) { monitor.take(bytes); });
    if (parser.isSet(listen)) {
        if (const QString problem = network.listen(parser.value(listen)); !problem.isEmpty()) {
            std::fprintf(stderr, "vx731k-sim: %s\n", problem.toLocal8Bit().constData());
            return 1;
        }
        std::fprintf(stderr, "vx731k-sim: serving tcp://%s\n",
                     network.address().toLocal8Bit().constData());
    }

    const EndSignals ends(
        [&monitor](int number) {
            if (number == SIGUSR1)
                monitor.printState();
            else
                QCoreApplication::quit();
        },
        {SIGUSR1});

    QSocketNotifier keyPressed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&keyPressed, &QSocketNotifier::activated, [&] {
        char key = 0;
        if (::read(STDIN_FILENO, &key, 1) == 1)
            monitor.printState();
        else
            keyPressed.setEnabled(false); // standard input ended
    });

    const int status = QCoreApplication::exec();
    monitor.finish();
    return status;
}
