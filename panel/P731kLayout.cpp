// SPDX-License-Identifier: MIT
// The window and its controls: kinds, places, sizes, tab order, captions, colours, fonts and
// tooltips.
#include "P731k.h"
#include "PanelWords.h"
#include "Presses.h"
#include "line/SerialControl.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandWords.h"
#include "protocol/Readouts.h"
#include "widgets/ButtonKeys.h"
#include "widgets/DropDownList.h"
#include "widgets/PanelStyle.h"
#include "widgets/TextBox.h"
#include "widgets/VScrollBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <map>
#include <optional>
#include <ranges>
#include <type_traits>
#include <variant>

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

void place(QWidget* widget, QRect twips) {
    widget->setGeometry(twips.x() / twipsPerPixel, twips.y() / twipsPerPixel,
                        twips.width() / twipsPerPixel, twips.height() / twipsPerPixel);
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

QStringList portEntries() {
    QStringList entries;
    for (int port = StartupSettings::port.low; port <= StartupSettings::port.high; ++port)
        entries << QStringLiteral("Com%1:").arg(port);
    return entries;
}

enum class Kind { Picture, Label, List, Button, Frame, PresetBox, Bar, Readout, CheckBox };

// The values at a bar's two ends; each bar starts at its bottom end.
struct BarEnds {
    int top = 0;
    int bottom = 0;
};

QWidget* picture(QWidget* container) {
    auto* p = new QLabel(container);
    // The same drawing at twice the pixels, for screens that scale by 2.
    QIcon drawing;
    drawing.addFile(QStringLiteral(":/vx731k/image1.bmp"), QSize(80, 60));
    drawing.addFile(QStringLiteral(":/vx731k/image1@2x.png"), QSize(160, 120));
    p->setPixmap(drawing.pixmap(QSize(80, 60), qApp->devicePixelRatio()));
    return p;
}

QWidget* label(QWidget* container, const QString& caption, Qt::Alignment alignment, QRgb back) {
    auto* l = new QLabel(caption, container);
    l->setAlignment(alignment | Qt::AlignTop);
    paint(l, QPalette::Window, back);
    l->setAutoFillBackground(true);
    return l;
}

QWidget* list(QWidget* container, const QStringList& entries, QRgb back) {
    auto* l = new DropDownList(entries, container);
    paint(l, QPalette::Button, back);
    paint(l, QPalette::Base, back);
    PanelStyle::markFlatFace(l);
    return l;
}

QWidget* button(QWidget* container, const QString& caption, QRgb face, const QString& tooltip) {
    auto* b = new QPushButton(caption, container);
    paint(b, QPalette::Button, face);
    b->setAutoFillBackground(true);
    PanelStyle::markFlatFace(b);
    pressOnReturn(b);
    b->setToolTip(tooltip);
    return b;
}

QWidget* frame(QWidget* container, const QString& caption, QRgb back) {
    auto* f = new QGroupBox(caption, container);
    paint(f, QPalette::Window, back);
    return f;
}

QWidget* presetBox(QWidget* container, const QString& tooltip) {
    auto* t = new TextBox(container);
    t->setMaxLength(presetLength);
    t->setToolTip(tooltip);
    // Pastes, drops and input methods bypass the key filter; they may only bring in digits.
    t->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), t));
    return t;
}

QWidget* readout(QWidget* container, QRgb back) {
    auto* r = new QLineEdit(container);
    r->setAlignment(Qt::AlignCenter);
    r->setReadOnly(true);
    r->setFocusPolicy(Qt::NoFocus);
    paint(r, QPalette::Base, back);
    paint(r, QPalette::Text, white);
    return r;
}

QWidget* checkBox(QWidget* container, const QString& caption, QRgb back) {
    auto* c = new QCheckBox(caption, container);
    c->setLayoutDirection(Qt::RightToLeft);
    paint(c, QPalette::Window, back);
    c->setAutoFillBackground(true);
    return c;
}

