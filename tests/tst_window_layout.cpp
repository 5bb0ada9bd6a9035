// SPDX-License-Identifier: MIT
// The window as the operator meets it: every control's place, size, caption and colour, the focus
// order, and the scroll bar and list behaviours the handlers rely on.
#include "support/PanelFixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class WindowLayout : public QObject {
    Q_OBJECT

private slots:
    void window();
    void controls_data();
    void controls();
    void captionsFit();
    void tabOrder();
    void scrollBarSteps_data();
    void scrollBarSteps();
    void scrollBarEvents();
    void listClickOnTheSelectedEntry();
    void screenReadersNameEveryControl();
    void screenReadersHearTheReadouts_data();
    void screenReadersHearTheReadouts();
    void screenReadersTellAlikeButtonsApart();
    void screenReadersEditPresetsAsTheKeysDo_data();
    void screenReadersEditPresetsAsTheKeysDo();
};

void WindowLayout::window() {
    // Each slot starts its own fixture and panel, so geometry, focus and accessibility checks
    // never share state.
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QCOMPARE(panel.windowTitle(), QStringLiteral("VX-731K Control Panel"));
    // 632 by 416 pixels. Equal minimum and maximum sizes fix it, and the maximize button is
    // removed from the frame.
    QCOMPARE(panel.size(), QSize(632, 416));
    QCOMPARE(panel.minimumSize(), panel.maximumSize());
    QVERIFY(!(panel.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(panel.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(panel.palette().color(QPalette::Window), QColor(0xC0C0C0));
    QVERIFY(panel.font().bold());
    // 8.25 points is the bold panel font that every caption below is measured in.
    QCOMPARE(panel.font().pointSizeF(), 8.25);
    // The icon must give a pixmap at both the 32 and the 16 pixel sizes.
    QVERIFY(!panel.windowIcon().pixmap(32, 32).isNull());
    QVERIFY(!panel.windowIcon().pixmap(16, 16).isNull());
    // 80 by 60 pixels is Image1's 1200 by 900 twips divided by 15.
    QCOMPARE(unitPicture(panel)->pixmap().size(), QSize(80, 60));
    // Nine entries, Com1: to Com9:. Each entry carries its port number, 1 to 9, as its data, not
    // its row index.
    QCOMPARE(portList(panel)->count(), 9);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(portList(panel)->itemText(i), QStringLiteral("Com%1:").arg(i + 1));
        QCOMPARE(portList(panel)->itemDataAt(i), i + 1);
    }
    const QStringList tcModes{"Film 23.97 FPS", "Film 24.0 FPS", "EBU 25 FPS", "SMPTE 29.97 FPS",
                              "SMPTE 30.0 FPS"};
    for (int i = 0; i < tcModes.size(); ++i)
        QCOMPARE(generatorModeList(panel)->itemText(i), tcModes.at(i));
    const QStringList windowModes{"Transparent (No Background)", "Solid (No Background)",
                                  "Transparent (Background)", "Solid (Background)"};
    const QStringList displayModes{"Time & User (Side By Side)", "Time & User (Stacked)",
                                   "Time Only", "User Only"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(windowModeList(panel)->itemText(i), windowModes.at(i));
        QCOMPARE(displayModeList(panel)->itemText(i), displayModes.at(i));
    }
    // The preset boxes stop at eight characters, the length of an HHMMSSFF time or of eight user
    // digits.
    QCOMPARE(timePresetBox(panel)->maxLength(), 8);
    QCOMPARE(userPresetBox(panel)->maxLength(), 8);
    // The generator mode SET button uses the same font family as the other SET buttons, and in
    // bold.
    QCOMPARE(generatorModeSetButton(panel)->font().family(), timeSetButton(panel)->font().family());
    QVERIFY(generatorModeSetButton(panel)->font().bold());
}

void WindowLayout::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    // Geometry is written in twips; controls() divides every coordinate by 15 to get pixels.
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    // A back of -1 means the control's colour is not checked. Otherwise it is an RGB value read
    // from the role the control's type uses.
    QTest::addColumn<int>("back");

    struct Row {
        const char* name;
        const char* container;
        QRect twips;
        const char* caption;
        const char* tooltip;
        int back;
    };
    // One row per control: object name, parent, twips rectangle, caption, tooltip and colour. Rows
    // with an empty caption are not compared by label text.
    const Row rows[] = {
        {"Image1", "P731k", {720, 120, 1200, 900}, "", "", -1},
        {"Label8", "P731k", {3000, 240, 975, 255}, "Serial Port:", "", 0xC0C0C0},
        // The port list tells what its port reaches: here Com1, the fixture's first terminal.
        {"CommSel", "P731k", {3000, 600, 975, 315}, "", "Com1: @LINE1@ (open)", 0xFF8000},
        {"Run", "P731k", {240, 1680, 855, 375}, "RUN", "", 0x00FF00},
        {"Hold", "P731k", {240, 2160, 855, 375}, "HOLD", "", 0xFF0000},
        {"GenMode", "P731k", {1440, 1680, 855, 375}, "GEN", "", 0x00FFFF},
        {"ReadMode", "P731k", {1440, 2160, 855, 375}, "READ", "", 0x00FFFF},
        {"RegenOff",
         "P731k",
         {2640, 1680, 1575, 375},
         "REGEN OFF",
         "Turn Off Regenerate Mode",
         0x00FFFF},
        {"RegenOn",
         "P731k",
         {2640, 2160, 1575, 375},
         "REGEN ON",
         "Turn On Regenerate Mode",
         0x00FFFF},
        {"Frame3", "P731k", {120, 3120, 4215, 1095}, "TC Generator Mode", "", 0xC0C0C0},
        {"Frame1", "P731k", {120, 4680, 4215, 1335}, "Generator Preset", "", 0xC0C0C0},
        {"Frame2", "P731k", {4440, 120, 4935, 5895}, "Video Insert", "", 0xC0C0C0},
        {"TCMode", "Frame3", {480, 480, 2055, 315}, "", "", 0xFFFF00},
        {"ModeSetButton", "Frame3", {3120, 480, 615, 300}, "SET", "Set Selected Mode", 0x00FFFF},
        {"Label2", "Frame1", {240, 375, 615, 255}, "TIME:", "", 0xC0C0C0},
        {"TimeSet",
         "Frame1",
         {960, 360, 975, 285},
         "",
         "HourMinuteSecondFrame (00000000-23595929)",
         -1},
        {"TimeSetButton", "Frame1", {2040, 360, 615, 300}, "SET", "Set Time", 0x00FFFF},
        {"JamTime", "Frame1", {2760, 360, 615, 300}, "JAM", "Jam Time from Reader", 0x00FFFF},
        {"ClrTime", "Frame1", {3480, 360, 615, 300}, "CLR", "Reset Time to 00:00:00:00", 0x00FFFF},
        {"Label7", "Frame1", {240, 840, 615, 255}, "USER:", "", 0xC0C0C0},
        {"UserSet", "Frame1", {960, 840, 975, 285}, "", "(00000000-99999999)", -1},
        {"UserSetButton", "Frame1", {2040, 840, 615, 300}, "SET", "Set User Bits", 0x00FFFF},
        {"JamUser", "Frame1", {2760, 840, 615, 300}, "JAM", "Jam User Bits From Reader", 0x00FFFF},
        {"ClrUser",
         "Frame1",
         {3480, 840, 615, 300},
         "CLR",
         "Reset User Bits to 00:00:00:00",
         0x00FFFF},
        {"Label1", "Frame2", {1080, 360, 1095, 255}, "POSITION", "", 0xC0C0C0},
        {"Label5", "Frame2", {3000, 360, 615, 255}, "SIZE", "", 0xC0C0C0},
        {"Label3", "Frame2", {1200, 600, 255, 255}, "H", "", 0xC0C0C0},
        {"Label4", "Frame2", {1800, 600, 255, 255}, "V", "", 0xC0C0C0},
        {"Label6", "Frame2", {2880, 600, 255, 255}, "H", "", 0xC0C0C0},
        {"Label9", "Frame2", {3480, 600, 255, 255}, "V", "", 0xC0C0C0},
        {"HpScroll", "Frame2", {1080, 960, 495, 1575}, "", "", -1},
        {"VpScroll", "Frame2", {1680, 960, 495, 1575}, "", "", -1},
        {"HsScroll", "Frame2", {2760, 960, 495, 1575}, "", "", -1},
        {"VsScroll", "Frame2", {3360, 960, 495, 1575}, "", "", -1},
        {"Hpos", "Frame2", {1080, 2640, 495, 285}, "", "", 0x000000},
        {"Vpos", "Frame2", {1680, 2640, 495, 285}, "", "", 0x000000},
        {"Hsize", "Frame2", {2760, 2640, 495, 285}, "", "", 0x000000},
        {"Vsize", "Frame2", {3360, 2640, 495, 285}, "", "", 0x000000},
        {"Label10", "Frame2", {240, 3240, 1335, 255}, "Window Mode:", "", 0xC0C0C0},
        {"WindowMode", "Frame2", {1680, 3240, 3015, 315}, "", "", 0xFFFF00},
        {"Label11", "Frame2", {240, 3720, 1335, 255}, "Display Mode:", "", 0xC0C0C0},
        {"DisplayMode", "Frame2", {1680, 3720, 3015, 315}, "", "", 0xFFFF00},
        {"BlockFont", "Frame2", {480, 4440, 1335, 255}, "Block Font", "", 0xC0C0C0},
        {"SendButton",
         "Frame2",
         {3360, 4320, 1335, 495},
         "SEND DATA",
         "Send Video Display Settings",
         0x00FFFF},
        {"BlankButton",
         "Frame2",
         {240, 5280, 1095, 375},
         "BLANK",
         "Blank the On-Screen time display",
         0xFF0000},
        {"UnBlank",
         "Frame2",
         {1440, 5280, 1095, 375},
         "UNBLANK",
         "Restore the On-Screen time display",
         0x00FF00},
        {"Reset",
         "Frame2",
         {2640, 5280, 2055, 375},
         "SET TO DEFAULTS",
         "Reset display to default Position & Mode",
         0xFFFF00},
    };
    // The row tag is the object name, so a failure names the control that moved.
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.name << row.container << row.twips << row.caption
                                << row.tooltip << row.back;
}

void WindowLayout::controls() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(int, back);
    PanelFixture fixture;
    P731k& panel = fixture.start();

    // The lookup is by object name. Other tests and aFailedWriteNamesItsPress find buttons by
    // these same names.
    auto* control = panel.findChild<QWidget*>(name);
    QVERIFY(control);
    // The direct parent must match, so a control drawn inside a group box must sit in that box and
    // not in the window.
    QCOMPARE(control->parentWidget()->objectName(), container);
    // Integer division by 15. For example, CommSel's 3000, 600, 975, 315 becomes the pixel
    // rectangle 200, 40, 65, 21.
    QCOMPARE(control->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    // @LINE1@ is replaced with the fixture's first terminal path, because the port list's tooltip
    // names the device its port reaches.
    QCOMPARE(control->toolTip(),
             QString(tooltip).replace(QStringLiteral("@LINE1@"), fixture.line(1).devicePath()));
    // Buttons, labels with a caption and group boxes are each checked through their own text
    // property. Other controls have no caption to compare.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(control); label && !caption.isEmpty())
        QCOMPARE(label->text(), caption);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        QCOMPARE(group->title(), caption);
    if (back >= 0) {
        // Push buttons and lists paint their face with the Button role, line edits with Base and
        // everything else with Window. This is the role the back colour is read from.
        const QPalette::ColorRole role = qobject_cast<QPushButton*>(control) ? QPalette::Button
                                         : qobject_cast<QComboBox*>(control) ? QPalette::Button
                                         : qobject_cast<QLineEdit*>(control) ? QPalette::Base
                                                                             : QPalette::Window;
        QCOMPARE(control->palette().color(role), QColor(QRgb(back)));
    }
    // The black readouts must draw their numbers in white, or the text would vanish.
    if (auto* readout = qobject_cast<QLineEdit*>(control); readout && back == 0)
        QCOMPARE(readout->palette().color(QPalette::Text), QColor(Qt::white));
}

void WindowLayout::captionsFit() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    for (QAbstractButton* button : panel.findChildren<QPushButton*>()) {
        const QFontMetrics metrics(button->font());
        // Every button caption must fit its button in the panel font, with a 4 pixel margin to
        // spare.
        QVERIFY2(metrics.horizontalAdvance(button->text()) + 4 <= button->width(),
                 qPrintable(button->objectName()));
        QVERIFY2(metrics.height() <= button->height(), qPrintable(button->objectName()));
    }
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
    }
    // Every entry of every list must fit with 20 pixels left over beside its text.
    for (DropDownList* list : panel.findChildren<DropDownList*>()) {
        const QFontMetrics metrics(list->font());
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(metrics.horizontalAdvance(list->itemText(i)) + 20 <= list->width(),
                     qPrintable(list->itemText(i)));
    }
}

