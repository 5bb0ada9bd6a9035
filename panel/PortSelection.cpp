// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "PanelWords.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"

// Every step that fails is reported with its own beep and box, and the selection goes on with the
// next step; only a failed open ends it early.
void P731k::choosePort() {
    PortError = 0;

    qint16 portNumber = m_link->portNumber();
    const int index = portList->listIndex();
    if (index < 0)
        trapPortFailure(Outcome::failure(
            QStringLiteral("No entry of \"%1\" is selected.").arg(PanelWords::portCaption)));
    else
        portNumber = static_cast<qint16>(portList->itemDataAt(index));
    m_link->choosePort(portNumber,
                       [this](const UnitLink::PortChoice& choice) { reportPortChoice(choice); });
}

void P731k::reportPortChoice(const UnitLink::PortChoice& choice) {
    for (const Outcome& step : choice.beforeOpen)
        trapPortFailure(step);
    trapPortFailure(choice.opened, true);
    describeShownPort();
    if (PortError != 0)
        return;

    if (const Outcome saved = m_link->savePort(); saved.failed() && !toldBefore(saved))
        trapPortFailure(saved);
    for (const Outcome& step : choice.afterOpen)
        trapPortFailure(step);
}

void P731k::trapPortFailure(const Outcome& outcome, bool ofTheOpen) {
    if (!outcome.failed())
        return;
    Beep();
    PortError = 1;
    showFailure(outcome.description(), ofTheOpen);
}
