// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "device/CommandSet.h"

#include <QByteArray>
#include <QMap>
#include <QWidget>

class DropDownList;
class SerialControl;
class PortWatch;
struct PlannedFrame;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextBox;
class VScrollBar;

// The panel's one window: its controls, the handlers behind them and the link to the unit.
class P731k : public QWidget {
    Q_OBJECT

public:
    explicit P731k(QWidget* parent = nullptr);

    // Moves the window, not yet shown, to the centre of its screen's available area.
    void placeCentred();
    // Shows the window centred on its screen with the focus on RUN.
    void showCentred();
    // Shows the window above the others and gives it the keyboard.
    void bringToFront();

    // For commands that vx731k-send hands over: the device of the open port (empty while none
    // is open) and its label, whether an open or close is under way, the command's frames
    // written whole in turn, and a failure told as a press's is.
    QString openDevice() const;
    QString openPortLabel() const;
    bool portBusy() const;
    Outcome sendForSender(const QList<PlannedFrame>& frames);
    // Waits until every frame written has left; runs the event loop for network ports.
    Outcome drainForSender();
    void reportSenderFailure(const QString& description);

    // Start-up: restores the saved settings and opens the saved port; sends nothing.
    void restoreSettings();
    // "Device for ComN" for the port the list shows: the device chosen there opens at once and
    // is remembered under [Ports].
    void chooseDevice();

    // Port number of the latest port selection, and 1 after a failure in it.
    qint16 portNumber() const { return CommNum; }
    qint16 portError() const { return PortError; }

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
    SerialControl* unitLine;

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

    // Port selection: closes the open port and opens the one the list shows.
    void choosePort();

    // Generator.
    void sendRun();
    void sendHold();
    void sendGenerate();
    void sendRead();
    void sendRegenOff();
    void sendRegenOn();
    void sendGeneratorMode();
    void sendTimePreset();
    void sendUserPreset();
    void sendTimeJam();
    void sendUserJam();
    void sendTimeClear();
    void sendUserClear();
    void filterTimeKey(int& keyAscii);
    void filterUserKey(int& keyAscii);

    // Video insert.
    void applyHPositionRange();
    void sendDisplaySetup();
    void sendBlank();
    void sendUnblank();
    void sendDisplayDefaults();

    void createControls();
    void fitCaptions();
    void nameForScreenReaders();
    void describeForScreenReaders();
    void wireEvents();
    void setTabOrder();

    // Writes one frame whole to unitLine in one write; a failure names the press not sent.
    Outcome sendFrame(CommandCode code, const QByteArray& payload = {});

    // Beeps and shows the failure's description; true when there was a failure.
    bool reportFailure(const Outcome& outcome);
    // A save that failed after the frames left: the report says the unit got them and what the
    // panel will not remember at its next start.
    bool reportSaveFailure(const Outcome& saved, const QString& notRemembered);
    // The port selection's trap: the same report, and PortError set to 1.
    void trapPortFailure(const Outcome& outcome);
    // The box of a failure; with the port not open it offers "Choose a device…".
    void showFailure(const QString& description);

    // Starts the watch that opens the chosen port again once its device is back.
    void watchChosenPort();
    // The device or address that a port reaches now: one chosen in this run that could not be
    // remembered, else its [Ports] line or the system's name.
    QString deviceOfPort(int portNumber) const;
    // Opens the device for the port as a port selection does, then remembers it; the port open
    // before stays open when it does not open.
    // notRemembered gets the reason when it opened but could not be remembered.
    Outcome useDevice(int portNumber, const QString& device, QString& notRemembered);
    // Opens the chosen port again, quietly, once its device is back; true when it opened.
    bool reopenChosenPort();
    // The list's tooltip and description: what the shown port reaches and whether it is open.
    void describeShownPort();
    void showPortMenu(const QPoint& where);

    void sendPreset(CommandCode code, const TextBox* box);
    // What a preset box takes from a pasted or dropped text.
    static QString presetDigits(const QString& text);

    void refreshHPositionReadout();
    void refreshVPositionReadout();
    void refreshHSizeReadout();
    void refreshVSizeReadout();

    qint16 CommNum = 0;
    qint16 PortError = 0;

    PortWatch* m_portWatch = nullptr;
    // Devices chosen in this run whose [Ports] line could not be written.
    QMap<int, QString> m_unrememberedDevices;
    // Why the shown port did not open, for its description.
    QString m_portProblem;
    // The device or address the chosen port last reached or tried, which the watch brings back;
    // empty where only the operator may open it again.
    QString m_watchedDevice;
};