void WindowLayout::tabOrder() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    // The window must be shown and active before focus exists to check.
    panel.showCentred();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    // Run holds the focus when the window opens.
    QCOMPARE(QApplication::focusWidget(), runButton(panel));

    // 28 stops. The last is Run again, so tabbing from the final control wraps around to the
    // first.
    const QStringList expected{
        "Hold",          "GenMode",    "ReadMode",      "RegenOff",   "RegenOn",     "TCMode",
        "ModeSetButton", "TimeSet",    "TimeSetButton", "JamTime",    "ClrTime",     "UserSet",
        "UserSetButton", "JamUser",    "ClrUser",       "HpScroll",   "VpScroll",    "HsScroll",
        "VsScroll",      "WindowMode", "DisplayMode",   "SendButton", "BlankButton", "UnBlank",
        "Reset",         "CommSel",    "BlockFont",     "Run"};
    QStringList visited;
    // Each pass tabs once from whatever holds the focus and records where the focus lands.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // A scroll bar takes the focus through its inner bar.
        if (qobject_cast<QScrollBar*>(focus))
            focus = focus->parentWidget();
        visited << focus->objectName();
    }
    // Order matters: the whole visited list must match, not just contain the same names.
    QCOMPARE(visited, expected);
}

void WindowLayout::scrollBarSteps_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("after");
    // Up arrow and trough above the thumb move towards the top end, whichever value it holds.
    QTest::newRow("larger top, up arrow")
        << 194 << 1 << 10 << int(QAbstractSlider::SliderSingleStepSub) << 11;
    QTest::newRow("larger top, down arrow")
        << 194 << 1 << 10 << int(QAbstractSlider::SliderSingleStepAdd) << 9;
    // A click in the trough moves by one, just like an arrow: 5 to 6.
    QTest::newRow("larger top, trough above")
        << 15 << 4 << 5 << int(QAbstractSlider::SliderPageStepSub) << 6;
    // With top 6 below bottom 63, up moves towards 6, so 10 becomes 9; the trough below moves
    // towards 63, so 10 becomes 11.
    QTest::newRow("smaller top, up arrow")
        << 6 << 63 << 10 << int(QAbstractSlider::SliderSingleStepSub) << 9;
    QTest::newRow("smaller top, trough below")
        << 6 << 63 << 10 << int(QAbstractSlider::SliderPageStepAdd) << 11;
    // At an end the value stays put, and the spy below then expects no changed() signal.
    QTest::newRow("stops at the top end")
        << 3 << 1 << 3 << int(QAbstractSlider::SliderSingleStepSub) << 3;
    QTest::newRow("stops at the bottom end")
        << 6 << 63 << 63 << int(QAbstractSlider::SliderSingleStepAdd) << 63;
}

