// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "line/MSComm.h"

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

    if (MSComm1->PortOpen())
        trapPortFailure(MSComm1->setPortOpen(false));
    trapPortFailure(MSComm1->setCommPort(CommNum));
    m_portProblem.clear();
    MSComm1->setPortDevice(m_unrememberedDevices.value(CommNum));
    const Outcome opened = MSComm1->setPortOpen(true);
    // Before the box, which the watch closes once this device is back.
    m_watchedDevice = MSComm1->devicePath();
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
                .arg(MSComm1->portLabel(), saved.description())));
    trapPortFailure(MSComm1->setInputLen(0));
    QByteArray receivedBeforeNow;
    trapPortFailure(MSComm1->readInput(receivedBeforeNow));
}

void P731k::trapPortFailure(const Outcome& outcome) {
    if (!outcome.failed())
        return;
    Beep();
    PortError = 1;
    showFailure(outcome.description());
}
