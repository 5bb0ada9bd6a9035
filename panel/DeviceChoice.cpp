// SPDX-License-Identifier: MIT
// Choosing the device behind a port in the window, and the chosen port coming back by itself.
#include "DeviceDialog.h"
#include "P731k.h"
#include "PortWatch.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "line/SerialControl.h"
#include "line/NetworkPort.h"
#include "device/PortNames.h"
#include "settings/SettingsStore.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>
#include <QTimer>

namespace {

// The cause in a failure's first sentence, without the port it names: "there is no such
// device" from "Cannot open Com1 (/dev/ttyUSB0): there is no such device. Check …", "Input/output
// error" from "RUN was not sent: Com1 (/dev/ttyUSB0) failed: Input/output error. …".
QString causeOf(const QString& description) {
    QString sentence = description.section(u'\n', 0, 0);
    if (const qsizetype end = sentence.indexOf(QLatin1String(". ")); end >= 0)
        sentence.truncate(end);
    if (sentence.endsWith(u'.'))
        sentence.chop(1);
    if (const qsizetype colon = sentence.lastIndexOf(QLatin1String(": ")); colon >= 0)
        sentence.remove(0, colon + 2);
    return sentence;
}

// Opens the list's menu from the keyboard too: the Menu key arrives as a context menu event,
// Shift+F10 as a key.
class PortMenuKeys : public QObject {
public:
    PortMenuKeys(QWidget* list, std::function<void(const QPoint&)> show)
        : QObject(list), m_list(list), m_show(std::move(show)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_list)
            return false;
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            m_show(menu->reason() == QContextMenuEvent::Mouse ? menu->pos() : belowList());
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                m_show(belowList());
                return true;
            }
        }
        return false;
    }

private:
    QPoint belowList() const { return QPoint(0, m_list->height()); }

    QWidget* m_list;
    std::function<void(const QPoint&)> m_show;
};

} // namespace

void P731k::watchChosenPort() {
    unitLine->setRecoversLostDevices(true);
    m_portWatch = new PortWatch(
        *unitLine, [this] { return CommNum < 1 ? QString() : m_watchedDevice; },
        [this] { return reopenChosenPort(); }, this);
    connect(m_portWatch, &PortWatch::looked, this, &P731k::describeShownPort);
    // A connection that its server closed may be another client's now: only the operator takes
    // it back.
    connect(unitLine, &SerialControl::lost, this, [this] {
        if (NetworkPort::namesNetworkPort(m_watchedDevice))
            m_watchedDevice.clear();
    });
    portList->installEventFilter(
        new PortMenuKeys(portList, [this](const QPoint& where) { showPortMenu(where); }));
}

QString P731k::deviceOfPort(int portNumber) const {
    return m_unrememberedDevices.contains(portNumber)
               ? m_unrememberedDevices.value(portNumber)
               : hostDeviceForPort(StartupSettings::application, portNumber).device;
}

void P731k::showFailure(const QString& description) {
    if (unitLine->isOpen()) {
        ShowWarning(this, description);
        return;
    }
    m_portProblem =
        unitLine->notOpenCause().isEmpty() ? causeOf(description) : unitLine->notOpenCause();
    describeShownPort();
    if (ShowPortWarning(this, description) == PortWarningAnswer::ChooseDevice)
        // After the handler that showed the box has ended, as the operator's next step.
        QMetaObject::invokeMethod(this, &P731k::chooseDevice, Qt::QueuedConnection);
}

void P731k::chooseDevice() {
    // Asked for from a box while an open or close still runs the event loop: once it is done.
    if (unitLine->inProgress()) {
        QTimer::singleShot(100, this, &P731k::chooseDevice);
        return;
    }
    const int index = portList->listIndex();
    if (index < 0)
        return;
    const int portNumber = portList->itemDataAt(index);
    m_portWatch->pause();
    QString notRemembered;
    DeviceDialog dialog(
        portNumber, deviceOfPort(portNumber),
        [&](const QString& device) { return useDevice(portNumber, device, notRemembered); }, this);
    dialog.exec();
    m_portWatch->resume();
    if (!notRemembered.isEmpty())
        reportFailure(Outcome::failure(notRemembered));
}

