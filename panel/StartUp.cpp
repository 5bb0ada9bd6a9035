// SPDX-License-Identifier: MIT
// The load sequence, the readout refresh and the H-position range rule.
#include "P731k.h"
#include "ports/StartupSettings.h"
#include "protocol/Readouts.h"
#include "settings/SettingsStore.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "widgets/VScrollBar.h"

#include <QCheckBox>
#include <QLineEdit>

void P731k::restoreSettings() {
    // The load sequence reads the file once: what the notice tells, the values and the port's
    // device all come from the same bytes.
    const SettingsStore::OneReading once(StartupSettings::application);
    using namespace StartupSettings;
    const StoredChoices stored = StoredChoices::read();
    // Once, before any value of the file serves.
    if (!stored.notice().isEmpty())
        ShowWarning(this, stored.notice());
    if (!stored.fault().isEmpty())
        m_toldFileFaults.insert(stored.fault());

    const auto storedPort = static_cast<qint16>(stored.value(port));
    portList->setListIndex(storedPort - 1);
    PortError = 0;
    m_link->openStoredPort(storedPort, [this, stored](const UnitLink::PortChoice& choice) {
        reportPortChoice(choice);
        restoreControls(stored);
    });
}

void P731k::restoreControls(const StartupSettings::StoredChoices& stored) {
    using namespace StartupSettings;
    hPositionBar->setValue(stored.value(hpos));
    vPositionBar->setValue(stored.value(vpos));
    hSizeBar->setValue(stored.value(hsize));
    vSizeBar->setValue(stored.value(vsize));
    windowModeList->setListIndex(stored.value(wmode));
    displayModeList->setListIndex(stored.value(dmode));
    generatorModeList->setListIndex(stored.value(gmode));
    blockFontBox->setChecked(stored.value(StartupSettings::font) == 1);

    refreshHPositionReadout();
    refreshVPositionReadout();
    refreshHSizeReadout();
    refreshVSizeReadout();
    m_loaded = true;
    emit loaded();
}

void P731k::applyHPositionRange() {
    hPositionBar->setTopValue(Readouts::hposTop(displayModeList->listIndex()));
}

void P731k::refreshHPositionReadout() {
    hPositionReadout->setText(QString::number(hPositionBar->value()));
}
void P731k::refreshVPositionReadout() {
    vPositionReadout->setText(QString::number(Readouts::vposReadout(vPositionBar->value())));
}
void P731k::refreshHSizeReadout() {
    hSizeReadout->setText(QString::number(Readouts::hsizeReadout(hSizeBar->value())));
}
void P731k::refreshVSizeReadout() {
    vSizeReadout->setText(QString::number(vSizeBar->value()));
}