void WindowLayout::scrollBarSteps() {
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(int, start);
    QFETCH(int, action);
    QFETCH(int, after);
    // The arguments are top value, bottom value and starting value, with no panel around the bar.
    VScrollBar bar(top, bottom, start);
    QSignalSpy changes(&bar, &VScrollBar::changed);
    bar.bar()->triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(bar.value(), after);
    // changed() fires once when a step moves the value and not at all when it stays.
    QCOMPARE(changes.size(), after == start ? 0 : 1);
}

void WindowLayout::scrollBarEvents() {
    VScrollBar bar(194, 1, 1);
    QSignalSpy changes(&bar, &VScrollBar::changed);
    QSignalSpy scrolls(&bar, &VScrollBar::scrolled);

    // Setting the value the bar already holds emits nothing.
    bar.setValue(1);
    QCOMPARE(changes.size(), 0);
    bar.setValue(150);
    QCOMPARE(changes.size(), 1);
    // Lowering the top below the current 150 clamps the value to 123, and the clamp counts as a
    // change.
    bar.setTopValue(123);
    QCOMPARE(bar.value(), 123);
    QCOMPARE(changes.size(), 2);
    // Raising the top again leaves 123 alone, and no signal fires.
    bar.setTopValue(194);
    QCOMPARE(bar.value(), 123);
    QCOMPARE(changes.size(), 2);

    // A drag: scrolled() for each movement, changed() once at the end.
    bar.bar()->setSliderDown(true);
    // While the thumb is held, each raw step of +1 on the inner bar takes the value down by one,
    // because the top here is the larger end: 123 becomes 121.
    bar.bar()->setSliderPosition(bar.bar()->sliderPosition() + 1);
    bar.bar()->setSliderPosition(bar.bar()->sliderPosition() + 1);
    QCOMPARE(scrolls.size(), 2);
    QCOMPARE(bar.value(), 121);
    // No changed() during the drag; the scrolled() spy saw both moves.
    QCOMPARE(changes.size(), 2);
    bar.bar()->setSliderDown(false);
    // Releasing the thumb delivers the single changed() for the whole drag.
    QCOMPARE(changes.size(), 3);
}

