// SPDX-License-Identifier: MIT
// The window and its controls: kinds, places, sizes, captions, colours, fonts and tooltips.
#include "P731k.h"
#include "device/CommandWords.h"
#include "device/Readouts.h"
#include "device/StartupSettings.h"
#include "widgets/ButtonKeys.h"
#include "widgets/DropDownList.h"
#include "line/MSComm.h"
#include "widgets/PanelStyle.h"
#include "widgets/TextBox.h"
#include "widgets/VScrollBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>

namespace {

constexpr int twipsPerPixel = 15;

constexpr QRgb lightGrey = 0xC0C0C0;
constexpr QRgb cyan = 0x00FFFF;
constexpr QRgb green = 0x00FF00;
constexpr QRgb red = 0xFF0000;
constexpr QRgb yellow = 0xFFFF00;
constexpr QRgb orange = 0xFF8000;
constexpr QRgb black = 0x000000;
constexpr QRgb white = 0xFFFFFF;

constexpr qreal fontPoints = 8.25;

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left / twipsPerPixel, top / twipsPerPixel, width / twipsPerPixel,
                        height / twipsPerPixel);
}

void paint(QWidget* widget, QPalette::ColorRole role, QRgb rgb) {
    QPalette palette = widget->palette();
    palette.setColor(role, QColor::fromRgb(rgb));
    widget->setPalette(palette);
}

// Bold sans serif fonts in the order of preference; the first one the system has serves.
QFont boldFont(QStringList families) {
    families << QStringLiteral("Liberation Sans") << QStringLiteral("Arimo")
             << QStringLiteral("Helvetica") << QStringLiteral("DejaVu Sans");
    // Only families the system has: each missing one costs a fallback search in every lookup.
    const QStringList installed = QFontDatabase::families();
    families.removeIf([&](const QString& family) { return !installed.contains(family); });
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(fontPoints);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QFont windowFont() {
    return boldFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                     QStringLiteral("Arial")});
}

QFont arialFont() {
    return boldFont({QStringLiteral("Arial")});
}

QPushButton* button(QWidget* container, const char* name, const QString& caption, QRgb face,
                    const QString& tooltip, QRect twips) {
    auto* b = new QPushButton(caption, container);
    b->setObjectName(QLatin1String(name));
    place(b, twips.x(), twips.y(), twips.width(), twips.height());
    paint(b, QPalette::Button, face);
    b->setAutoFillBackground(true);
    PanelStyle::markFlatFace(b);
    pressOnReturn(b);
    b->setToolTip(tooltip);
    return b;
}

QLabel* label(QWidget* container, const char* name, const QString& caption, Qt::Alignment alignment,
              QRect twips) {
    auto* l = new QLabel(caption, container);
    l->setObjectName(QLatin1String(name));
    place(l, twips.x(), twips.y(), twips.width(), twips.height());
    l->setAlignment(alignment | Qt::AlignTop);
    paint(l, QPalette::Window, lightGrey);
    l->setAutoFillBackground(true);
    return l;
}

QGroupBox* frame(QWidget* container, const char* name, const QString& caption, QRect twips) {
    auto* f = new QGroupBox(caption, container);
    f->setObjectName(QLatin1String(name));
    place(f, twips.x(), twips.y(), twips.width(), twips.height());
    paint(f, QPalette::Window, lightGrey);
    return f;
}

DropDownList* list(QWidget* container, const char* name, const QStringList& entries, QRgb back,
                   QRect twips) {
    auto* l = new DropDownList(entries, container);
    l->setObjectName(QLatin1String(name));
    place(l, twips.x(), twips.y(), twips.width(), twips.height());
    paint(l, QPalette::Button, back);
    paint(l, QPalette::Base, back);
    PanelStyle::markFlatFace(l);
    return l;
}

TextBox* presetBox(QWidget* container, const char* name, const QString& tooltip, QRect twips) {
    constexpr int presetLength = 8;
    auto* t = new TextBox(container);
    t->setObjectName(QLatin1String(name));
    place(t, twips.x(), twips.y(), twips.width(), twips.height());
    t->setMaxLength(presetLength);
    t->setToolTip(tooltip);
    // Pastes, drops and input methods bypass the key filter; they may only bring in digits.
    t->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), t));
    return t;
}

QStringList meanings(std::span<const ValueWord> values) {
    QStringList entries;
    for (const ValueWord& value : values)
        entries << QLatin1String(value.meaning);
    return entries;
}

QStringList captions(std::span<const ListEntry> listEntries) {
    QStringList entries;
    for (const ListEntry& entry : listEntries)
        entries << QLatin1String(entry.caption);
    return entries;
}