// A control's pointer in the window, of the control's own type; none for captions that no
// handler needs.
template <class Control> using MemberOf = Control* P731k::*;
using Member = std::variant<std::monostate, MemberOf<QLabel>, MemberOf<DropDownList>,
                            MemberOf<QPushButton>, MemberOf<QGroupBox>, MemberOf<TextBox>,
                            MemberOf<VScrollBar>, MemberOf<QLineEdit>, MemberOf<QCheckBox>>;

// One control of the window: its kind, its name as its objectName, the frame it sits in (none
// for the window itself), its place and size in twips, its place in the tab order if it
// takes the focus (the numbers missing belong to controls that take none), and what it shows.
struct ControlRow {
    Kind kind;
    const char* name;
    Member member;
    MemberOf<QGroupBox> container = nullptr;
    QRect twips;
    std::optional<int> tabPlace = {};
    QString caption = {};
    QRgb colour = lightGrey;
    QString tooltip = {};
    Qt::Alignment alignment = {};
    QStringList entries = {};
    BarEnds ends = {};
    bool arial = false;
};

QWidget* newControl(const ControlRow& row, QWidget* container) {
    switch (row.kind) {
    case Kind::Picture:
        return picture(container);
    case Kind::Label:
        return label(container, row.caption, row.alignment, row.colour);
    case Kind::List:
        return list(container, row.entries, row.colour);
    case Kind::Button:
        return button(container, row.caption, row.colour, row.tooltip);
    case Kind::Frame:
        return frame(container, row.caption, row.colour);
    case Kind::PresetBox:
        return presetBox(container, row.tooltip);
    case Kind::Bar:
        return new VScrollBar(row.ends.top, row.ends.bottom, row.ends.bottom, container);
    case Kind::Readout:
        return readout(container, row.colour);
    case Kind::CheckBox:
        return checkBox(container, row.caption, row.colour);
    }
    Q_UNREACHABLE();
}

