// SPDX-License-Identifier: MIT
// SEND DATA, BLANK, UNBLANK and SET TO DEFAULTS.
#include "P731k.h"
#include "device/DisplaySetup.h"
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
    const DisplaySetup setup{.window = WindowMode->listIndex(),
                             .display = DisplayMode->listIndex(),
                             .vpos = VpScroll->value(),
                             .vsize = VsScroll->value(),
                             .hsize = HsScroll->value(),
                             .hpos = HpScroll->value()};
    if (reportFailure(SendFrame(CommandCode::DisplaySetup, setup.payload())))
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
    HpScroll->setValue(unitDisplayDefaults.hpos);
    VpScroll->setValue(unitDisplayDefaults.vpos);
    HsScroll->setValue(unitDisplayDefaults.hsize);
    VsScroll->setValue(unitDisplayDefaults.vsize);
    WindowMode->setListIndex(unitDisplayDefaults.window);
    DisplayMode->setListIndex(unitDisplayDefaults.display);
    refreshVsize();
    refreshVpos();
    refreshHpos();
    refreshHsize();
}
