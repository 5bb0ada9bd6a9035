// SPDX-License-Identifier: MIT
#pragma once

#include "UnitLink.h"
#include "base/Outcome.h"
#include "protocol/CommandSet.h"

#include <QByteArray>
#include <QSet>
#include <QWidget>
#include <functional>

class DropDownList;
struct PlannedFrame;
struct Press;
class UnitLink;
class QCheckBox;
namespace StartupSettings {
class StoredChoices;
}
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextBox;
class VScrollBar;

// The panel's one window: its controls, the handlers behind them and the feedback they give. The
// line to the unit is its UnitLink's.
class P731k : public QWidget {
    Q_OBJECT

public:
    explicit P731k(QWidget* parent = nullptr);

    // The owner of the line, for the service that takes vx731k-send's commands.
    UnitLink& unitLink() { return *m_link; }

    // Moves the window, not yet shown, to the centre of its screen's available area.
    void placeCentred();
    // Shows the window centred on its screen with the focus on RUN.
    void showCentred();
    // Shows the window above the others and gives it the keyboard.
    void bringToFront();

    // Start-up: restores the saved settings and opens the saved port; sends nothing. loaded()
    // follows once the port's open has ended, its box included.
    void restoreSettings();
    bool isLoaded() const { return m_loaded; }
    // "Device for ComN" for the port the list shows: the device chosen there opens at once and
    // is remembered under [Ports].
    void chooseDevice();

    // Port number of the latest port selection, and 1 after a failure in it.
    qint16 portNumber() const;
    qint16 portError() const { return PortError; }

signals:
    void loaded();

private:
    // Controls directly on the window.
    QLabel* unitPicture;
    QLabel* portCaption;
    DropDownList* portList;
    QPushButton* runButton;
    QPushButton* holdButton;
    QPushButton* generateButton;
    QPushButton* readButton;
    QPushButton* regenOffButton;
    QPushButton* regenOnButton;
    QGroupBox* generatorModeFrame;
    QGroupBox* presetFrame;
    QGroupBox* videoInsertFrame;

    // "TC Generator Mode".
    DropDownList* generatorModeList;
    QPushButton* generatorModeSetButton;

    // "Generator Preset".
    QLabel* timeCaption;
    TextBox* timePresetBox;
    QPushButton* timeSetButton;
    QPushButton* timeJamButton;
    QPushButton* timeClearButton;
    QLabel* userCaption;
    TextBox* userPresetBox;
    QPushButton* userSetButton;
    QPushButton* userJamButton;
    QPushButton* userClearButton;

    // "Video Insert".
    VScrollBar* hPositionBar;
    VScrollBar* vPositionBar;
    VScrollBar* hSizeBar;
    VScrollBar* vSizeBar;
    QLineEdit* hPositionReadout;
    QLineEdit* vPositionReadout;
    QLineEdit* hSizeReadout;
    QLineEdit* vSizeReadout;
    QLabel* windowModeCaption;
    DropDownList* windowModeList;
    QLabel* displayModeCaption;
    DropDownList* displayModeList;
    QCheckBox* blockFontBox;
    QPushButton* sendDataButton;
    QPushButton* blankButton;
    QPushButton* unblankButton;
    QPushButton* defaultsButton;
    UnitLink* m_link;
    // The faulty lines of the settings file that a box of this run has told.
    QSet<QString> m_toldFileFaults;

    // Port selection: closes the open port and opens the one the list shows.
    void choosePort();

    // Generator.
    void sendGeneratorMode();
    void sendTimePreset();
    void sendUserPreset();
    void filterTimeKey(int& keyAscii);
    void filterUserKey(int& keyAscii);

    // Video insert.
    void applyHPositionRange();
    void sendDisplaySetup();
    // What the unit shows after its display defaults.
    void showDisplayDefaults();

    void createControls();
    void fitCaptions();
    void nameForScreenReaders();
    void describeForScreenReaders();
    void wireEvents();

    // Hands a press's frames to the link, each whole in one write; a failure names the press
    // not sent. sent runs once they all went.
    void sendPress(const Press& press, const QList<PlannedFrame>& frames,
                   std::function<void()> sent = {});
    void sendPress(const Press& press, CommandCode code, const QByteArray& payload,
                   std::function<void()> sent = {});
    // Each button of a press with its words sends their frames.
    void wirePresses();
    // The rest of the load sequence, once the stored port's open has ended.
    void restoreControls(const StartupSettings::StoredChoices& stored);

    // Beeps and shows the failure's description; true when there was a failure.
    bool reportFailure(const Outcome& outcome);
    // A save that failed after the frames left: the report says the unit got them and what the
    // panel will not remember at its next start.
    bool reportSaveFailure(const Outcome& saved, const QString& notRemembered);
    // Whether a refused save's cause, a faulty line of the settings file, was told already in
    // this run; remembers it as told when not.
    bool toldBefore(const Outcome& saved);
    // The port selection's trap: the same report, and PortError set to 1.
    // ofTheOpen: the failure tells why the port did not open.
    void trapPortFailure(const Outcome& outcome, bool ofTheOpen = false);
    // The box of a failure; with the port not open it offers "Choose a device…", and one of the
    // open takes the words of the watch's later tries while it is up.
    void showFailure(const QString& description, bool ofTheOpen = false);

    // The port choice's steps, reported in their order.
    void reportPortChoice(const UnitLink::PortChoice& choice);
    // The list's menu, from the keyboard too.
    void watchPortMenuKeys();
    // The list's tooltip and description: what the shown port reaches and whether it is open.
    void describeShownPort();
    void showPortMenu(const QPoint& where);

    void sendPreset(const Press& press, CommandCode code, const TextBox* box);
    // What a preset box takes from a pasted or dropped text.
    static QString presetDigits(const QString& text);

    void refreshHPositionReadout();
    void refreshVPositionReadout();
    void refreshHSizeReadout();
    void refreshVSizeReadout();

    qint16 PortError = 0;
    bool m_loaded = false;
};
