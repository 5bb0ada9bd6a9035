// SPDX-License-Identifier: MIT
// The window and its controls: kinds, places, sizes, captions, colours, fonts and tooltips.
#include "P731k.h"
#include "device/CommandWords.h"
#include "device/Readouts.h"
#include "device/StartupSettings.h"
#include "widgets/ButtonKeys.h"
#include "widgets/DropDownList.h"
#include "line/SerialControl.h"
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

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    place(Image1, 720, 120, 1200, 900);
    // The same drawing at twice the pixels, for screens that scale by 2.
    QIcon picture;
    picture.addFile(QStringLiteral(":/vx731k/image1.bmp"), QSize(80, 60));
    picture.addFile(QStringLiteral(":/vx731k/image1@2x.png"), QSize(160, 120));
    Image1->setPixmap(picture.pixmap(QSize(80, 60), qApp->devicePixelRatio()));

    Label8 = label(this, "Label8", QStringLiteral("Serial Port:"), Qt::AlignRight,
                   {3000, 240, 975, 255});
    CommSel = list(this, "CommSel",
                   {QStringLiteral("Com1:"), QStringLiteral("Com2:"), QStringLiteral("Com3:"),
                    QStringLiteral("Com4:"), QStringLiteral("Com5:"), QStringLiteral("Com6:"),
                    QStringLiteral("Com7:"), QStringLiteral("Com8:"), QStringLiteral("Com9:")},
                   orange, {3000, 600, 975, 315});
    for (int index = 0; index < CommSel->count(); ++index)
        CommSel->setItemDataAt(index, index + 1);

    Run = button(this, "Run", QStringLiteral("RUN"), green, {}, {240, 1680, 855, 375});
    Hold = button(this, "Hold", QStringLiteral("HOLD"), red, {}, {240, 2160, 855, 375});
    GenMode = button(this, "GenMode", QStringLiteral("GEN"), cyan, {}, {1440, 1680, 855, 375});
    ReadMode = button(this, "ReadMode", QStringLiteral("READ"), cyan, {}, {1440, 2160, 855, 375});
    RegenOff = button(this, "RegenOff", QStringLiteral("REGEN OFF"), cyan,
                      QStringLiteral("Turn Off Regenerate Mode"), {2640, 1680, 1575, 375});
    RegenOn = button(this, "RegenOn", QStringLiteral("REGEN ON"), cyan,
                     QStringLiteral("Turn On Regenerate Mode"), {2640, 2160, 1575, 375});
    Frame3 = frame(this, "Frame3", QStringLiteral("TC Generator Mode"), {120, 3120, 4215, 1095});
    Frame1 = frame(this, "Frame1", QStringLiteral("Generator Preset"), {120, 4680, 4215, 1335});
    Frame2 = frame(this, "Frame2", QStringLiteral("Video Insert"), {4440, 120, 4935, 5895});
    MSComm1 = new SerialControl(this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));
    MSComm1->setChoiceCaption(QStringLiteral("\"Serial Port:\""));

    TCMode = list(Frame3, "TCMode", meanings(valueWords(CommandCode::TcMode)), yellow,
                  {480, 480, 2055, 315});
    ModeSetButton = button(Frame3, "ModeSetButton", QStringLiteral("SET"), cyan,
                           QStringLiteral("Set Selected Mode"), {3120, 480, 615, 300});
    ModeSetButton->setFont(arialFont());

    Label2 = label(Frame1, "Label2", QStringLiteral("TIME:"), Qt::AlignRight, {240, 375, 615, 255});
    TimeSet =
        presetBox(Frame1, "TimeSet", QStringLiteral("HourMinuteSecondFrame (00000000-23595929)"),
                  {960, 360, 975, 285});
    TimeSetButton = button(Frame1, "TimeSetButton", QStringLiteral("SET"), cyan,
                           QStringLiteral("Set Time"), {2040, 360, 615, 300});
    TimeSetButton->setFont(arialFont());
    JamTime = button(Frame1, "JamTime", QStringLiteral("JAM"), cyan,
                     QStringLiteral("Jam Time from Reader"), {2760, 360, 615, 300});
    ClrTime = button(Frame1, "ClrTime", QStringLiteral("CLR"), cyan,
                     QStringLiteral("Reset Time to 00:00:00:00"), {3480, 360, 615, 300});
    Label7 = label(Frame1, "Label7", QStringLiteral("USER:"), Qt::AlignRight, {240, 840, 615, 255});
    UserSet =
        presetBox(Frame1, "UserSet", QStringLiteral("(00000000-99999999)"), {960, 840, 975, 285});
    UserSetButton = button(Frame1, "UserSetButton", QStringLiteral("SET"), cyan,
                           QStringLiteral("Set User Bits"), {2040, 840, 615, 300});
    UserSetButton->setFont(arialFont());
    JamUser = button(Frame1, "JamUser", QStringLiteral("JAM"), cyan,
                     QStringLiteral("Jam User Bits From Reader"), {2760, 840, 615, 300});
    ClrUser = button(Frame1, "ClrUser", QStringLiteral("CLR"), cyan,
                     QStringLiteral("Reset User Bits to 00:00:00:00"), {3480, 840, 615, 300});

    Label1 = label(Frame2, "Label1", QStringLiteral("POSITION"), Qt::AlignHCenter,
                   {1080, 360, 1095, 255});
    Label5 =
        label(Frame2, "Label5", QStringLiteral("SIZE"), Qt::AlignHCenter, {3000, 360, 615, 255});
    Label3 = label(Frame2, "Label3", QStringLiteral("H"), Qt::AlignHCenter, {1200, 600, 255, 255});
    Label4 = label(Frame2, "Label4", QStringLiteral("V"), Qt::AlignHCenter, {1800, 600, 255, 255});
    Label6 = label(Frame2, "Label6", QStringLiteral("H"), Qt::AlignHCenter, {2880, 600, 255, 255});
    Label9 = label(Frame2, "Label9", QStringLiteral("V"), Qt::AlignHCenter, {3480, 600, 255, 255});
    HpScroll = bar(Frame2, "HpScroll", 194, 1, 1, {1080, 960, 495, 1575});
    VpScroll = bar(Frame2, "VpScroll", 6, 63, 63, {1680, 960, 495, 1575});
    HsScroll = bar(Frame2, "HsScroll", 15, 4, 4, {2760, 960, 495, 1575});
    VsScroll = bar(Frame2, "VsScroll", 3, 1, 1, {3360, 960, 495, 1575});
    Hpos = readout(Frame2, "Hpos", {1080, 2640, 495, 285});
    Vpos = readout(Frame2, "Vpos", {1680, 2640, 495, 285});
    Hsize = readout(Frame2, "Hsize", {2760, 2640, 495, 285});
    Vsize = readout(Frame2, "Vsize", {3360, 2640, 495, 285});
    Label10 = label(Frame2, "Label10", QStringLiteral("Window Mode:"), Qt::AlignRight,
                    {240, 3240, 1335, 255});
    WindowMode =
        list(Frame2, "WindowMode", captions(windowModeEntries()), yellow, {1680, 3240, 3015, 315});
    Label11 = label(Frame2, "Label11", QStringLiteral("Display Mode:"), Qt::AlignRight,
                    {240, 3720, 1335, 255});
    DisplayMode = list(Frame2, "DisplayMode", captions(displayModeEntries()), yellow,
                       {1680, 3720, 3015, 315});
    BlockFont = new QCheckBox(QStringLiteral("Block Font"), Frame2);
    BlockFont->setObjectName(QStringLiteral("BlockFont"));
    place(BlockFont, 480, 4440, 1335, 255);
    BlockFont->setLayoutDirection(Qt::RightToLeft);
    paint(BlockFont, QPalette::Window, lightGrey);
    BlockFont->setAutoFillBackground(true);
    SendButton = button(Frame2, "SendButton", QStringLiteral("SEND DATA"), cyan,
                        QStringLiteral("Send Video Display Settings"), {3360, 4320, 1335, 495});
    BlankButton =
        button(Frame2, "BlankButton", QStringLiteral("BLANK"), red,
               QStringLiteral("Blank the On-Screen time display"), {240, 5280, 1095, 375});
    UnBlank = button(Frame2, "UnBlank", QStringLiteral("UNBLANK"), green,
                     QStringLiteral("Restore the On-Screen time display"), {1440, 5280, 1095, 375});
    Reset =
        button(Frame2, "Reset", QStringLiteral("SET TO DEFAULTS"), yellow,
               QStringLiteral("Reset display to default Position & Mode"), {2640, 5280, 2055, 375});
    nameForScreenReaders();
}