void WindowLayout::listClickOnTheSelectedEntry() {
    DropDownList list({"a", "b"});
    QSignalSpy clicks(&list, &DropDownList::chosen);
    // Setting the index from code emits chosen() once.
    list.setListIndex(1);
    QCOMPARE(clicks.size(), 1);
    // Activating the entry that is already selected emits chosen() again, unlike a plain index
    // change.
    emit list.activated(1);
    QCOMPARE(clicks.size(), 2);
    // The list does not take typed text.
    QVERIFY(!list.isEditable());
}

void WindowLayout::screenReadersNameEveryControl() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    // Each pair is a control and the name a screen reader must get for it. Bars are named through
    // their inner QScrollBar, which is what takes the focus.
    const std::pair<QWidget*, QString> named[] = {
        {runButton(panel), "RUN"},
        {regenOffButton(panel), "REGEN OFF"},
        {defaultsButton(panel), "SET TO DEFAULTS"},
        {portList(panel), "Serial Port"},
        {generatorModeList(panel), "TC Generator Mode"},
        {timePresetBox(panel), "TIME"},
        {userPresetBox(panel), "USER"},
        {hPositionBar(panel)->bar(), "Position H"},
        {vPositionBar(panel)->bar(), "Position V"},
        {hSizeBar(panel)->bar(), "Size H"},
        {vSizeBar(panel)->bar(), "Size V"},
        {hPositionReadout(panel), "Position H"},
        {vSizeReadout(panel), "Size V"},
        {windowModeList(panel), "Window Mode"},
        {displayModeList(panel), "Display Mode"},
        {blockFontBox(panel), "Block Font"},
        {videoInsertFrame(panel), "Video Insert"},
        {portCaption(panel), "Serial Port"},
        {unitPicture(panel), "VX-731K"},
    };
    for (const auto& [control, name] : named) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
        QVERIFY(reader);
        // The spoken set starts with the control's own name and adds the name of every label
        // related to it.
        QStringList spoken{reader->text(QAccessible::Name)};
        // A list's name on Linux is its entry; its label comes through the label relation.
        for (const auto& [label, relation] : reader->relations(QAccessible::Label))
            spoken << label->text(QAccessible::Name);
        // On failure the message lists everything that was spoken for the control.
        QVERIFY2(spoken.contains(name),
                 qPrintable(spoken.join(u'|') + QStringLiteral(" for ") + name));
    }
    // Every control that takes the focus has a name; a tooltip is its description, but where
    // captions repeat, the description tells the buttons apart.
    const QList<QWidget*> alike{generatorModeSetButton(panel), timeSetButton(panel),
                                userSetButton(panel),          timeJamButton(panel),
                                userJamButton(panel),          timeClearButton(panel),
                                userClearButton(panel)};
    for (QWidget* control : panel.findChildren<QWidget*>()) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
        // VScrollBar wrappers are skipped because their inner bar carries the name.
        if (control->focusPolicy() != Qt::NoFocus && !qobject_cast<VScrollBar*>(control))
            QVERIFY2(
                !reader->text(QAccessible::Name).isEmpty(),
                qPrintable(QStringLiteral("%1 (a %2 in %3 %4)")
                               .arg(control->objectName(),
                                    QLatin1String(control->metaObject()->className()),
                                    QLatin1String(control->parent()->metaObject()->className()),
                                    control->parent()->objectName())));
        // For every other control with a tooltip, the accessible description is exactly the
        // tooltip text.
        if (!control->toolTip().isEmpty() && !alike.contains(control))
            QCOMPARE(reader->text(QAccessible::Description), control->toolTip());
    }
}

