// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "line/SerialDeviceList.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Device for ComN": the serial devices present, kept up to date while it is open, and a field
// for any device path or network address. "Use" hands the field's text to the opener; the dialog
// closes once that opens, and otherwise shows why under the field. It stays while the opener
// tries.
class DeviceDialog : public QDialog {
    Q_OBJECT

public:
    // The opener tells the result how the open went, now or later.
    using Result = std::function<void(const Outcome& opened)>;
    using Opener = std::function<void(const QString& device, const Result& result)>;
    DeviceDialog(int portNumber, const QString& currentDevice, Opener opener,
                 QWidget* parent = nullptr);

    QString device() const;

    // Refused while the opener tries: the dialog waits for its answer.
    void done(int result) override;

private:
    void refreshDevices();
    void takeListedDevice();
    void useDevice();
    void showResult(const Outcome& opened);

    Opener m_opener;
    QListWidget* m_devices;
    QLineEdit* m_field;
    QLabel* m_reason;
    QPushButton* m_use;
    QPushButton* m_cancel;
    QList<SerialDeviceEntry> m_listed;
    QTimer m_refresh;
    bool m_trying = false;
};
