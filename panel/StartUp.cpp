// SPDX-License-Identifier: MIT
// The load sequence, the readout refresh and the H-position range rule.
#include "P731k.h"
#include "device/Readouts.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "widgets/VScrollBar.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

int storedPosition(const StartupSettings::Choice& choice, const DropDownList* list) {
    return StartupSettings::readValue(QLatin1String(choice.key), choice.firstRun,
                                      [list](int v) { return v >= 0 && list->accepts(v); });
}

int storedBarValue(const StartupSettings::Choice& choice, const VScrollBar* bar) {
    return StartupSettings::readValue(QLatin1String(choice.key), choice.firstRun,
                                      [bar](int v) { return bar->accepts(v); });
}

} // namespace

void P731k::restoreSettings() {
    // Once, before any value of the file serves.
    if (const QString notice = StartupSettings::fileNotice(); !notice.isEmpty())
        ShowWarning(this, notice);

    const auto storedPort = static_cast<qint16>(StartupSettings::readValue(
        QLatin1String(StartupSettings::port.key), StartupSettings::port.firstRun,
        [this](int v) { return v >= 1 && v <= portList->count(); }));
    portList->setListIndex(storedPort - 1);
    PortError = 0;
    m_link->openStoredPort(storedPort, [this](const UnitLink::PortChoice& choice) {
        reportPortChoice(choice);
        restoreControls();
    });
}

void P731k::restoreControls() {
    hPositionBar->setValue(storedBarValue(StartupSettings::hpos, hPositionBar));
    vPositionBar->setValue(storedBarValue(StartupSettings::vpos, vPositionBar));
    hSizeBar->setValue(storedBarValue(StartupSettings::hsize, hSizeBar));
    vSizeBar->setValue(storedBarValue(StartupSettings::vsize, vSizeBar));
    windowModeList->setListIndex(storedPosition(StartupSettings::wmode, windowModeList));
    displayModeList->setListIndex(storedPosition(StartupSettings::dmode, displayModeList));
    generatorModeList->setListIndex(storedPosition(StartupSettings::gmode, generatorModeList));
    blockFontBox->setChecked(StartupSettings::readChoice(StartupSettings::font) == 1);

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
