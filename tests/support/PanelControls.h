// SPDX-License-Identifier: MIT
#pragma once

#include "line/SerialControl.h"
#include "panel/P731k.h"
#include "widgets/DropDownList.h"
#include "widgets/TextBox.h"
#include "widgets/VScrollBar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtGlobal>

// The window's controls as tests and benchmarks reach them: by the objectName each one has,
// which the layout, screen readers and the stored keys rely on.
template <class Control> Control* panelControl(const P731k& window, const char* objectName) {
    auto* control = window.findChild<Control*>(QLatin1String(objectName));
    if (!control)
        qFatal("the window has no control named %s", objectName);
    return control;
}

inline QLabel* unitPicture(const P731k& window) {
    return panelControl<QLabel>(window, "Image1");
}
inline QLabel* portCaption(const P731k& window) {
    return panelControl<QLabel>(window, "Label8");
}
inline DropDownList* portList(const P731k& window) {
    return panelControl<DropDownList>(window, "CommSel");
}
inline QPushButton* runButton(const P731k& window) {
    return panelControl<QPushButton>(window, "Run");
}
inline QPushButton* holdButton(const P731k& window) {
    return panelControl<QPushButton>(window, "Hold");
}
inline QPushButton* generateButton(const P731k& window) {
    return panelControl<QPushButton>(window, "GenMode");
}
inline QPushButton* readButton(const P731k& window) {
    return panelControl<QPushButton>(window, "ReadMode");
}
inline QPushButton* regenOffButton(const P731k& window) {
    return panelControl<QPushButton>(window, "RegenOff");
}
inline QPushButton* regenOnButton(const P731k& window) {
    return panelControl<QPushButton>(window, "RegenOn");
}
inline QGroupBox* generatorModeFrame(const P731k& window) {
    return panelControl<QGroupBox>(window, "Frame3");
}
inline QGroupBox* presetFrame(const P731k& window) {
    return panelControl<QGroupBox>(window, "Frame1");
}
inline QGroupBox* videoInsertFrame(const P731k& window) {
    return panelControl<QGroupBox>(window, "Frame2");
}
inline DropDownList* generatorModeList(const P731k& window) {
    return panelControl<DropDownList>(window, "TCMode");
}
inline QPushButton* generatorModeSetButton(const P731k& window) {
    return panelControl<QPushButton>(window, "ModeSetButton");
}
inline QLabel* timeCaption(const P731k& window) {
    return panelControl<QLabel>(window, "Label2");
}
inline TextBox* timePresetBox(const P731k& window) {
    return panelControl<TextBox>(window, "TimeSet");
}
inline QPushButton* timeSetButton(const P731k& window) {
    return panelControl<QPushButton>(window, "TimeSetButton");
}
inline QPushButton* timeJamButton(const P731k& window) {
    return panelControl<QPushButton>(window, "JamTime");
}
inline QPushButton* timeClearButton(const P731k& window) {
    return panelControl<QPushButton>(window, "ClrTime");
}
inline QLabel* userCaption(const P731k& window) {
    return panelControl<QLabel>(window, "Label7");
}
inline TextBox* userPresetBox(const P731k& window) {
    return panelControl<TextBox>(window, "UserSet");
}
inline QPushButton* userSetButton(const P731k& window) {
    return panelControl<QPushButton>(window, "UserSetButton");
}
inline QPushButton* userJamButton(const P731k& window) {
    return panelControl<QPushButton>(window, "JamUser");
}
inline QPushButton* userClearButton(const P731k& window) {
    return panelControl<QPushButton>(window, "ClrUser");
}
inline VScrollBar* hPositionBar(const P731k& window) {
    return panelControl<VScrollBar>(window, "HpScroll");
}
inline VScrollBar* vPositionBar(const P731k& window) {
    return panelControl<VScrollBar>(window, "VpScroll");
}
inline VScrollBar* hSizeBar(const P731k& window) {
    return panelControl<VScrollBar>(window, "HsScroll");
}
inline VScrollBar* vSizeBar(const P731k& window) {
    return panelControl<VScrollBar>(window, "VsScroll");
}
inline QLineEdit* hPositionReadout(const P731k& window) {
    return panelControl<QLineEdit>(window, "Hpos");
}
inline QLineEdit* vPositionReadout(const P731k& window) {
    return panelControl<QLineEdit>(window, "Vpos");
}
inline QLineEdit* hSizeReadout(const P731k& window) {
    return panelControl<QLineEdit>(window, "Hsize");
}
inline QLineEdit* vSizeReadout(const P731k& window) {
    return panelControl<QLineEdit>(window, "Vsize");
}
inline QLabel* windowModeCaption(const P731k& window) {
    return panelControl<QLabel>(window, "Label10");
}
inline DropDownList* windowModeList(const P731k& window) {
    return panelControl<DropDownList>(window, "WindowMode");
}
inline QLabel* displayModeCaption(const P731k& window) {
    return panelControl<QLabel>(window, "Label11");
}
inline DropDownList* displayModeList(const P731k& window) {
    return panelControl<DropDownList>(window, "DisplayMode");
}
inline QCheckBox* blockFontBox(const P731k& window) {
    return panelControl<QCheckBox>(window, "BlockFont");
}
inline QPushButton* sendDataButton(const P731k& window) {
    return panelControl<QPushButton>(window, "SendButton");
}
inline QPushButton* blankButton(const P731k& window) {
    return panelControl<QPushButton>(window, "BlankButton");
}
inline QPushButton* unblankButton(const P731k& window) {
    return panelControl<QPushButton>(window, "UnBlank");
}
inline QPushButton* defaultsButton(const P731k& window) {
    return panelControl<QPushButton>(window, "Reset");
}
inline SerialControl* serialControl(const P731k& window) {
    return panelControl<SerialControl>(window, "MSComm1");
}
