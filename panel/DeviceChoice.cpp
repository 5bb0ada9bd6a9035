// SPDX-License-Identifier: MIT
// Choosing the device behind a port in the window, and the chosen port coming back by itself.
#include "DeviceDialog.h"
#include "P731k.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>

namespace {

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

void P731k::watchPortMenuKeys() {
    portList->installEventFilter(
        new PortMenuKeys(portList, [this](const QPoint& where) { showPortMenu(where); }));
}

void P731k::showFailure(const QString& description, bool ofTheOpen) {
    if (m_link->isOpen()) {
        ShowWarning(this, description);
        return;
    }
    describeShownPort();
    if (ShowPortWarning(this, description, ofTheOpen) == PortWarningAnswer::ChooseDevice)
        // After the handler that showed the box has ended, as the operator's next step.
        QMetaObject::invokeMethod(this, &P731k::chooseDevice, Qt::QueuedConnection);
}

void P731k::chooseDevice() {
    const int index = portList->listIndex();
    if (index < 0)
        return;
    const int portNumber = portList->itemDataAt(index);
    m_link->pauseWatch();
    Outcome notRemembered = Outcome::success();
    DeviceDialog dialog(
        portNumber, m_link->deviceOfPort(portNumber),
        [this, portNumber, &notRemembered](const QString& device,
                                           const DeviceDialog::Result& result) {
            m_link->useDevice(
                portNumber, device,
                [this, result, &notRemembered](const Outcome& opened, const Outcome& unremembered) {
                    if (!opened.failed()) {
                        PortError = 0;
                        notRemembered = unremembered;
                        closePortWarnings();
                    }
                    describeShownPort();
                    result(opened);
                });
        },
        this);
    dialog.exec();
    m_link->resumeWatch();
    if (!toldBefore(notRemembered))
        reportFailure(notRemembered);
}

void P731k::describeShownPort() {
    const int index = portList->listIndex();
    if (index < 0)
        return;
    const int portNumber = portList->itemDataAt(index);
    const QString device = m_link->deviceOfPort(portNumber);
    const bool open = m_link->isOpen() && m_link->portNumber() == portNumber;
    const QString& problem = m_link->portProblem();
    const QString state = open                ? QStringLiteral("open")
                          : problem.isEmpty() ? QStringLiteral("not open")
                                              : QStringLiteral("not open: ") + problem;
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
