// SPDX-License-Identifier: MIT
// SEND DATA, BLANK, UNBLANK and SET TO DEFAULTS.
#include "P731k.h"
#include "Presses.h"
#include "ports/StartupSettings.h"
#include "protocol/DisplaySetup.h"
#include "sending/SendArguments.h"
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
    // Both frames together, and the values they carried stored once they went.
    sendPress(Presses::sendData,
              {PlannedFrame{.code = CommandCode::DisplaySetup, .payload = setup.payload()},
               PlannedFrame{.code = CommandCode::FontMode,
                            .payload = QByteArray(1, static_cast<char>(font))}},
              [this, setup, font] {
                  using namespace StartupSettings;
                  const std::pair<Choice, int> settings[] = {
                      {hpos, setup.hpos},
                      {vpos, setup.vpos},
                      {hsize, setup.hsize},
                      {vsize, setup.vsize},
                      {wmode, setup.window},
                      {dmode, setup.display},
                      {StartupSettings::font, font},
                  };
                  // One write: the file holds all seven or, after a failure, none of them.
                  reportSaveFailure(save(settings),
                                    QStringLiteral("the display's position, size and modes"));
              });
}

void P731k::showDisplayDefaults() {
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
