// SPDX-License-Identifier: MIT
// SEND DATA, BLANK, UNBLANK and SET TO DEFAULTS.
#include "P731k.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/VScrollBar.h"

#include <QCheckBox>
#include <utility>

void P731k::SendButton_Click() {
    // A list without a selection has no byte to send.
    if (WindowMode->listIndex() < 0 || DisplayMode->listIndex() < 0)
        return;
    const int font = BlockFont->isChecked() ? 1 : 0;
    QByteArray setup;
    for (const int value : {WindowMode->listIndex(), DisplayMode->listIndex(), VpScroll->value(),
                            VsScroll->value(), HsScroll->value(), HpScroll->value()})
        setup.append(static_cast<char>(value));
    if (reportFailure(SendFrame(CommandCode::DisplaySetup, setup)))
        return;
    if (reportFailure(SendFrame(CommandCode::FontMode, QByteArray(1, static_cast<char>(font)))))
        return;

    using namespace StartupSettings;
    const std::pair<const Choice&, int> settings[] = {
        {hpos, HpScroll->value()},        {vpos, VpScroll->value()},
        {hsize, HsScroll->value()},       {vsize, VsScroll->value()},
        {wmode, WindowMode->listIndex()}, {dmode, DisplayMode->listIndex()},
        {StartupSettings::font, font},
    };
    // The first failure is told once; the keys after it would fail the same way.
    for (const auto& [choice, value] : settings)
        if (reportSaveFailure(save(QLatin1String(choice.key), value),
                              QStringLiteral("the display's position, size and modes")))
            return;
}

void P731k::BlankButton_Click() {
    reportFailure(SendFrame(CommandCode::Blank));
}
void P731k::UnBlank_Click() {
    reportFailure(SendFrame(CommandCode::Unblank));
}

void P731k::Reset_Click() {
    if (reportFailure(SendFrame(CommandCode::DisplayDefaults)))
        return;
    HpScroll->setValue(10);
    VpScroll->setValue(10);
    HsScroll->setValue(4);
    VsScroll->setValue(1);
    WindowMode->setListIndex(3);
    DisplayMode->setListIndex(1);
    refreshVsize();
    refreshVpos();
    refreshHpos();
    refreshHsize();
}