VScrollBar* bar(QWidget* container, const char* name, int top, int bottom, int value, QRect twips) {
    auto* b = new VScrollBar(top, bottom, value, container);
    b->setObjectName(QLatin1String(name));
    place(b, twips.x(), twips.y(), twips.width(), twips.height());
    return b;
}

QLineEdit* readout(QWidget* container, const char* name, QRect twips) {
    auto* r = new QLineEdit(container);
    r->setObjectName(QLatin1String(name));
    place(r, twips.x(), twips.y(), twips.width(), twips.height());
    r->setAlignment(Qt::AlignCenter);
    r->setReadOnly(true);
    r->setFocusPolicy(Qt::NoFocus);
    paint(r, QPalette::Base, black);
    paint(r, QPalette::Text, white);
    return r;
}

} // namespace

void P731k::createControls() {
    constexpr int clientWidth = 632;
    constexpr int clientHeight = 416;

    setObjectName(QStringLiteral("P731k"));
    setWindowTitle(QStringLiteral("VX-731K Control Panel"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, clientHeight);
    paint(this, QPalette::Window, lightGrey);
    paint(this, QPalette::Button, lightGrey);
    setAutoFillBackground(true);
    setFont(windowFont());
    QIcon icon;
    for (const int side : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/vx731k/icon-%1.png").arg(side), QSize(side, side));
    setWindowIcon(icon);

    unitPicture = new QLabel(this);
    unitPicture->setObjectName(QStringLiteral("Image1"));
    place(unitPicture, 720, 120, 1200, 900);
    // The same drawing at twice the pixels, for screens that scale by 2.
    QIcon picture;
    picture.addFile(QStringLiteral(":/vx731k/image1.bmp"), QSize(80, 60));
    picture.addFile(QStringLiteral(":/vx731k/image1@2x.png"), QSize(160, 120));
    unitPicture->setPixmap(picture.pixmap(QSize(80, 60), qApp->devicePixelRatio()));

    portCaption = label(this, "Label8", QStringLiteral("Serial Port:"), Qt::AlignRight,
                        {3000, 240, 975, 255});
    portList = list(this, "CommSel",
                    {QStringLiteral("Com1:"), QStringLiteral("Com2:"), QStringLiteral("Com3:"),
                     QStringLiteral("Com4:"), QStringLiteral("Com5:"), QStringLiteral("Com6:"),
                     QStringLiteral("Com7:"), QStringLiteral("Com8:"), QStringLiteral("Com9:")},
                    orange, {3000, 600, 975, 315});
    for (int index = 0; index < portList->count(); ++index)
        portList->setItemDataAt(index, index + 1);

    runButton = button(this, "Run", QStringLiteral("RUN"), green, {}, {240, 1680, 855, 375});
    holdButton = button(this, "Hold", QStringLiteral("HOLD"), red, {}, {240, 2160, 855, 375});
    generateButton =
        button(this, "GenMode", QStringLiteral("GEN"), cyan, {}, {1440, 1680, 855, 375});
    readButton = button(this, "ReadMode", QStringLiteral("READ"), cyan, {}, {1440, 2160, 855, 375});
    regenOffButton = button(this, "RegenOff", QStringLiteral("REGEN OFF"), cyan,
                            QStringLiteral("Turn Off Regenerate Mode"), {2640, 1680, 1575, 375});
    regenOnButton = button(this, "RegenOn", QStringLiteral("REGEN ON"), cyan,
                           QStringLiteral("Turn On Regenerate Mode"), {2640, 2160, 1575, 375});
    generatorModeFrame =
        frame(this, "Frame3", QStringLiteral("TC Generator Mode"), {120, 3120, 4215, 1095});
    presetFrame =
        frame(this, "Frame1", QStringLiteral("Generator Preset"), {120, 4680, 4215, 1335});
    videoInsertFrame =
        frame(this, "Frame2", QStringLiteral("Video Insert"), {4440, 120, 4935, 5895});
    MSComm1 = new MSComm(StartupSettings::application, this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));

    generatorModeList =
        list(generatorModeFrame, "TCMode", meanings(valueWords(CommandCode::TcMode)), yellow,
             {480, 480, 2055, 315});
    generatorModeSetButton =
        button(generatorModeFrame, "ModeSetButton", QStringLiteral("SET"), cyan,
               QStringLiteral("Set Selected Mode"), {3120, 480, 615, 300});
    generatorModeSetButton->setFont(arialFont());

    timeCaption =
        label(presetFrame, "Label2", QStringLiteral("TIME:"), Qt::AlignRight, {240, 375, 615, 255});
    timePresetBox = presetBox(presetFrame, "TimeSet",
                              QStringLiteral("HourMinuteSecondFrame (00000000-23595929)"),
                              {960, 360, 975, 285});
    timeSetButton = button(presetFrame, "TimeSetButton", QStringLiteral("SET"), cyan,
                           QStringLiteral("Set Time"), {2040, 360, 615, 300});
    timeSetButton->setFont(arialFont());
    timeJamButton = button(presetFrame, "JamTime", QStringLiteral("JAM"), cyan,
                           QStringLiteral("Jam Time from Reader"), {2760, 360, 615, 300});
    timeClearButton = button(presetFrame, "ClrTime", QStringLiteral("CLR"), cyan,
                             QStringLiteral("Reset Time to 00:00:00:00"), {3480, 360, 615, 300});
    userCaption =
        label(presetFrame, "Label7", QStringLiteral("USER:"), Qt::AlignRight, {240, 840, 615, 255});
    userPresetBox = presetBox(presetFrame, "UserSet", QStringLiteral("(00000000-99999999)"),
                              {960, 840, 975, 285});
    userSetButton = button(presetFrame, "UserSetButton", QStringLiteral("SET"), cyan,
                           QStringLiteral("Set User Bits"), {2040, 840, 615, 300});
    userSetButton->setFont(arialFont());
    userJamButton = button(presetFrame, "JamUser", QStringLiteral("JAM"), cyan,
                           QStringLiteral("Jam User Bits From Reader"), {2760, 840, 615, 300});
    userClearButton =
        button(presetFrame, "ClrUser", QStringLiteral("CLR"), cyan,
               QStringLiteral("Reset User Bits to 00:00:00:00"), {3480, 840, 615, 300});

    positionCaption = label(videoInsertFrame, "Label1", QStringLiteral("POSITION"),
                            Qt::AlignHCenter, {1080, 360, 1095, 255});
    sizeCaption = label(videoInsertFrame, "Label5", QStringLiteral("SIZE"), Qt::AlignHCenter,
                        {3000, 360, 615, 255});
    hPositionCaption = label(videoInsertFrame, "Label3", QStringLiteral("H"), Qt::AlignHCenter,
                             {1200, 600, 255, 255});
    vPositionCaption = label(videoInsertFrame, "Label4", QStringLiteral("V"), Qt::AlignHCenter,
                             {1800, 600, 255, 255});
    hSizeCaption = label(videoInsertFrame, "Label6", QStringLiteral("H"), Qt::AlignHCenter,
                         {2880, 600, 255, 255});
    vSizeCaption = label(videoInsertFrame, "Label9", QStringLiteral("V"), Qt::AlignHCenter,
                         {3480, 600, 255, 255});
    hPositionBar = bar(videoInsertFrame, "HpScroll", 194, 1, 1, {1080, 960, 495, 1575});
    vPositionBar = bar(videoInsertFrame, "VpScroll", 6, 63, 63, {1680, 960, 495, 1575});
    hSizeBar = bar(videoInsertFrame, "HsScroll", 15, 4, 4, {2760, 960, 495, 1575});
    vSizeBar = bar(videoInsertFrame, "VsScroll", 3, 1, 1, {3360, 960, 495, 1575});
    hPositionReadout = readout(videoInsertFrame, "Hpos", {1080, 2640, 495, 285});
    vPositionReadout = readout(videoInsertFrame, "Vpos", {1680, 2640, 495, 285});
    hSizeReadout = readout(videoInsertFrame, "Hsize", {2760, 2640, 495, 285});
    vSizeReadout = readout(videoInsertFrame, "Vsize", {3360, 2640, 495, 285});
    windowModeCaption = label(videoInsertFrame, "Label10", QStringLiteral("Window Mode:"),
                              Qt::AlignRight, {240, 3240, 1335, 255});
    windowModeList = list(videoInsertFrame, "WindowMode", captions(windowModeEntries()), yellow,
                          {1680, 3240, 3015, 315});
    displayModeCaption = label(videoInsertFrame, "Label11", QStringLiteral("Display Mode:"),
                               Qt::AlignRight, {240, 3720, 1335, 255});
    displayModeList = list(videoInsertFrame, "DisplayMode", captions(displayModeEntries()), yellow,
                           {1680, 3720, 3015, 315});
    blockFontBox = new QCheckBox(QStringLiteral("Block Font"), videoInsertFrame);
    blockFontBox->setObjectName(QStringLiteral("BlockFont"));
    place(blockFontBox, 480, 4440, 1335, 255);
    blockFontBox->setLayoutDirection(Qt::RightToLeft);
    paint(blockFontBox, QPalette::Window, lightGrey);
    blockFontBox->setAutoFillBackground(true);
    sendDataButton = button(videoInsertFrame, "SendButton", QStringLiteral("SEND DATA"), cyan,
                            QStringLiteral("Send Video Display Settings"), {3360, 4320, 1335, 495});
    blankButton =
        button(videoInsertFrame, "BlankButton", QStringLiteral("BLANK"), red,
               QStringLiteral("Blank the On-Screen time display"), {240, 5280, 1095, 375});
    unblankButton =
        button(videoInsertFrame, "UnBlank", QStringLiteral("UNBLANK"), green,
               QStringLiteral("Restore the On-Screen time display"), {1440, 5280, 1095, 375});
    defaultsButton =
        button(videoInsertFrame, "Reset", QStringLiteral("SET TO DEFAULTS"), yellow,
               QStringLiteral("Reset display to default Position & Mode"), {2640, 5280, 2055, 375});
    nameForScreenReaders();
}

void P731k::nameForScreenReaders() {
    // Controls without a caption of their own take the caption that labels them.
    const std::pair<QWidget*, QString> labelled[] = {
        {unitPicture, QStringLiteral("VX-731K")},
        {portList, QStringLiteral("Serial Port")},
        {generatorModeList, QStringLiteral("TC Generator Mode")},
        {timePresetBox, QStringLiteral("TIME")},
        {userPresetBox, QStringLiteral("USER")},
        {hPositionBar, QStringLiteral("Position H")},
        {vPositionBar, QStringLiteral("Position V")},
        {hSizeBar, QStringLiteral("Size H")},
        {vSizeBar, QStringLiteral("Size V")},
        {hPositionReadout, QStringLiteral("Position H")},
        {vPositionReadout, QStringLiteral("Position V")},
        {hSizeReadout, QStringLiteral("Size H")},
        {vSizeReadout, QStringLiteral("Size V")},
        {windowModeList, QStringLiteral("Window Mode")},
        {displayModeList, QStringLiteral("Display Mode")},
    };
    // Where the desktop takes a list's name from its label (Linux), the label names it.
    for (const auto& [label, control] : {std::pair<QLabel*, QWidget*>{portCaption, portList},
                                         {windowModeCaption, windowModeList},
                                         {displayModeCaption, displayModeList},
                                         {timeCaption, timePresetBox},
                                         {userCaption, userPresetBox}})
        label->setBuddy(control);
    for (const auto& [control, name] : labelled) {
        control->setAccessibleName(name);
        // A bar takes the focus through its inner bar, which is what a screen reader meets.
        if (auto* scroll = qobject_cast<VScrollBar*>(control))
            scroll->bar()->setAccessibleName(name);
    }
    for (QLabel* label : findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->setAccessibleName(label->text().remove(QLatin1Char(':')));
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setAccessibleName(button->text());
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->setAccessibleName(group->title());
    for (QWidget* control : findChildren<QWidget*>())
        if (!control->toolTip().isEmpty())
            control->setAccessibleDescription(control->toolTip());
    describeForScreenReaders();
}

void P731k::describeForScreenReaders() {
    // Buttons whose captions repeat are told apart by what they do.
    const std::pair<QWidget*, QString> described[] = {
        {generatorModeSetButton, QStringLiteral("set the generator to the selected frame rate")},
        {timeSetButton, QStringLiteral("preset the time")},
        {userSetButton, QStringLiteral("preset the user bits")},
        {timeJamButton, QStringLiteral("jam the time from the reader")},
        {userJamButton, QStringLiteral("jam the user bits from the reader")},
        {timeClearButton, QStringLiteral("clear the time to 00:00:00:00")},
        {userClearButton, QStringLiteral("clear the user bits to 00:00:00:00")},
        {hPositionBar, QStringLiteral("horizontal position of the on-screen display")},
        {vPositionBar, QStringLiteral("vertical position of the on-screen display")},
        {hSizeBar, QStringLiteral("horizontal size of the on-screen display")},
        {vSizeBar, QStringLiteral("vertical size of the on-screen display")},
    };
    // A screen reader hears and sets each bar in the numbers its readout shows.
    vPositionBar->setReadout(Readouts::vposReadout, Readouts::vposValue);
    hSizeBar->setReadout(Readouts::hsizeReadout, Readouts::hsizeValue);
    for (const auto& [control, description] : described) {
        control->setAccessibleDescription(description);
        if (auto* scroll = qobject_cast<VScrollBar*>(control))
            scroll->bar()->setAccessibleDescription(description);
    }
}

void P731k::setTabOrder() {
    const QList<QWidget*> order{
        runButton,      holdButton,      generateButton,    readButton,
        regenOffButton, regenOnButton,   generatorModeList, generatorModeSetButton,
        timePresetBox,  timeSetButton,   timeJamButton,     timeClearButton,
        userPresetBox,  userSetButton,   userJamButton,     userClearButton,
        hPositionBar,   vPositionBar,    hSizeBar,          vSizeBar,
        windowModeList, displayModeList, sendDataButton,    blankButton,
        unblankButton,  defaultsButton,  portList,          blockFontBox};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
