// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <termios.h>

class QSocketNotifier;

// A serial device opened by the line itself, raw at the unit's 19200 8N1, held by the kernel's
// exclusive hold (TIOCEXCL) and locked by an flock(2) on its own descriptor. The lock is the
// device node's: every name of it shares it, only a user who may open the device can take it, and
// root is refused too. No lock file decides, so another user cannot keep the device from those
// who may open it; QSerialPort always takes a lock file in a folder everyone may write, and gives
// up where another user's file is there, so the device is not opened through it. Nothing here
// waits: what the system does not take yet is written as it takes it.
class TerminalPort : public QObject {
    Q_OBJECT

public:
    enum class Step {
        Open,     // open(2) refused it
        Lock,     // another opener holds its lock (EWOULDBLOCK) or the lock failed
        Settings, // it opened but is no terminal, or took no settings
    };
    struct Refusal {
        Step step = Step::Open;
        int error = 0; // errno
    };

    explicit TerminalPort(QObject* parent = nullptr);
    ~TerminalPort() override;
    TerminalPort(const TerminalPort&) = delete;
    TerminalPort& operator=(const TerminalPort&) = delete;

    // Opens the device by its path; nothing where it is open now.
    std::optional<Refusal> open(const QString& path);
    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }
    // Appends the bytes and hands the system what it takes now: 0, or the errno of a write it
    // refused. Bytes it cannot take yet (EAGAIN) wait here.
    int write(const QByteArray& bytes);
    qint64 bytesToWrite() const { return m_pending.size(); }
    // What was received, at most `most` bytes where that is above 0: 0, or the errno of a read
    // that failed; EIO where the device hung up (a read of 0 bytes).
    int read(QByteArray& received, qint64 most);
    // Closes at once, letting go of the lock and the hold; what still waits here is dropped.
    void close();

signals:
    // The system took bytes that waited here.
    void bytesWritten();
    // A write or read between accesses failed (errno); EIO where the device hung up.
    void errorOccurred(int error);

private:
    int writePending();
    void onWritable();
    void onReadable();
    int readInto(qint64 most);

    int m_handle = -1;
    bool m_holdSet = false;
    std::optional<termios> m_restored;
    QByteArray m_pending;
    QByteArray m_received;
    bool m_tookSinceTold = false;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::unique_ptr<QSocketNotifier> m_readable;
};