Outcome P731k::useDevice(int portNumber, const QString& device, QString& notRemembered) {
    const bool wasOpen = unitLine->isOpen();
    const qint16 previousPort = unitLine->portNumber();
    if (wasOpen)
        if (const Outcome closed = unitLine->close(); closed.failed())
            return closed;
    (void)unitLine->setPort(static_cast<qint16>(portNumber),
                           portTarget(StartupSettings::application, portNumber, device));
    if (const Outcome opened = unitLine->open(); opened.failed()) {
        (void)unitLine->setPort(previousPort, portTarget(StartupSettings::application, previousPort,
                                                        m_unrememberedDevices.value(previousPort)));
        if (wasOpen)
            if (const Outcome back = unitLine->open(); back.failed())
                return Outcome::failure(opened.description() +
                                        QStringLiteral("\n\nThe port open before could not be "
                                                       "opened again: ") +
                                        back.description());
        describeShownPort();
        return opened;
    }

    CommNum = static_cast<qint16>(portNumber);
    PortError = 0;
    m_portProblem.clear();
    m_watchedDevice = device;
    (void)unitLine->setInputLength(0);
    QByteArray receivedBeforeNow;
    (void)unitLine->read(receivedBeforeNow);

    const QString key = QStringLiteral("Com") + QString::number(portNumber);
    if (const Outcome remembered = SettingsStore::write(StartupSettings::application,
                                                        QStringLiteral("Ports"), key, device);
        remembered.failed()) {
        m_unrememberedDevices.insert(portNumber, device);
        notRemembered = QStringLiteral("%1 (%2) is open and ready for this run. Only remembering "
                                       "the device for the next start failed, because %3")
                            .arg(key, device, remembered.description());
    } else {
        m_unrememberedDevices.remove(portNumber);
    }
    if (const Outcome saved =
            StartupSettings::save(QLatin1String(StartupSettings::port.key), CommNum);
        saved.failed() && notRemembered.isEmpty())
        notRemembered = QStringLiteral("%1 (%2) is open and ready. Only saving it as the port for "
                                       "the next start failed, because %3")
                            .arg(key, device, saved.description());
    closePortWarnings();
    describeShownPort();
    return Outcome::success();
}

bool P731k::reopenChosenPort() {
    // Exactly the device that was chosen, whatever [Ports] says by now.
    const PortTarget chosen = portTarget(StartupSettings::application, CommNum, m_watchedDevice);
    const bool opened = !unitLine->setPort(CommNum, chosen).failed() && !unitLine->open().failed();
    if (!opened) {
        if (!unitLine->notOpenCause().isEmpty())
            m_portProblem = unitLine->notOpenCause();
        return false;
    }
    (void)unitLine->setInputLength(0);
    QByteArray receivedBeforeNow;
    (void)unitLine->read(receivedBeforeNow);
    PortError = 0;
    m_portProblem.clear();
    closePortWarnings();
    describeShownPort();
    return true;
}

void P731k::describeShownPort() {
    const int index = portList->listIndex();
    if (index < 0)
        return;
    const int portNumber = portList->itemDataAt(index);
    const QString device = deviceOfPort(portNumber);
    const bool open = unitLine->isOpen() && unitLine->portNumber() == portNumber;
    const QString state = open                      ? QStringLiteral("open")
                          : m_portProblem.isEmpty() ? QStringLiteral("not open")
                                                    : QStringLiteral("not open: ") + m_portProblem;
    const QString text = QStringLiteral("Com%1: %2 (%3)")
                             .arg(QString::number(portNumber),
                                  device.isEmpty() ? QStringLiteral("no device") : device, state);
    // A tooltip that looks like markup is shown as markup: such a text goes escaped.
    portList->setToolTip(Qt::mightBeRichText(text)
                             ? QStringLiteral("<p style='white-space:pre'>") +
                                   text.toHtmlEscaped() + QStringLiteral("</p>")
                             : text);
    portList->setAccessibleDescription(text);
}

void P731k::showPortMenu(const QPoint& where) {
    const int index = portList->listIndex();
    if (index < 0)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PortMenu"));
    menu.addAction(QStringLiteral("Choose a device for Com%1…").arg(portList->itemDataAt(index)),
                   this, &P731k::chooseDevice);
    menu.exec(portList->mapToGlobal(where));
}
