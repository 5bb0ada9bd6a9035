// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// What a serial device is, whatever name reaches it. The panel and the sender decide "is this the
// same device?" with it: two names are one device when they reach one device node (the same
// device number), or, where either is no device node, the same file. Taken from an open
// descriptor it is the device as it was opened, which a link re-pointed later does not change.
struct DeviceIdentity {
    QString canonicalPath;               // absolute, every link followed
    std::optional<quint64> deviceNumber; // st_rdev of a character device node

    // The device the path reaches now; nothing where it reaches nothing.
    static std::optional<DeviceIdentity> ofPath(const QString& path);
    // Why a path reaches nothing: the errno of its stat(2) (ENOENT, ENAMETOOLONG, EACCES, ELOOP…),
    // 0 where it reaches something.
    static int whyNothing(const QString& path);
    // The device an open descriptor holds.
    static std::optional<DeviceIdentity> ofOpen(qintptr handle);

    bool sameDevice(const DeviceIdentity& other) const;
};

// The path a device name means, as the sender asks the panel for it and as the line opens it: a
// bare name ("ttyUSB0", "pts/3") under /dev as QSerialPort takes it, made absolute and with every
// link followed where it reaches something, else only absolute and clean.
QString resolvedDevicePath(const QString& name);

// Whether a device's path is a pseudo-terminal's slave (devpts, /dev/pts/N): its number goes to
// the next terminal made once it closes, and it keeps the kernel's exclusive hold past its last
// close while its master lives.
bool isPseudoTerminal(const QString& devicePath);
