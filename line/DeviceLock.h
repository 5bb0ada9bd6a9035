// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>

// One opener of ours per device server's port: the panel and the senders of one user take this
// lock when they connect, so that one user's own openers are kept apart (a second connection
// would take the port from the first on a server that hands it to the newest client). It lies in
// the user's private folder (userPrivateFolder()), which no other user can enter: another user's
// file can neither keep this user off a server nor name a false holder; between users, the
// server's own answer decides. Where the user has no private folder, the port is opened without
// this lock, never with a file in a folder others may write. It is an flock(2) on the file, which
// the kernel lets go when its holder ends however it ends, so no lock is ever left stale. The
// file names the holder's program and process, for the refusal's words; a new one appears under
// its name already locked and naming its holder (made unnamed, then linked), and one is written
// only where it is this user's, with no other name (a hard link would carry the text elsewhere).
// The lock is taken under each address and port our opener connects to, whatever the spelling
// that led there: raw and RFC 2217 on one port are one server. Every address that may reach this
// machine is one lock for a port: a server listening on all of them is one server. A serial
// device is locked on its own descriptor instead (TerminalPort).
class DeviceLock {
public:
    struct Holder {
        QString program; // empty where the process's name cannot be read
        qint64 pid = 0;
        std::optional<uint> ownerUid; // the process's user, where the kernel tells it
        QString ownerName;            // that user's name, where the system has one
        bool operator==(const Holder&) const = default;
    };

    enum class Result {
        Taken,       // this lock holds the device now
        Held,        // another opener of ours holds it
        Unavailable, // the lock folder takes no lock (error says why); nobody was asked
    };
    struct Taking {
        Result result = Result::Unavailable;
        std::optional<Holder> holder; // for Held, where the file names the holder
        int error = 0;                // errno, for Unavailable
    };

    explicit DeviceLock(QString folder = defaultFolder());
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock of a device server's port at one of its addresses, letting go of any it
    // held before.
    Taking take(const QHostAddress& address, quint16 port, const QString& program);
    void release();
    bool held() const { return m_handle >= 0; }
    QString folder() const { return m_folder; }

    // The user's private folder; empty where there is none, which takes no lock.
    static QString defaultFolder();
    // "vx731k-tcp-192.0.2.7-17000.lock"; an IPv4 address mapped into IPv6 is named as IPv4, and
    // each address of this machine's (NetworkAddress::isThisMachine) "vx731k-tcp-this-machine-".
    static QString fileName(const QHostAddress& address, quint16 port);
    // The holder a lock file's text names: its process ID on the first line, its program on the
    // second. Anyone may write the file, so nothing else is taken from it.
    static std::optional<Holder> parseHolder(const QByteArray& text);
    static QByteArray holderText(const Holder& holder);

private:
    Taking takeFile(const QString& name, const QString& program);

    QString m_folder;
    QByteArray m_path;
    int m_handle = -1;
};
