// The load sequence, the readout refresh and the H-position range rule.
#include "P731k.h"
#include "StartupSettings.h"
#include "platform/DropDownList.h"
#include "platform/VScrollBar.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

constexpr int narrowHposTop = 123;
constexpr int wideHposTop = 194;
constexpr int vposReadoutBase = 64;
constexpr int hsizeReadoutOffset = 3;

int storedPosition(const QString& key, int defaultValue, const DropDownList* list) {
    return StartupSettings::readValue(key, defaultValue,
                                      [list](int v) { return v >= 0 && list->accepts(v); });
}

int storedBarValue(const QString& key, int defaultValue, const VScrollBar* bar) {
    return StartupSettings::readValue(key, defaultValue, [bar](int v) { return bar->accepts(v); });
}

} // namespace

void P731k::P731k_Load() {
    CommNum = static_cast<qint16>(StartupSettings::readValue(
        QStringLiteral("Zelcomm"), 1, [this](int v) { return v >= 1 && v <= CommSel->count(); }));
    CommSel->setListIndex(CommNum - 1);

    HpScroll->setValue(storedBarValue(QStringLiteral("Hpos"), 10, HpScroll));
    VpScroll->setValue(storedBarValue(QStringLiteral("Vpos"), 10, VpScroll));
    HsScroll->setValue(storedBarValue(QStringLiteral("Hsize"), 5, HsScroll));
    VsScroll->setValue(storedBarValue(QStringLiteral("Vsize"), 1, VsScroll));
    WindowMode->setListIndex(storedPosition(QStringLiteral("Wmode"), 3, WindowMode));
    DisplayMode->setListIndex(storedPosition(QStringLiteral("Dmode"), 0, DisplayMode));
    TCMode->setListIndex(storedPosition(QStringLiteral("Gmode"), 3, TCMode));
    BlockFont->setChecked(StartupSettings::readValue(QStringLiteral("Font"), 0,
                                                     [](int v) { return v == 0 || v == 1; }) == 1);

    FrameTrailer = QByteArray(frameTrailerText, frameTrailerLength);

    refreshHpos();
    refreshVpos();
    refreshHsize();
    refreshVsize();
}

void P731k::DisplayMode_Click() {
    HpScroll->setTopValue(DisplayMode->listIndex() == 0 ? narrowHposTop : wideHposTop);
}

void P731k::refreshHpos() {
    Hpos->setText(QString::number(HpScroll->value()));
}
void P731k::refreshVpos() {
    Vpos->setText(QString::number(vposReadoutBase - VpScroll->value()));
}
void P731k::refreshHsize() {
    Hsize->setText(QString::number(HsScroll->value() - hsizeReadoutOffset));
}
void P731k::refreshVsize() {
    Vsize->setText(QString::number(VsScroll->value()));
}

void P731k::HpScroll_Change() {
    refreshHpos();
}
void P731k::HpScroll_Scroll() {
    refreshHpos();
}
void P731k::VpScroll_Change() {
    refreshVpos();
}
void P731k::VpScroll_Scroll() {
    refreshVpos();
}
void P731k::HsScroll_Change() {
    refreshHsize();
}
void P731k::HsScroll_Scroll() {
    refreshHsize();
}
void P731k::VsScroll_Change() {
    refreshVsize();
}
void P731k::VsScroll_Scroll() {
    refreshVsize();
}
