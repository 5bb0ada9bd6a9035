// SPDX-License-Identifier: MIT
#pragma once

#include "ByteLedger.h"
#include "FrameQueue.h"
#include "base/Outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class LineTransport;

// The serial control: one port at a time, fixed at 19200 baud, 8 data bits, no parity, 1 stop bit
// and no flow control, with raw bytes in both directions. The port is a serial device or a
// network port of a device server; its users cannot tell which.
//
// Nothing here waits. The line is closed, opening, open or closing; an open and a close end with
// opened() and closed(). What is written now goes to the port at once, ahead of the queue; the
// queue's frames go only as fast as the wire takes them, so the port holds little more than the
// frame on the wire, and the control always knows which frames have left and whose they are.
class SerialControl : public QObject {
    Q_OBJECT

public:
    enum class State { Closed, Opening, Open, Closing };
    using Owner = FrameQueue::Owner;
    // In drain(): every owner's frames and everything written now.
    static constexpr Owner everyone = ByteLedger::everyone;
    using Done = std::function<void(const Outcome& outcome)>;

    // Makes the transport for each open; LineTransport::forDevice unless a test stands in for the
    // system.
    using TransportFor = std::function<LineTransport*(const QString& device, const QString& opener,
                                                      QObject* parent)>;

    explicit SerialControl(QObject* parent = nullptr);
    explicit SerialControl(TransportFor transportFor, QObject* parent = nullptr);
    ~SerialControl() override;

    State state() const { return m_state; }
    bool isOpen() const;
    // Starts to open a device path or a network address (tcp://, rfc2217://); opened() tells
    // how it went, before open() returns where the device answers at once. A failure's
    // description is its cause; Refused: the line opened but could not be set up, and stays
    // open unless the device went with it.
    void open(const QString& device);
    // Starts to close the open port: frames still queued are given up and their owners told,
    // and the port closes once what it holds has left; closed() tells how it went.
    void close();
    // The device that the latest open reached or tried.
    const QString& device() const { return m_device; }
    // Whether the open line reaches the device a name means (a path, a link, a resolved network
    // address), as it was opened: a link re-pointed since does not change it.
    bool reaches(const QString& device) const;
    // The program a serial device's lock names as its holder, from the next open on; the
    // application's name until set.
    void setOpener(const QString& program) { m_opener = program; }
    // Whether the line, once lost, is the same line when its device comes back: a device
    // server's port may belong to another client by then.
    bool staysOursWhenLost() const;
    // Where the open port's device lies as it was opened (LineTransport::openedPath).
    QString openedPath() const;

    qint16 inputLength() const { return m_inputLength; }
    Outcome setInputLength(qint16 length);

    // Everything received so far (at most inputLength bytes when that is not 0); what it returns
    // leaves the receive buffer. DeviceLost: the line went with the read (the system's reason),
    // with the bytes not known to have left.
    Outcome read(QByteArray& received);

    // Hands the bytes to the port in one write now, ahead of every frame queued, behind only
    // what the port already holds; the operator's presses go this way. DeviceLost: the line had
    // gone or went with the write, with the bytes lost.
    Outcome write(const QByteArray& bytes);

    // Queues one command's frames for owner, to go whole, after the owner's earlier ones, once
    // the wire has taken what is ahead of them. done tells when they were handed to the port,
    // or why they never will be. Fails at once while the port is not open.
    Outcome enqueue(Owner owner, const QList<QByteArray>& frames, Done done);
    // Queues a frame that names a second, for the second at which its last byte can reach the
    // unit once the owner's frames ahead of it have gone; frameFor builds it for that second.
    // Nothing when the port is not open.
    std::optional<QDateTime>
    enqueueAtSecond(Owner owner, const std::function<QByteArray(const QDateTime&)>& frameFor,
                    Done done);
    // Tells done once everything the owner queued (for everyone: everything written) has left
    // the wire and, over a network, been acknowledged by the server's system. Unsent when the
    // line took no bytes for 2 seconds: the owner's frames that had not yet gone left the queue
    // (unsent), and those the port held, unacknowledged ones among them, may still go (held).
    // DeviceLost or NotOpen when the line is lost or closed meanwhile.
    void drain(Owner owner, Done done);
    // Tells done once every frame the owner queued has been handed to the port, or fails as
    // drain() does when the line takes no bytes for 2 seconds meanwhile.
    void whenHanded(Owner owner, Done done);
    // Gives the open line up, as lost, when its device has gone and nothing told it yet; a
    // device that hung up is looked at only a few times a second otherwise.
    void lookForLoss();
    // Takes the owner's frames that have not yet gone out of the queue; their owner is told.
    void dropOwner(Owner owner);

