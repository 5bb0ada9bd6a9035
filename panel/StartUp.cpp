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

void P731k::P731k_Load() {
    // Once, before any value of the file serves.
    if (const QString notice = StartupSettings::fileNotice(); !notice.isEmpty())
        ShowWarning(this, notice);

    CommNum = static_cast<qint16>(StartupSettings::readValue(
        QLatin1String(StartupSettings::port.key), StartupSettings::port.firstRun,
        [this](int v) { return v >= 1 && v <= CommSel->count(); }));
    CommSel->setListIndex(CommNum - 1);

    HpScroll->setValue(storedBarValue(StartupSettings::hpos, HpScroll));
    VpScroll->setValue(storedBarValue(StartupSettings::vpos, VpScroll));
    HsScroll->setValue(storedBarValue(StartupSettings::hsize, HsScroll));
    VsScroll->setValue(storedBarValue(StartupSettings::vsize, VsScroll));
    WindowMode->setListIndex(storedPosition(StartupSettings::wmode, WindowMode));
    DisplayMode->setListIndex(storedPosition(StartupSettings::dmode, DisplayMode));
    TCMode->setListIndex(storedPosition(StartupSettings::gmode, TCMode));
    BlockFont->setChecked(StartupSettings::readChoice(StartupSettings::font) == 1);

    refreshHpos();
    refreshVpos();
    refreshHsize();
    refreshVsize();
}

void P731k::DisplayMode_Click() {
    HpScroll->setTopValue(Readouts::hposTop(DisplayMode->listIndex()));
}

void P731k::refreshHpos() {
    Hpos->setText(QString::number(HpScroll->value()));
}
void P731k::refreshVpos() {
    Vpos->setText(QString::number(Readouts::vposReadout(VpScroll->value())));
}
void P731k::refreshHsize() {
    Hsize->setText(QString::number(Readouts::hsizeReadout(HsScroll->value())));
}
void P731k::refreshVsize() {
    Vsize->setText(QString::number(VsScroll->value()));
}

void P731k::HpScroll_Change() {
    refreshHpos();
}
void P731k::HpScroll_Scroll() {
    refreshHpos();
}
void P731k::VpScroll_Change() {
    refreshVpos();
}
void P731k::VpScroll_Scroll() {
    refreshVpos();
}
void P731k::HsScroll_Change() {
    refreshHsize();
}
void P731k::HsScroll_Scroll() {
    refreshHsize();
}
void P731k::VsScroll_Change() {
    refreshVsize();
}
void P731k::VsScroll_Scroll() {
    refreshVsize();
}