namespace {
// What a screen reader meets of a bar: the inner bar that takes the focus.
QAccessibleInterface* readerOf(VScrollBar* bar) {
    // Returns the interface for the inner QScrollBar, not the wrapper.
    return QAccessible::queryAccessibleInterface(bar->bar());
}
} // namespace

void WindowLayout::screenReadersHearTheReadouts_data() {
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<int>("displayMode");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::addColumn<int>("rawAtMiddle");
    QTest::addColumn<QString>("description");
    // Readouts v, 64 - v, v - 3 and v over the bars' raw ranges; the raw value for the middle
    // readout number, (lowest + highest) / 2, by the same formulas.
    struct Row {
        const char* tag;
        const char* bar;
        const char* readout;
        int displayMode;
        int lowest;
        int highest;
        int rawAtMiddle;
        const char* description;
    };
    // Worked middles: Position H side by side is (1 + 123) / 2 = 62, raw 62. Position V is (1 +
    // 58) / 2 = 29, raw 64 - 29 = 35. Size H is (1 + 12) / 2 = 6, raw 6 + 3 = 9. Size V is (1 + 3)
    // / 2 = 2, raw 2.
    const Row rows[] = {
        {"Position H, side by side", "HpScroll", "Hpos", 0, 1, 123, 62,
         "horizontal position of the on-screen display"},
        {"Position H, stacked", "HpScroll", "Hpos", 1, 1, 194, 97,
         "horizontal position of the on-screen display"},
        {"Position V", "VpScroll", "Vpos", 0, 1, 58, 64 - 29,
         "vertical position of the on-screen display"},
        {"Size H", "HsScroll", "Hsize", 0, 1, 12, 6 + 3,
         "horizontal size of the on-screen display"},
        {"Size V", "VsScroll", "Vsize", 2, 1, 3, 2, "vertical size of the on-screen display"},
    };
    for (const Row& row : rows)
        QTest::newRow(row.tag) << row.bar << row.readout << row.displayMode << row.lowest
                               << row.highest << row.rawAtMiddle << row.description;
}

