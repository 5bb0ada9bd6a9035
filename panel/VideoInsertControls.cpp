// SPDX-License-Identifier: MIT
// SEND DATA, BLANK, UNBLANK and SET TO DEFAULTS.
#include "P731k.h"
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
    QByteArray setup;
    for (const int value :
         {windowModeList->listIndex(), displayModeList->listIndex(), vPositionBar->value(),
          vSizeBar->value(), hSizeBar->value(), hPositionBar->value()})
        setup.append(static_cast<char>(value));
    if (reportFailure(sendFrame(CommandCode::DisplaySetup, setup)))
        return;
    if (reportFailure(sendFrame(CommandCode::FontMode, QByteArray(1, static_cast<char>(font)))))
        return;

    using namespace StartupSettings;
    const std::pair<const Choice&, int> settings[] = {
        {hpos, hPositionBar->value()},        {vpos, vPositionBar->value()},
        {hsize, hSizeBar->value()},           {vsize, vSizeBar->value()},
        {wmode, windowModeList->listIndex()}, {dmode, displayModeList->listIndex()},
        {StartupSettings::font, font},
    };
    // The first failure is told once; the keys after it would fail the same way.
    for (const auto& [choice, value] : settings)
        if (reportSaveFailure(save(QLatin1String(choice.key), value),
                              QStringLiteral("the display's position, size and modes")))
            return;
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
    hPositionBar->setValue(10);
    vPositionBar->setValue(10);
    hSizeBar->setValue(4);
    vSizeBar->setValue(1);
    windowModeList->setListIndex(3);
    displayModeList->setListIndex(1);
    refreshVSizeReadout();
    refreshVPositionReadout();
    refreshHPositionReadout();
    refreshHSizeReadout();
}
