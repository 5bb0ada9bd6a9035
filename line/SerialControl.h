// SPDX-License-Identifier: MIT
#pragma once

#include "FrameQueue.h"
#include "PortTarget.h"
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
    static constexpr Owner everyone = 0;
    using Done = std::function<void(const Outcome& outcome)>;

    explicit SerialControl(QObject* parent = nullptr);
    ~SerialControl() override;

    qint16 portNumber() const { return m_portNumber; }
    // The port the next opens reach, named by its number ("Com2 (/dev/ttyUSB0)"), with its
    // device as the caller found it. Open ports stay as they are.
    Outcome setPort(qint16 portNumber, PortTarget target);
    // A device that the next opens reach in place of the port, named by its path alone; empty
    // to reach the port again.
    Outcome setDevice(const QString& devicePath);
    // Where the operator chooses a port, as advice names it: the caption of that choice, quoted.
    void setChoiceCaption(const QString& caption) { m_choiceCaption = caption; }

    State state() const { return m_state; }
    bool isOpen() const;
    // Starts to open the port; opened() tells how it went, before open() returns where the
    // device answers at once.
    void open();
    // Starts to close the open port: frames still queued are given up and their owners told,
    // and the port closes once what it holds has left; closed() tells how it went.
    void close();

    qint16 inputLength() const { return m_inputLength; }
    Outcome setInputLength(qint16 length);

    // Everything received so far (at most inputLength bytes when that is not 0); what it returns
    // leaves the receive buffer.
    Outcome read(QByteArray& received);

    // Hands the bytes to the port in one write now, ahead of every frame queued, behind only
    // what the port already holds; the operator's presses go this way.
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
    // the wire. It fails when the line stops taking bytes for 2 seconds, with the owner's frames
    // that had not yet gone taken out of the queue, or when the line is lost or closed.
    void drain(Owner owner, Done done);
    // Takes the owner's frames that have not yet gone out of the queue; their owner is told.
    void dropOwner(Owner owner);

    // Bytes queued or written but not yet taken by the system; once the line is lost, those
    // lost with it.
    qint64 bytesQueued() const;

    // The device that the latest open reached or tried.
    QString devicePath() const { return m_device; }
    // "Com1 (/dev/ttyS0)", or the device alone when it was given directly.
    QString portLabel() const;

    // Whoever uses the control opens a lost serial device again by itself, and failures say so.
    void setRecoversLostDevices(bool recovers) { m_recovers = recovers; }

    // Why the latest open failed, in a few words ("there is no such device"); empty after an
    // open that did not fail.
    const QString& notOpenCause() const { return m_notOpenCause; }

signals:
    void opened(const Outcome& outcome);
    void closed(const Outcome& outcome);
    // The open port has gone: its device vanished or its connection dropped. The port is closed
    // by then; the failure itself is told as always.
    void lost();
    // A failure the port reports between accesses while written bytes were still queued.
    void failed(const QString& description);

private:
    struct Drain {
        Owner owner;
        Done done;
    };
    // Where an owner's bytes end: so many bytes handed in all, and the wire free of them then.
    struct End {
        qint64 handed = 0;
        qint64 wireFreeAtUs = 0;
    };

    Outcome openTarget();
    void onTransportOpened(const Outcome& outcome);
    Outcome openOutcome(const Outcome& opened);
    // The transport for the device, in place of the one before.
    void useTransportFor(const QString& device);
    void giveUp(const QString& reason, qint64 unsent);
    // The line gone: the queue's and the drains' owners are told why, with the bytes of theirs
    // that were queued; the state is closed.
    void endLine(const std::function<Outcome(qint64 ownersQueued)>& why);
    // The port lost, with the bytes that went with it.
    QString lossDescription(const QString& reason, qint64 unsent) const;
    // What the operator does about a port that went: choose it again, or wait.
    QString lossAdvice() const;
    QString describe(const QString& what) const;
    // The failure of an access, and the port given up when its device went with it.
    Outcome accessFailure(QString description);
    // What to do before the port can open, once it did not.
    QString retryAdvice() const;
    Outcome openFailed(Outcome::Kind kind, const QString& text, const QString& cause,
                       const QString& beforeRetry);

    qint64 nowUs() const;
    // How long the wire stays busy with the bytes handed so far.
    qint64 busyUs() const;
    // Bytes handed to the transport that have left the system.
    qint64 bytesLeft() const;
    // Records bytes given to the transport, for owner.
    void handed(Owner owner, qint64 bytes);
    void feed();
    void handBatch(FrameQueue::Batch batch);
    void look();
    void lookLater();
    bool drained(Owner owner) const;
    // The line took no bytes for the stall time while it held some.
    bool stalled();
    void failDrains(const Outcome& outcome, bool dropFrames);
    void finishClose();
    // "N bytes queued for DEVICE were not sent: the device did not take them" and the ending.
    QString unsentText(qint64 unsent, const QString& ending) const;
    static void tellDropped(QList<FrameQueue::Batch> batches, const Outcome& why);

    // Never null; replaced only by an open, and deleted later.
    LineTransport* m_transport = nullptr;
    State m_state = State::Closed;
    PortTarget m_target;
    QString m_choiceCaption;
    QString m_device;
    QString m_fixedDevice;
    qint16 m_portNumber = 1;
    qint16 m_inputLength = 0;
    bool m_recovers = false;
    // The device gone between accesses with nothing queued: told at the next access.
    QString m_pendingFailure;
    // Why the latest open failed and what comes before choosing the port again, for a write
    // while the port is not open.
    QString m_notOpenCause;
    QString m_beforeRetry;

    FrameQueue m_queue;
    QList<Drain> m_drains;
    QHash<Owner, End> m_ends;
    QElapsedTimer m_clock;
    qint64 m_handedTotal = 0;
    qint64 m_wireFreeAtUs = 0;
    qint64 m_lastWriteBytes = 0;
    qint64 m_leftAtLastLook = 0;
    qint64 m_progressAtUs = 0;
    qint64 m_lostBytes = 0;
    qint64 m_closeStartedUs = 0;
    QTimer m_feedTimer;
    QTimer m_lookTimer;
    bool m_feeding = false;
    bool m_feedAgain = false;
};