void WindowLayout::screenReadersHearTheReadouts() {
    QFETCH(QString, bar);
    QFETCH(QString, readout);
    QFETCH(int, displayMode);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QFETCH(int, rawAtMiddle);
    QFETCH(QString, description);
    PanelFixture fixture;
    // Display mode sets the H position range: 0, side by side, caps it at 123; 1, stacked, at 194.
    fixture.writeStartup(QStringLiteral("Dmode=%1\n").arg(displayMode));
    P731k& panel = fixture.start();
    auto* scroll = panel.findChild<VScrollBar*>(bar);
    auto* box = panel.findChild<QLineEdit*>(readout);
    QAccessibleInterface* reader = readerOf(scroll);
    QAccessibleValueInterface* value = reader->valueInterface();
    QVERIFY(value);
    QCOMPARE(reader->text(QAccessible::Description), description);
    // The range and current value a reader speaks are readout numbers, not the raw bar values.
    QCOMPARE(value->minimumValue().toInt(), lowest);
    QCOMPARE(value->maximumValue().toInt(), highest);
    QCOMPARE(value->minimumStepSize().toInt(), 1);
    QCOMPARE(value->currentValue().toInt(), box->text().toInt());

    // The readout stays text that a screen reader reads.
    QAccessibleInterface* boxReader = QAccessible::queryAccessibleInterface(box);
    QVERIFY(boxReader->textInterface());
    QCOMPARE(boxReader->textInterface()->text(0, boxReader->textInterface()->characterCount()),
             box->text());

    // Setting the number puts it in the readout, the way any change does; a number outside
    // the range goes to its end.
    QSignalSpy changes(scroll, &VScrollBar::changed);
    // Integer division, so the middle rounds down.
    const int middle = (lowest + highest) / 2;
    // In order: each end, a fraction that rounds to the middle, a huge number, and values just
    // past each end. Past-the-end values clamp to that end.
    const std::pair<double, int> settings[] = {
        {double(highest), highest}, {double(lowest), lowest},
        {middle + 0.4, middle},     {1e12, highest},
        {highest + 5.0, highest},   {lowest - 5.0, lowest},
    };
    for (const auto& [wanted, shown] : settings) {
        const int changesBefore = int(changes.size());
        const QString before = box->text();
        value->setCurrentValue(wanted);
        QCOMPARE(box->text(), QString::number(shown));
        QCOMPARE(value->currentValue().toInt(), shown);
        // Exactly one changed() is expected when the readout text moves and none when it does not.
        // The 1e12 and highest + 5 steps both give highest, so the second step emits nothing.
        QCOMPARE(int(changes.size()), changesBefore + (before == box->text() ? 0 : 1));
    }
    // Not a number: nothing moves.
    value->setCurrentValue(QStringLiteral("up"));
    // The last setting left the readout at lowest, and a non-numeric value keeps it there.
    QCOMPARE(box->text(), QString::number(lowest));

    // Moving the thumb up raises the readout and the spoken number alike.
    scroll->bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // One step up raises the readout by one even where the raw value falls. For Position V,
    // readout 1 is raw 63 and readout 2 is raw 62.
    QCOMPARE(box->text(), QString::number(lowest + 1));
    QCOMPARE(value->currentValue().toInt(), lowest + 1);

    // The unit and the settings still get the raw value.
    value->setCurrentValue(middle);
    // Not a number from a middle value: the bar stays where it is, at no end.
    value->setCurrentValue(qQNaN());
    // NaN changes nothing either, so the readout still shows the middle set just before.
    QCOMPARE(box->text(), QString::number(middle));
    sendDataButton(panel)->click();
    const QByteArray sent = fixture.line(1).readExactly(25);
    QCOMPARE(sent.size(), 25);
    // The DisplaySetup payload carries the bars from its third byte on in this order.
    const QList<VScrollBar*> inFrameOrder{vPositionBar(panel), vSizeBar(panel), hSizeBar(panel),
                                          hPositionBar(panel)};
    // The raw value behind the middle readout, for example 35 for Position V, is what the bar
    // holds, what goes out on the line and what gets stored.
    QCOMPARE(scroll->value(), rawAtMiddle);
    // Byte 2 plus the bar's position in the frame order. Position V is at index 2 and Position H
    // at index 5, matching the c2 checked in tst_video_insert.
    QCOMPARE(int(quint8(sent.at(2 + inFrameOrder.indexOf(scroll)))), rawAtMiddle);
    QCOMPARE(box->text(), QString::number(middle));
    // Each bar's settings key is its readout's name.
    QCOMPARE(fixture.stored(readout), QString::number(rawAtMiddle));
}

