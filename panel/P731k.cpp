// SPDX-License-Identifier: MIT
#include "P731k.h"

#include "Presses.h"
#include "sending/SendArguments.h"
#include "widgets/DropDownList.h"
#include "widgets/Feedback.h"
#include "widgets/TextBox.h"
#include "widgets/VScrollBar.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

P731k::P731k(QWidget* parent) : QWidget(parent), m_link(new UnitLink(this)) {
    createControls();
    fitCaptions();
    wireEvents();
    watchPortMenuKeys();
}

qint16 P731k::portNumber() const {
    return m_link->portNumber();
}

void P731k::wireEvents() {
    // Only the operator's pick opens a port; start-up asks for the stored one itself.
    connect(portList, &DropDownList::picked, this, &P731k::choosePort);

    wirePresses();
    connect(generatorModeSetButton, &QPushButton::clicked, this, &P731k::sendGeneratorMode);
    connect(timeSetButton, &QPushButton::clicked, this, &P731k::sendTimePreset);
    connect(userSetButton, &QPushButton::clicked, this, &P731k::sendUserPreset);
    timePresetBox->setKeyPressHandler([this](int& keyAscii) { filterTimeKey(keyAscii); });
    userPresetBox->setKeyPressHandler([this](int& keyAscii) { filterUserKey(keyAscii); });
    timePresetBox->setPasteFilter(presetDigits);
    userPresetBox->setPasteFilter(presetDigits);

    connect(displayModeList, &DropDownList::chosen, this, &P731k::applyHPositionRange);
    connect(hPositionBar, &VScrollBar::changed, this, &P731k::refreshHPositionReadout);
    connect(hPositionBar, &VScrollBar::scrolled, this, &P731k::refreshHPositionReadout);
    connect(vPositionBar, &VScrollBar::changed, this, &P731k::refreshVPositionReadout);
    connect(vPositionBar, &VScrollBar::scrolled, this, &P731k::refreshVPositionReadout);
    connect(hSizeBar, &VScrollBar::changed, this, &P731k::refreshHSizeReadout);
    connect(hSizeBar, &VScrollBar::scrolled, this, &P731k::refreshHSizeReadout);
    connect(vSizeBar, &VScrollBar::changed, this, &P731k::refreshVSizeReadout);
    connect(vSizeBar, &VScrollBar::scrolled, this, &P731k::refreshVSizeReadout);
    connect(sendDataButton, &QPushButton::clicked, this, &P731k::sendDisplaySetup);

    // What the port reports after a write has returned is told once, between events.
    connect(
        m_link, &UnitLink::failed, this,
        [this](const QString& description) { reportFailure(Outcome::failure(description)); },
        Qt::QueuedConnection);
    connect(m_link, &UnitLink::senderFailed, this,
            [this](const QString& description) { reportFailure(Outcome::failure(description)); });
    connect(m_link, &UnitLink::portStateChanged, this, &P731k::describeShownPort);
    // The box of the port's open follows the newest failure's facts while it is up.
    connect(m_link, &UnitLink::openRetold, this, [this](const QString& description) {
        retellOpenWarnings(description);
        describeShownPort();
    });
    connect(m_link, &UnitLink::reopened, this, [this] {
        PortError = 0;
        closePortWarnings();
        describeShownPort();
    });
}

void P731k::wirePresses() {
    for (const Press* press : Presses::byWords()) {
        auto* button = findChild<QPushButton*>(QLatin1String(press->name));
        Q_ASSERT(button);
        // The frames of a press's words never change: made once, here.
        const QList<PlannedFrame> frames = framesOf(*press);
        Q_ASSERT(!frames.isEmpty());
        // The unit's display defaults show in the window once their frame went.
        const std::function<void()> sent =
            press == &Presses::defaults ? std::function<void()>([this] { showDisplayDefaults(); })
                                        : std::function<void()>();
        connect(button, &QPushButton::clicked, this,
                [this, press, frames, sent] { sendPress(*press, frames, sent); });
    }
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
    runButton->setFocus(Qt::OtherFocusReason);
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

bool P731k::toldBefore(const Outcome& saved) {
    if (saved.kind() != Outcome::Kind::FileFaulty)
        return false;
    if (m_toldFileFaults.contains(saved.cause()))
        return true;
    m_toldFileFaults.insert(saved.cause());
    return false;
}

bool P731k::reportSaveFailure(const Outcome& saved, const QString& notRemembered) {
    if (!saved.failed() || toldBefore(saved))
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
