// SPDX-License-Identifier: MIT
// SEND DATA, BLANK, UNBLANK and SET TO DEFAULTS.
#include "P731k.h"
#include "device/DisplaySetup.h"
#include "device/StartupSettings.h"
#include "widgets/DropDownList.h"
#include "widgets/VScrollBar.h"

#include <QCheckBox>
#include <utility>

void P731k::sendDisplaySetup() {
    // A list without a selection has no byte to send.
    if (windowModeList->listIndex() < 0 || displayModeList->listIndex() < 0)
        return;
    const int font = blockFontBox->isChecked() ? 1 : 0;
    const DisplaySetup setup{.window = windowModeList->listIndex(),
                             .display = displayModeList->listIndex(),
                             .vpos = vPositionBar->value(),
                             .vsize = vSizeBar->value(),
                             .hsize = hSizeBar->value(),
                             .hpos = hPositionBar->value()};
    if (reportFailure(sendFrame(CommandCode::DisplaySetup, setup.payload())))
        return;
    if (reportFailure(sendFrame(CommandCode::FontMode, QByteArray(1, static_cast<char>(font)))))
        return;

    using namespace StartupSettings;
    const std::pair<Choice, int> settings[] = {
        {hpos, hPositionBar->value()},        {vpos, vPositionBar->value()},
        {hsize, hSizeBar->value()},           {vsize, vSizeBar->value()},
        {wmode, windowModeList->listIndex()}, {dmode, displayModeList->listIndex()},
        {StartupSettings::font, font},
    };
    // One write: the file holds all seven or, after a failure, none of them.
    reportSaveFailure(save(settings), QStringLiteral("the display's position, size and modes"));
}

void P731k::sendBlank() {
    reportFailure(sendFrame(CommandCode::Blank));
}
void P731k::sendUnblank() {
    reportFailure(sendFrame(CommandCode::Unblank));
}

void P731k::sendDisplayDefaults() {
    if (reportFailure(sendFrame(CommandCode::DisplayDefaults)))
        return;
    hPositionBar->setValue(unitDisplayDefaults.hpos);
    vPositionBar->setValue(unitDisplayDefaults.vpos);
    hSizeBar->setValue(unitDisplayDefaults.hsize);
    vSizeBar->setValue(unitDisplayDefaults.vsize);
    windowModeList->setListIndex(unitDisplayDefaults.window);
    displayModeList->setListIndex(unitDisplayDefaults.display);
    refreshVSizeReadout();
    refreshVPositionReadout();
    refreshHPositionReadout();
    refreshHSizeReadout();
}
