// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceIdentity.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>

// One opener of ours per device: the panel and the sender each take this lock when they open a
// serial device, so that a second opener is refused by every name of the device, root too. The
// lock is named after the device's identity (its device number for a device node) and lies in a
// folder every user of the machine may write: /run/lock, which Debian 12 and 13 make root:root
// 1777 (/var/lock leads there). It is an flock(2) on that file, which the kernel lets go when its
// holder ends however it ends, so no lock is ever left stale, whoever held it; QLockFile's way of
// taking over a stale lock, removing the file, fails in a sticky folder for another user's file.
// The file names the holder's program and process, for the refusal's words; a new one appears
// under its name already locked and naming its holder (made unnamed, then linked). A device
// server's port is locked the same way, under each address and port our opener connects to,
// whatever the spelling that led there: raw and RFC 2217 on one port are one server. Every address
// that may reach this machine is one lock for a port: a server listening on all of them is one
// server.
class DeviceLock {
public:
    struct Holder {
        QString program;
        qint64 pid = 0;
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

    // Takes the lock of the device for this program, letting go of any it held before.
    Taking take(const DeviceIdentity& device, const QString& program);
    // Takes the lock of a device server's port at one of its addresses.
    Taking take(const QHostAddress& address, quint16 port, const QString& program);
    void release();
    bool held() const { return m_handle >= 0; }
    QString folder() const { return m_folder; }

    // Who holds the device's lock now; nothing where nobody does or the file does not say.
    static std::optional<Holder> holderOf(const DeviceIdentity& device,
                                          const QString& folder = defaultFolder());

    static QString defaultFolder();
    // "vx731k-char-188-0.lock" for a device node; named after the canonical path otherwise.
    static QString fileName(const DeviceIdentity& device);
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