void WindowLayout::screenReadersTellAlikeButtonsApart() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    const std::tuple<QPushButton*, QString, QString> buttons[] = {
        {generatorModeSetButton(panel), "SET", "set the generator to the selected frame rate"},
        {timeSetButton(panel), "SET", "preset the time"},
        {userSetButton(panel), "SET", "preset the user bits"},
        {timeJamButton(panel), "JAM", "jam the time from the reader"},
        {userJamButton(panel), "JAM", "jam the user bits from the reader"},
        {timeClearButton(panel), "CLR", "clear the time to 00:00:00:00"},
        {userClearButton(panel), "CLR", "clear the user bits to 00:00:00:00"},
    };
    for (const auto& [button, caption, description] : buttons) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(reader->text(QAccessible::Name), caption);
        QCOMPARE(reader->text(QAccessible::Description), description);
    }
}

void WindowLayout::screenReadersEditPresetsAsTheKeysDo_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits replace") << "replace"
                                    << "12345678"
                                    << "12345678";
    QTest::newRow("digits insert") << "insert"
                                   << "12345678"
                                   << "12345678";
    QTest::newRow("digits as the value") << "value"
                                         << "12345678"
                                         << "12345678";
    // Nine digits are cut to the box's eight.
    QTest::newRow("too many digits") << "replace"
                                     << "123456789"
                                     << "12345678";
    // Text an assistive technology puts in whole meets the box's rule as a paste does.
    QTest::newRow("letters replace") << "replace"
                                     << "12ab5678"
                                     << "1234";
    QTest::newRow("letters insert") << "insert"
                                    << "ab"
                                    << "1234";
    QTest::newRow("separators") << "replace"
                                << "12:34:56:78"
                                << "1234";
    QTest::newRow("letters as the value") << "value"
                                          << "12ab5678"
                                          << "1234";
}

