// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "device/PortNames.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "line/SerialControl.h"

// Every step that fails is reported with its own beep and box, and the selection goes on with the
// next step; only a failed open ends it early.
void P731k::choosePort() {
    PortError = 0;

    const int index = portList->listIndex();
    if (index < 0)
        trapPortFailure(
            Outcome::failure(QStringLiteral("No entry of \"Serial Port:\" is selected.")));
    else
        CommNum = static_cast<qint16>(portList->itemDataAt(index));

    if (unitLine->isOpen())
        trapPortFailure(unitLine->close());
    trapPortFailure(unitLine->setPort(CommNum, portTarget(StartupSettings::application, CommNum,
                                                         m_unrememberedDevices.value(CommNum))));
    m_portProblem.clear();
    const Outcome opened = unitLine->open();
    // Before the box, which the watch closes once this device is back.
    m_watchedDevice = unitLine->devicePath();
    trapPortFailure(opened);
    describeShownPort();
    if (PortError != 0)
        return;

    if (const Outcome saved =
            StartupSettings::save(QLatin1String(StartupSettings::port.key), CommNum);
        saved.failed())
        trapPortFailure(Outcome::failure(
            QStringLiteral("%1 is open and ready. Only saving it as the port for the next start "
                           "failed, because %2")
                .arg(unitLine->portLabel(), saved.description())));
    trapPortFailure(unitLine->setInputLength(0));
    QByteArray receivedBeforeNow;
    trapPortFailure(unitLine->read(receivedBeforeNow));
}

void P731k::trapPortFailure(const Outcome& outcome) {
    if (!outcome.failed())
        return;
    Beep();
    PortError = 1;
    showFailure(outcome.description());
}
