// SPDX-License-Identifier: MIT
#include "CommandStream.h"

#include "SendOutput.h"
#include "SentCommands.h"
#include "StreamLines.h"
#include "base/EndSignals.h"
#include "ports/StartupSettings.h"
#include "sending/OneCommand.h"
#include "sending/SenderWords.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int failureStatus = 1;
constexpr int usageStatus = 2;

void answer(const QString& text) {
    printOut(text);
    std::fflush(stdout);
}

// An answer is one line: the reason's own line breaks become blanks. Its second word is the
// failure's kind.
void answerError(const QString& kind, QString reason) {
    answer(QStringLiteral("error ") + kind + u' ' + reason.replace(u'\n', u' '));
}

class Stream {
public:
    Stream(CommandOutlet& outlet, const SendRequest& options)
        : m_outlet(outlet), m_options(options) {}

    // False once the outlet is lost and the stream ends.
    bool take(const StreamLines::Line& line) {
        if (!line.error.isEmpty())
            return refuse(line.error);
        if (line.words.isEmpty())
            return true; // a blank line or a comment asks for nothing
        OneCommand command =
            parseOneCommand(line.words, StartupSettings::readChoice, TimeNow::Taken);
        if (command.frames.isEmpty())
            return refuse(command.error);
        const QString name = command.frames.last().command;
        if (const Outcome sent = m_outlet.send(command.frames, 0); sent.failed()) {
            const QString failure = name + QStringLiteral(" was not sent: ") + sent.description();
            const bool outletLost = m_outlet.lost();
            answerError(outletLost ? SenderWords::streamKind(SenderWords::StreamFault::PanelGone)
                                   : SenderWords::streamKind(sent.kind()),
                        failure);
            m_failed = true;
            if (sent.kind() == Outcome::Kind::DeviceLost)
                settleLoss(failure);
            if (outletLost) {
                printError(withWhatLeft(failure + QStringLiteral(". The lines after it were not "
                                                                 "read.")));
                return false;
            }
            return true;
        }
        if (command.frames.last().atNextSecond)
            printError(timeNowLine(command.frames.last()));
        if (m_options.verbose)
            printError(sentLine(command.frames, command.frames.size() - 1));
        answer(QStringLiteral("ok ") + name);
        qint64 bytes = 0;
        for (const PlannedFrame& planned : std::as_const(command.frames))
            bytes += frameOf(planned).size();
        m_sent.add({name, bytes, {}});
        return true;
    }

    int status() const { return m_unparsed ? usageStatus : m_failed ? failureStatus : 0; }
    // The end: its failure, or else that of the loss that took commands answered ok, with
    // those commands.
    void end(const Outcome& finished) {
        if (finished.failed() && m_outlet.lost() && m_notLeft.isEmpty()) {
            m_failed = true;
            printError(withWhatLeft(finished.description()));
            return;
        }
        if (finished.failed()) {
            m_notLeft += m_sent.notLeft(m_outlet.bytesNotLeft());
            m_failed = true;
        }
        const QString failure = finished.failed() ? finished.description() : m_lossFailure;
        if (!finished.failed() && m_notLeft.isEmpty())
            return;
        printError(m_notLeft.isEmpty()
                       ? failure
                       : withNotSent(failure, m_notLeft.first().name, m_notLeft.size()));
    }

private:
    // The outlet is lost: the commands answered ok that it told had left, and the others, which
    // are not known to have left.
    QString withWhatLeft(const QString& failure) const {
        const qint64 notLeft = m_outlet.bytesNotLeft();
        const QList<SentCommands::Command> notKnown = m_sent.notLeft(notLeft);
        if (notKnown.isEmpty())
            return failure;
        QStringList toldLeft;
        for (const SentCommands::Command& command : m_sent.left(notLeft))
            toldLeft << command.name;
        return withNotKnownLeft(failure, toldLeft, notKnown.first().name, notKnown.size());
    }

    // A line lost under the sender's own open: the commands answered ok whose bytes went with
    // it are known now, before an open of the device again counts afresh.
    void settleLoss(const QString& failure) {
        const QList<SentCommands::Command> notLeft = m_sent.notLeft(m_outlet.bytesNotLeft());
        if (!notLeft.isEmpty() && m_lossFailure.isEmpty())
            m_lossFailure = failure;
        m_notLeft += notLeft;
        m_sent = {};
    }

    bool refuse(const QString& reason) {
        answerError(SenderWords::streamKind(SenderWords::StreamFault::Syntax), reason);
        m_unparsed = true;
        return true;
    }

    CommandOutlet& m_outlet;
    const SendRequest& m_options;
    // The commands answered ok since the latest loss, and those a loss took.
    SentCommands m_sent;
    QList<SentCommands::Command> m_notLeft;
    QString m_lossFailure;
    bool m_failed = false;
    bool m_unparsed = false;
};

// Waits until standard input has bytes or its end. A signal that ends the sender, come before
// the wait or during it, is taken here: its handler runs on the events, which a read blocked on
// input that may never come would not reach.
void waitForInput() {
    pollfd waited[] = {{STDIN_FILENO, POLLIN, 0}, {EndSignals::descriptor(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(waited, std::size(waited), -1);
        if (ready < 0 && errno != EINTR)
            return; // the read tells what is wrong
        if (ready < 0 || waited[1].revents != 0)
            QCoreApplication::processEvents();
        if (ready > 0 && waited[0].revents != 0)
            return;
    }
}

} // namespace

int runCommandStream(CommandOutlet& outlet, const SendRequest& options) {
    Stream stream(outlet, options);
    StreamLines lines;
    char buffer[4096];
    for (;;) {
        waitForInput();
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            // A signal's notifier runs before the next read.
            QCoreApplication::processEvents();
            continue;
        }
        const QList<StreamLines::Line> taken =
            count > 0 ? lines.take(QByteArrayView(buffer, count)) : lines.finish();
        for (const StreamLines::Line& line : taken)
            if (!stream.take(line))
                return failureStatus;
        if (count <= 0)
            break;
    }
    stream.end(outlet.finish());
    return stream.status();
}