void WindowLayout::screenReadersEditPresetsAsTheKeysDo() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, kept);
    PanelFixture fixture;
    P731k& panel = fixture.start();
    for (auto [box, set] : {std::pair{timePresetBox(panel), timeSetButton(panel)},
                            std::pair{userPresetBox(panel), userSetButton(panel)}}) {
        // Each edit starts from 1234, so a refused edit shows as 1234 still in the box.
        box->setText(QStringLiteral("1234"));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
        QAccessibleEditableTextInterface* editor = reader->editableTextInterface();
        QVERIFY(editor);
        // The three routes are replacing all the text, inserting at the start, and setting the
        // value directly.
        if (edit == QStringLiteral("replace"))
            editor->replaceText(0, int(box->text().size()), text);
        else if (edit == QStringLiteral("insert"))
            editor->insertText(0, text);
        else
            reader->setText(QAccessible::Value, text);
        QCOMPARE(box->text(), kept);
        // Only digits ever reach the line, eight of them.
        set->click();
        const QByteArray sent = fixture.line(1).readFor();
        QCOMPARE(sent.isEmpty(), kept.size() != 8);
        if (!sent.isEmpty())
            QCOMPARE(sent.left(8), kept.toLatin1());
    }
}

QTEST_MAIN(WindowLayout)
#include "tst_window_layout.moc"
