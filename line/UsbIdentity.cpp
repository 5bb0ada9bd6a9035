// SPDX-License-Identifier: MIT
#include "UsbIdentity.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString ttyClass = QStringLiteral("/sys/class/tty");
const QString devices = QStringLiteral("/sys/devices/");

// A USB device's own name: bus, "-", then the port at each hub ("1-2", "3-1.4.2"). Root hubs
// ("usb1") and interfaces ("1-2:1.0") have other names.
bool namesUsbDevice(const QString& name) {
    static const QRegularExpression usbDevice(QStringLiteral("^[0-9]+-[0-9]+(\\.[0-9]+)*$"));
    return usbDevice.match(name).hasMatch();
}

QString attribute(const DeviceFiles& files, const QString& folder, const QString& name) {
    return files.text(folder + u'/' + name).value_or(QString());
}

} // namespace

bool UsbIdentity::sameAdapter(const UsbIdentity& other) const {
    if (vendorId != other.vendorId || productId != other.productId || serial != other.serial)
        return false;
    return !serial.isEmpty() || portPath == other.portPath;
}

QString UsbIdentity::ownName() const {
    const QString named =
        product.isEmpty() ? QStringLiteral("USB device %1:%2").arg(vendorId, productId) : product;
    if (manufacturer.isEmpty() || named.startsWith(manufacturer))
        return named;
    return manufacturer + u' ' + named;
}

namespace UsbIdentities {

QString ttyName(const QString& devicePath, const DeviceFiles& files) {
    const QFileInfo device(files.canonicalPath(devicePath));
    return device.path() == QLatin1String("/dev") ? device.fileName() : QString();
}

std::optional<UsbIdentity> ofTty(const QString& ttyName, const DeviceFiles& files) {
    if (ttyName.isEmpty() || ttyName.contains(u'/'))
        return std::nullopt;
    // The tty's device, then up to the USB device that holds the interface.
    QString folder = files.canonicalPath(ttyClass + u'/' + ttyName + QStringLiteral("/device"));
    while (folder.startsWith(devices)) {
        const QString name = QFileInfo(folder).fileName();
        if (namesUsbDevice(name)) {
            const std::optional<QString> vendor = files.text(folder + QStringLiteral("/idVendor"));
            if (!vendor)
                return std::nullopt;
            return UsbIdentity{*vendor,
                               attribute(files, folder, QStringLiteral("idProduct")),
                               attribute(files, folder, QStringLiteral("manufacturer")),
                               attribute(files, folder, QStringLiteral("product")),
                               attribute(files, folder, QStringLiteral("serial")),
                               name};
        }
        folder = QFileInfo(folder).path();
    }
    return std::nullopt;
}

QString find(const UsbIdentity& adapter, const DeviceFiles& files) {
    for (const QString& name : files.names(ttyClass))
        if (const std::optional<UsbIdentity> found = ofTty(name, files);
            found && found->sameAdapter(adapter))
            return QStringLiteral("/dev/") + name;
    return {};
}

} // namespace UsbIdentities