void P731k::nameForScreenReaders() {
    // Controls without a caption of their own take the caption that labels them.
    const std::pair<QWidget*, QString> labelled[] = {
        {Image1, QStringLiteral("VX-731K")},
        {CommSel, QStringLiteral("Serial Port")},
        {TCMode, QStringLiteral("TC Generator Mode")},
        {TimeSet, QStringLiteral("TIME")},
        {UserSet, QStringLiteral("USER")},
        {HpScroll, QStringLiteral("Position H")},
        {VpScroll, QStringLiteral("Position V")},
        {HsScroll, QStringLiteral("Size H")},
        {VsScroll, QStringLiteral("Size V")},
        {Hpos, QStringLiteral("Position H")},
        {Vpos, QStringLiteral("Position V")},
        {Hsize, QStringLiteral("Size H")},
        {Vsize, QStringLiteral("Size V")},
        {WindowMode, QStringLiteral("Window Mode")},
        {DisplayMode, QStringLiteral("Display Mode")},
    };
    // Where the desktop takes a list's name from its label (Linux), the label names it.
    for (const auto& [label, control] : {std::pair<QLabel*, QWidget*>{Label8, CommSel},
                                         {Label10, WindowMode},
                                         {Label11, DisplayMode},
                                         {Label2, TimeSet},
                                         {Label7, UserSet}})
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
        {ModeSetButton, QStringLiteral("set the generator to the selected frame rate")},
        {TimeSetButton, QStringLiteral("preset the time")},
        {UserSetButton, QStringLiteral("preset the user bits")},
        {JamTime, QStringLiteral("jam the time from the reader")},
        {JamUser, QStringLiteral("jam the user bits from the reader")},
        {ClrTime, QStringLiteral("clear the time to 00:00:00:00")},
        {ClrUser, QStringLiteral("clear the user bits to 00:00:00:00")},
        {HpScroll, QStringLiteral("horizontal position of the on-screen display")},
        {VpScroll, QStringLiteral("vertical position of the on-screen display")},
        {HsScroll, QStringLiteral("horizontal size of the on-screen display")},
        {VsScroll, QStringLiteral("vertical size of the on-screen display")},
    };
    // A screen reader hears and sets each bar in the numbers its readout shows.
    VpScroll->setReadout(Readouts::vposReadout, Readouts::vposValue);
    HsScroll->setReadout(Readouts::hsizeReadout, Readouts::hsizeValue);
    for (const auto& [control, description] : described) {
        control->setAccessibleDescription(description);
        if (auto* scroll = qobject_cast<VScrollBar*>(control))
            scroll->bar()->setAccessibleDescription(description);
    }
}

void P731k::setTabOrder() {
    const QList<QWidget*> order{
        Run,           Hold,       GenMode,       ReadMode, RegenOff, RegenOn,  TCMode,
        ModeSetButton, TimeSet,    TimeSetButton, JamTime,  ClrTime,  UserSet,  UserSetButton,
        JamUser,       ClrUser,    HpScroll,      VpScroll, HsScroll, VsScroll, WindowMode,
        DisplayMode,   SendButton, BlankButton,   UnBlank,  Reset,    CommSel,  BlockFont};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