    // Bytes queued or written but not yet taken by the system; once the line is lost, those
    // lost with it.
    qint64 bytesQueued() const;
    // Of the owner's bytes, those queued or handed that are not yet known to have left the wire:
    // at most as many as there are, with other owners' bytes handed in between counted too.
    qint64 bytesNotLeft(Owner owner) const;

signals:
    void opened(const Outcome& outcome);
    void closed(const Outcome& outcome);
    // The open port has gone: its device vanished or its connection dropped. The port is closed
    // by then; the access that found it tells it, or lostUntold.
    void lost();
    // The port went between accesses: its loss, with the bytes that went with it (those written
    // and those queued), for whoever tells it.
    void lostUntold(const Outcome& loss);

private:
    struct Drain {
        Owner owner;
        Done done;
        bool toPort = false; // done once the frames are in the port, not off the wire
    };
    // Who tells a loss: the access that found it, in its outcome, or lostUntold.
    enum class ToldBy { Access, LostUntold };

    void onTransportOpened(const Outcome& outcome);
    // The transport for the device, in place of the one before.
    void useTransportFor(const QString& device);
    // The one way the line is lost, for the reason: the bytes not known to have left counted
    // once (the ledger's, from the bytes the transport held), the port closed, the queue's and
    // the drains' owners told, with the bytes of theirs that were queued, and the loss told
    // once, as toldBy says (a close that was under way tells it in closed()). Those bytes.
    qint64 loseLine(const QString& reason, qint64 held, ToldBy toldBy);
    // The queue's and the drains' owners told of the loss, with the bytes of theirs that were
    // queued besides those lost.
    void tellOwnersLost(const QString& reason, qint64 lostBytes);
    // The loss for the reason, with so many bytes not sent.
    static Outcome lossOf(const QString& reason, qint64 unsent);
    // The port closed and the state closed, with nothing more to look at.
    void closePort();
    // The failure of an access: Refused while the line goes on, else its loss.
    Outcome accessFailure(const QString& reason);
    // The line was there now: the system took bytes, or a look found it.
    void seenThere();
    // Once the wire's time for the bytes handed is up, whether the line is still there: what
    // left by then is known to have gone.
    void lookWhenWireFree();
    void lookWhetherThere();

    qint64 nowUs() const;
    // How long the wire stays busy with the bytes handed so far.
    qint64 busyUs() const;
    // The same, given the bytes in the port just looked at.
    qint64 busyUs(qint64 inPort) const;
    // Bytes written that wait in the transport or, where the system tells, its output queue.
    qint64 bytesInPort() const;
    // Bytes handed to the transport that have left the system and, where the far end
    // acknowledges, reached its system.
    qint64 bytesLeft() const;
    // Bytes handed to the transport that have not: the pace counts only some of them.
    qint64 bytesHeld() const;
    // Records bytes the transport took, for owner.
    void handed(Owner owner, qint64 bytes);
    void feed();
    // Writes the batch's frames; inPort: the bytes in the port just looked at, before the first.
    void handBatch(FrameQueue::Batch batch, qint64 inPort);
    void look();
    void lookLater();
    bool drained(const Drain& drain) const;
    // The line took no bytes for the stall time while it held some.
    bool stalled();
    void failDrains(const Outcome& outcome, bool dropFrames);
    void finishClose();
    static void tellDropped(QList<FrameQueue::Batch> batches, const Outcome& why);

    TransportFor m_transportFor;
    // Never null; replaced only by an open, and deleted later.
    LineTransport* m_transport = nullptr;
    State m_state = State::Closed;
    QString m_device;
    QString m_opener;
    qint16 m_inputLength = 0;

    FrameQueue m_queue;
    QList<Drain> m_drains;
    QElapsedTimer m_clock;
    ByteLedger m_ledger;
    qint64 m_leftAtLastLook = 0;
    qint64 m_progressAtUs = 0;
    qint64 m_lostBytes = 0;
    qint64 m_closeStartedUs = 0;
    QTimer m_feedTimer;
    QTimer m_lookTimer;
    QTimer m_thereTimer;
    bool m_feeding = false;
    bool m_feedAgain = false;
};
