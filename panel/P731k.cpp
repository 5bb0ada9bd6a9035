// SPDX-License-Identifier: MIT
#include "P731k.h"

#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "line/SerialControl.h"
#include "widgets/TextBox.h"
#include "widgets/VScrollBar.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

P731k::P731k(QWidget* parent) : QWidget(parent) {
    createControls();
    fitCaptions();
    setTabOrder();
    wireEvents();
    watchChosenPort();
}

void P731k::wireEvents() {
    connect(CommSel, &DropDownList::Click, this, &P731k::CommSel_Click);

    connect(Run, &QPushButton::clicked, this, &P731k::Run_Click);
    connect(Hold, &QPushButton::clicked, this, &P731k::Hold_Click);
    connect(GenMode, &QPushButton::clicked, this, &P731k::GenMode_Click);
    connect(ReadMode, &QPushButton::clicked, this, &P731k::ReadMode_Click);
    connect(RegenOff, &QPushButton::clicked, this, &P731k::RegenOff_Click);
    connect(RegenOn, &QPushButton::clicked, this, &P731k::RegenOn_Click);
    connect(ModeSetButton, &QPushButton::clicked, this, &P731k::ModeSetButton_Click);
    connect(TimeSetButton, &QPushButton::clicked, this, &P731k::TimeSetButton_Click);
    connect(UserSetButton, &QPushButton::clicked, this, &P731k::UserSetButton_Click);
    connect(JamTime, &QPushButton::clicked, this, &P731k::JamTime_Click);
    connect(JamUser, &QPushButton::clicked, this, &P731k::JamUser_Click);
    connect(ClrTime, &QPushButton::clicked, this, &P731k::ClrTime_Click);
    connect(ClrUser, &QPushButton::clicked, this, &P731k::ClrUser_Click);
    TimeSet->setKeyPressHandler([this](int& keyAscii) { TimeSet_KeyPress(keyAscii); });
    UserSet->setKeyPressHandler([this](int& keyAscii) { UserSet_KeyPress(keyAscii); });
    TimeSet->setPasteFilter(presetDigits);
    UserSet->setPasteFilter(presetDigits);

    connect(DisplayMode, &DropDownList::Click, this, &P731k::DisplayMode_Click);
    connect(HpScroll, &VScrollBar::Change, this, &P731k::HpScroll_Change);
    connect(HpScroll, &VScrollBar::Scroll, this, &P731k::HpScroll_Scroll);
    connect(VpScroll, &VScrollBar::Change, this, &P731k::VpScroll_Change);
    connect(VpScroll, &VScrollBar::Scroll, this, &P731k::VpScroll_Scroll);
    connect(HsScroll, &VScrollBar::Change, this, &P731k::HsScroll_Change);
    connect(HsScroll, &VScrollBar::Scroll, this, &P731k::HsScroll_Scroll);
    connect(VsScroll, &VScrollBar::Change, this, &P731k::VsScroll_Change);
    connect(VsScroll, &VScrollBar::Scroll, this, &P731k::VsScroll_Scroll);
    connect(SendButton, &QPushButton::clicked, this, &P731k::SendButton_Click);
    connect(BlankButton, &QPushButton::clicked, this, &P731k::BlankButton_Click);
    connect(UnBlank, &QPushButton::clicked, this, &P731k::UnBlank_Click);
    connect(Reset, &QPushButton::clicked, this, &P731k::Reset_Click);

    // What the port reports after a write has returned is told once, between events.
    connect(
        MSComm1, &SerialControl::failed, this,
        [this](const QString& description) { reportFailure(Outcome::failure(description)); },
        Qt::QueuedConnection);
}

void P731k::placeCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect placed = frameGeometry();
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
}

void P731k::showCentred() {
    placeCentred();
    Run->setFocus(Qt::OtherFocusReason);
    show();
    // A window manager adds its frame only once the window is shown: centre again, frame
    // included, when it is known. Without a window manager there is none to wait for.
    constexpr int frameWaitMs = 1000;
    constexpr int frameCheckMs = 10;
    auto* frameCheck = new QTimer(this);
    frameCheck->setInterval(frameCheckMs);
    connect(frameCheck, &QTimer::timeout, this,
            [this, frameCheck, waited = QDeadlineTimer(frameWaitMs)] {
                const bool framed = frameGeometry().size() != size();
                if (framed)
                    placeCentred();
                if (framed || waited.hasExpired())
                    frameCheck->deleteLater();
            });
    frameCheck->start();
}

void P731k::bringToFront() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool P731k::reportSaveFailure(const Outcome& saved, const QString& notRemembered) {
    if (!saved.failed())
        return false;
    return reportFailure(Outcome::failure(
        QStringLiteral("The frames were sent; only saving the setting failed. The panel will not "
                       "remember %1 at its next start, because %2")
            .arg(notRemembered, saved.description())));
}

bool P731k::reportFailure(const Outcome& outcome) {
    if (!outcome.failed())
        return false;
    Beep();
    showFailure(outcome.description());
    return true;
}