// The focus moves through the controls in the order of their places.
void chainTabs(const std::map<int, QWidget*>& tabOrder) {
    QWidget* previous = nullptr;
    for (QWidget* control : std::views::values(tabOrder)) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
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

    using namespace StartupSettings;
    constexpr auto right = Qt::AlignRight;
    constexpr auto centred = Qt::AlignHCenter;
    constexpr auto generatorMode = &P731k::generatorModeFrame;
    constexpr auto preset = &P731k::presetFrame;
    constexpr auto videoInsert = &P731k::videoInsertFrame;
    // In the order of creation, which is the order of the window's children.
    // clang-format off
    const ControlRow rows[] = {
        {.kind = Kind::Picture, .name = "Image1", .member = &P731k::unitPicture,
         .twips = {720, 120, 1200, 900}},
        {.kind = Kind::Label, .name = "Label8", .member = &P731k::portCaption,
         .twips = {3000, 240, 975, 255}, .caption = PanelWords::portCaption,
         .alignment = right},
        {.kind = Kind::List, .name = "CommSel", .member = &P731k::portList,
         .twips = {3000, 600, 975, 315}, .tabPlace = 26, .colour = orange, .entries = portEntries()},
        {.kind = Kind::Button, .name = Presses::run.name, .member = &P731k::runButton,
         .twips = {240, 1680, 855, 375}, .tabPlace = 0,
         .caption = QLatin1String(Presses::run.caption), .colour = green},
        {.kind = Kind::Button, .name = Presses::hold.name, .member = &P731k::holdButton,
         .twips = {240, 2160, 855, 375}, .tabPlace = 1,
         .caption = QLatin1String(Presses::hold.caption), .colour = red},
        {.kind = Kind::Button, .name = Presses::generate.name, .member = &P731k::generateButton,
         .twips = {1440, 1680, 855, 375}, .tabPlace = 2,
         .caption = QLatin1String(Presses::generate.caption), .colour = cyan},
        {.kind = Kind::Button, .name = Presses::read.name, .member = &P731k::readButton,
         .twips = {1440, 2160, 855, 375}, .tabPlace = 3,
         .caption = QLatin1String(Presses::read.caption), .colour = cyan},
        {.kind = Kind::Button, .name = Presses::regenOff.name, .member = &P731k::regenOffButton,
         .twips = {2640, 1680, 1575, 375}, .tabPlace = 4,
         .caption = QLatin1String(Presses::regenOff.caption), .colour = cyan,
         .tooltip = QStringLiteral("Turn Off Regenerate Mode")},
        {.kind = Kind::Button, .name = Presses::regenOn.name, .member = &P731k::regenOnButton,
         .twips = {2640, 2160, 1575, 375}, .tabPlace = 5,
         .caption = QLatin1String(Presses::regenOn.caption), .colour = cyan,
         .tooltip = QStringLiteral("Turn On Regenerate Mode")},
        {.kind = Kind::Frame, .name = "Frame3", .member = generatorMode,
         .twips = {120, 3120, 4215, 1095}, .caption = QStringLiteral("TC Generator Mode")},
        {.kind = Kind::Frame, .name = "Frame1", .member = preset,
         .twips = {120, 4680, 4215, 1335}, .caption = QStringLiteral("Generator Preset")},
        {.kind = Kind::Frame, .name = "Frame2", .member = videoInsert,
         .twips = {4440, 120, 4935, 5895}, .caption = QStringLiteral("Video Insert")},

        {.kind = Kind::List, .name = "TCMode", .member = &P731k::generatorModeList,
         .container = generatorMode, .twips = {480, 480, 2055, 315}, .tabPlace = 6,
         .colour = yellow,
         .entries = meanings(valueWords(CommandCode::TcMode))},
        {.kind = Kind::Button, .name = Presses::generatorModeSet.name, .member = &P731k::generatorModeSetButton,
         .container = generatorMode, .twips = {3120, 480, 615, 300}, .tabPlace = 7,
         .caption = QLatin1String(Presses::generatorModeSet.caption), .colour = cyan,
         .tooltip = QStringLiteral("Set Selected Mode"), .arial = true},

        {.kind = Kind::Label, .name = "Label2", .member = &P731k::timeCaption,
         .container = preset, .twips = {240, 375, 615, 255}, .caption = QStringLiteral("TIME:"),
         .alignment = right},
        {.kind = Kind::PresetBox, .name = "TimeSet", .member = &P731k::timePresetBox,
         .container = preset, .twips = {960, 360, 975, 285}, .tabPlace = 8,
         .tooltip = QStringLiteral("HourMinuteSecondFrame (00000000-23595929)")},
        {.kind = Kind::Button, .name = Presses::timeSet.name, .member = &P731k::timeSetButton,
         .container = preset, .twips = {2040, 360, 615, 300}, .tabPlace = 9,
         .caption = QLatin1String(Presses::timeSet.caption),
         .colour = cyan, .tooltip = QStringLiteral("Set Time"), .arial = true},
        {.kind = Kind::Button, .name = Presses::timeJam.name, .member = &P731k::timeJamButton,
         .container = preset, .twips = {2760, 360, 615, 300}, .tabPlace = 10,
         .caption = QLatin1String(Presses::timeJam.caption),
         .colour = cyan, .tooltip = QStringLiteral("Jam Time from Reader")},
        {.kind = Kind::Button, .name = Presses::timeClear.name, .member = &P731k::timeClearButton,
         .container = preset, .twips = {3480, 360, 615, 300}, .tabPlace = 11,
         .caption = QLatin1String(Presses::timeClear.caption),
         .colour = cyan, .tooltip = QStringLiteral("Reset Time to 00:00:00:00")},
        {.kind = Kind::Label, .name = "Label7", .member = &P731k::userCaption,
         .container = preset, .twips = {240, 840, 615, 255}, .caption = QStringLiteral("USER:"),
         .alignment = right},
        {.kind = Kind::PresetBox, .name = "UserSet", .member = &P731k::userPresetBox,
         .container = preset, .twips = {960, 840, 975, 285}, .tabPlace = 12,
         .tooltip = QStringLiteral("(00000000-99999999)")},
        {.kind = Kind::Button, .name = Presses::userSet.name, .member = &P731k::userSetButton,
         .container = preset, .twips = {2040, 840, 615, 300}, .tabPlace = 13,
         .caption = QLatin1String(Presses::userSet.caption),
         .colour = cyan, .tooltip = QStringLiteral("Set User Bits"), .arial = true},
        {.kind = Kind::Button, .name = Presses::userJam.name, .member = &P731k::userJamButton,
         .container = preset, .twips = {2760, 840, 615, 300}, .tabPlace = 14,
         .caption = QLatin1String(Presses::userJam.caption),
         .colour = cyan, .tooltip = QStringLiteral("Jam User Bits From Reader")},
        {.kind = Kind::Button, .name = Presses::userClear.name, .member = &P731k::userClearButton,
         .container = preset, .twips = {3480, 840, 615, 300}, .tabPlace = 15,
         .caption = QLatin1String(Presses::userClear.caption),
         .colour = cyan, .tooltip = QStringLiteral("Reset User Bits to 00:00:00:00")},

        {.kind = Kind::Label, .name = "Label1", .member = {}, .container = videoInsert,
         .twips = {1080, 360, 1095, 255}, .caption = QStringLiteral("POSITION"),
         .alignment = centred},
        {.kind = Kind::Label, .name = "Label5", .member = {}, .container = videoInsert,
         .twips = {3000, 360, 615, 255}, .caption = QStringLiteral("SIZE"), .alignment = centred},
        {.kind = Kind::Label, .name = "Label3", .member = {}, .container = videoInsert,
         .twips = {1200, 600, 255, 255}, .caption = QStringLiteral("H"), .alignment = centred},
        {.kind = Kind::Label, .name = "Label4", .member = {}, .container = videoInsert,
         .twips = {1800, 600, 255, 255}, .caption = QStringLiteral("V"), .alignment = centred},
        {.kind = Kind::Label, .name = "Label6", .member = {}, .container = videoInsert,
         .twips = {2880, 600, 255, 255}, .caption = QStringLiteral("H"), .alignment = centred},
        {.kind = Kind::Label, .name = "Label9", .member = {}, .container = videoInsert,
         .twips = {3480, 600, 255, 255}, .caption = QStringLiteral("V"), .alignment = centred},
        {.kind = Kind::Bar, .name = "HpScroll", .member = &P731k::hPositionBar,
         .container = videoInsert, .twips = {1080, 960, 495, 1575}, .tabPlace = 16,
         .ends = {hpos.high, hpos.low}},
        {.kind = Kind::Bar, .name = "VpScroll", .member = &P731k::vPositionBar,
         .container = videoInsert, .twips = {1680, 960, 495, 1575}, .tabPlace = 17,
         .ends = {vpos.low, vpos.high}},
        {.kind = Kind::Bar, .name = "HsScroll", .member = &P731k::hSizeBar,
         .container = videoInsert, .twips = {2760, 960, 495, 1575}, .tabPlace = 18,
         .ends = {hsize.high, hsize.low}},
        {.kind = Kind::Bar, .name = "VsScroll", .member = &P731k::vSizeBar,
         .container = videoInsert, .twips = {3360, 960, 495, 1575}, .tabPlace = 19,
         .ends = {vsize.high, vsize.low}},
        {.kind = Kind::Readout, .name = "Hpos", .member = &P731k::hPositionReadout,
         .container = videoInsert, .twips = {1080, 2640, 495, 285}, .colour = black},
        {.kind = Kind::Readout, .name = "Vpos", .member = &P731k::vPositionReadout,
         .container = videoInsert, .twips = {1680, 2640, 495, 285}, .colour = black},
        {.kind = Kind::Readout, .name = "Hsize", .member = &P731k::hSizeReadout,
         .container = videoInsert, .twips = {2760, 2640, 495, 285}, .colour = black},
        {.kind = Kind::Readout, .name = "Vsize", .member = &P731k::vSizeReadout,
         .container = videoInsert, .twips = {3360, 2640, 495, 285}, .colour = black},
        {.kind = Kind::Label, .name = "Label10", .member = &P731k::windowModeCaption,
         .container = videoInsert, .twips = {240, 3240, 1335, 255},
         .caption = QStringLiteral("Window Mode:"), .alignment = right},
        {.kind = Kind::List, .name = "WindowMode", .member = &P731k::windowModeList,
         .container = videoInsert, .twips = {1680, 3240, 3015, 315}, .tabPlace = 20,
         .colour = yellow,
         .entries = captions(windowModeEntries())},
        {.kind = Kind::Label, .name = "Label11", .member = &P731k::displayModeCaption,
         .container = videoInsert, .twips = {240, 3720, 1335, 255},
         .caption = QStringLiteral("Display Mode:"), .alignment = right},
        {.kind = Kind::List, .name = "DisplayMode", .member = &P731k::displayModeList,
         .container = videoInsert, .twips = {1680, 3720, 3015, 315}, .tabPlace = 21,
         .colour = yellow,
         .entries = captions(displayModeEntries())},
        {.kind = Kind::CheckBox, .name = "BlockFont", .member = &P731k::blockFontBox,
         .container = videoInsert, .twips = {480, 4440, 1335, 255}, .tabPlace = 45,
         .caption = QStringLiteral("Block Font")},
        {.kind = Kind::Button, .name = Presses::sendData.name, .member = &P731k::sendDataButton,
         .container = videoInsert, .twips = {3360, 4320, 1335, 495}, .tabPlace = 22,
         .caption = QLatin1String(Presses::sendData.caption), .colour = cyan,
         .tooltip = QStringLiteral("Send Video Display Settings")},
        {.kind = Kind::Button, .name = Presses::blank.name, .member = &P731k::blankButton,
         .container = videoInsert, .twips = {240, 5280, 1095, 375}, .tabPlace = 23,
         .caption = QLatin1String(Presses::blank.caption), .colour = red,
         .tooltip = QStringLiteral("Blank the On-Screen time display")},
        {.kind = Kind::Button, .name = Presses::unblank.name, .member = &P731k::unblankButton,
         .container = videoInsert, .twips = {1440, 5280, 1095, 375}, .tabPlace = 24,
         .caption = QLatin1String(Presses::unblank.caption), .colour = green,
         .tooltip = QStringLiteral("Restore the On-Screen time display")},
        {.kind = Kind::Button, .name = Presses::defaults.name, .member = &P731k::defaultsButton,
         .container = videoInsert, .twips = {2640, 5280, 2055, 375}, .tabPlace = 25,
         .caption = QLatin1String(Presses::defaults.caption), .colour = yellow,
         .tooltip = QStringLiteral("Reset display to default Position & Mode")},
    };
    // clang-format on
    std::map<int, QWidget*> tabOrder;
    for (const ControlRow& row : rows) {
        QWidget* container = row.container ? this->*row.container : static_cast<QWidget*>(this);
        QWidget* control = newControl(row, container);
        control->setObjectName(QLatin1String(row.name));
        place(control, row.twips);
        if (row.arial)
            control->setFont(arialFont());
        std::visit(
            [this, control]<class Pointer>(Pointer member) {
                if constexpr (!std::is_same_v<Pointer, std::monostate>) {
                    using Control =
                        std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                    this->*member = qobject_cast<Control*>(control);
                    Q_ASSERT(this->*member);
                }
            },
            row.member);
        if (row.tabPlace) {
            Q_ASSERT(!tabOrder.contains(*row.tabPlace));
            tabOrder[*row.tabPlace] = control;
        }
    }
    chainTabs(tabOrder);
    // Each port entry carries its port number.
    for (int index = 0; index < portList->count(); ++index)
        portList->setItemDataAt(index, index + 1);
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
        // A list's entries open in a list of their own, which takes the focus then: Qt 6.8 makes
        // it with the list, where Qt 6.4 waited for the first opening, and gives it no name.
        if (auto* list = qobject_cast<QComboBox*>(control))
            list->view()->setAccessibleName(name);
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
