// SPDX-License-Identifier: MIT
#include "DeviceDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A plug or unplug shows within this.
constexpr int refreshMs = 1000;

QString entryText(const SerialDeviceEntry& device) {
    QString text = device.preferredName();
    if (!device.byId.isEmpty())
        text += QStringLiteral("\n    ") + device.path;
    if (const QString details = device.details(); !details.isEmpty())
        text += (device.byId.isEmpty() ? QStringLiteral("\n    ") : QStringLiteral(": ")) + details;
    return text;
}

// The desktop's font, with a sans serif that every system has behind it where the desktop names
// a family that is only an alias.
QFont dialogFont() {
    QFont font = QApplication::font();
    QStringList families{font.family()};
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")})
        if (installed.contains(family))
            families << family;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

DeviceDialog::DeviceDialog(int portNumber, const QString& currentDevice, Opener opener,
                           QWidget* parent)
    : QDialog(parent), m_opener(std::move(opener)), m_devices(new QListWidget(this)),
      m_field(new QLineEdit(currentDevice, this)), m_reason(new QLabel(this)),
      m_use(new QPushButton(QStringLiteral("Use"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    const QString port = QStringLiteral("Com") + QString::number(portNumber);
    setObjectName(QStringLiteral("DeviceDialog"));
    setFont(dialogFont());
    setWindowTitle(QStringLiteral("Device for ") + port);
    setMinimumWidth(560);

    auto* listLabel = new QLabel(QStringLiteral("&Serial devices present:"), this);
    listLabel->setBuddy(m_devices);
    m_devices->setObjectName(QStringLiteral("DeviceList"));
    m_devices->setAccessibleName(QStringLiteral("Serial devices present"));
    m_devices->setWordWrap(true);

    auto* fieldLabel = new QLabel(QStringLiteral("&Device or network address:"), this);
    fieldLabel->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("DeviceField"));
    m_field->setAccessibleName(QStringLiteral("Device or network address"));
    m_field->setAccessibleDescription(
        QStringLiteral("A device path, tcp://HOST:PORT or rfc2217://HOST:PORT for %1").arg(port));
    m_field->setPlaceholderText(QStringLiteral("/dev/serial/by-id/…, tcp://HOST:PORT or "
                                               "rfc2217://HOST:PORT"));

    m_reason->setObjectName(QStringLiteral("DeviceReason"));
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setWordWrap(true);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reason->hide();

    m_use->setObjectName(QStringLiteral("UseButton"));
    m_use->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_use, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(m_devices, 1);
    layout->addWidget(fieldLabel);
    layout->addWidget(m_field);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);
    setTabOrder(m_devices, m_field);
    setTabOrder(m_field, m_use);
    setTabOrder(m_use, m_cancel);

    // A pick selects; the focus arriving in the list only makes its first row current.
    connect(m_devices, &QListWidget::itemSelectionChanged, this, &DeviceDialog::takeListedDevice);
    connect(m_use, &QPushButton::clicked, this, &DeviceDialog::useDevice);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_refresh, &QTimer::timeout, this, &DeviceDialog::refreshDevices);
    refreshDevices();
    m_refresh.start(refreshMs);
    m_devices->setFocus(Qt::OtherFocusReason);
}

QString DeviceDialog::device() const {
    // Blanks around what is typed are no part of it, unless a path with them is there.
    const QString typed = m_field->text();
    const QFileInfo asTyped(typed);
    return asTyped.exists() || asTyped.isSymLink() ? typed : typed.trimmed();
}

void DeviceDialog::refreshDevices() {
    const QList<SerialDeviceEntry> present = SerialDeviceList::present();
    if (present == m_listed && m_devices->count() > 0)
        return;
    const QList<QListWidgetItem*> picked = m_devices->selectedItems();
    const QString selected =
        picked.isEmpty() ? QString() : picked.first()->data(Qt::UserRole).toString();
    m_listed = present;
    const QSignalBlocker quiet(m_devices);
    m_devices->clear();
    if (present.isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("No serial devices are present."));
        none->setFlags(Qt::NoItemFlags);
        m_devices->addItem(none);
        return;
    }
    for (const SerialDeviceEntry& device : present) {
        auto* item = new QListWidgetItem(entryText(device), m_devices);
        item->setData(Qt::UserRole, device.preferredName());
        if (device.preferredName() == selected)
            item->setSelected(true);
    }
}

void DeviceDialog::takeListedDevice() {
    const QList<QListWidgetItem*> picked = m_devices->selectedItems();
    if (!picked.isEmpty())
        m_field->setText(picked.first()->data(Qt::UserRole).toString());
}

void DeviceDialog::useDevice() {
    if (device().isEmpty()) {
        m_reason->setText(QStringLiteral("Name a device or a network address first."));
        m_reason->show();
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_use->setEnabled(false);
    m_cancel->setEnabled(false);
    m_trying = true;
    const QPointer<DeviceDialog> alive(this);
    m_opener(device(), [alive](const Outcome& opened) {
        if (alive)
            alive->showResult(opened);
    });
}

void DeviceDialog::done(int result) {
    if (!m_trying)
        QDialog::done(result);
}

void DeviceDialog::showResult(const Outcome& opened) {
    m_trying = false;
    m_use->setEnabled(true);
    m_cancel->setEnabled(true);
    if (!opened.failed()) {
        accept();
        return;
    }
    // A screen reader reads the label by its text, and the field tells it too.
    m_reason->setText(opened.description());
    m_reason->show();
    m_field->setAccessibleDescription(opened.description());
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}
