// SPDX-License-Identifier: MIT
#pragma once

#include "device/CommandSet.h"
#include "base/Outcome.h"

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
    void reportSenderFailure(const QString& description);

    // Port number of the latest port selection, and 1 after a failure in it.
    qint16 CommNum = 0;
    qint16 PortError = 0;

    // Controls directly on the window.
    QLabel* Image1;
    QLabel* Label8;
    DropDownList* CommSel;
    QPushButton* Run;
    QPushButton* Hold;
    QPushButton* GenMode;
    QPushButton* ReadMode;
    QPushButton* RegenOff;
    QPushButton* RegenOn;
    QGroupBox* Frame3;
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    SerialControl* MSComm1;

    // "TC Generator Mode".
    DropDownList* TCMode;
    QPushButton* ModeSetButton;

    // "Generator Preset".
    QLabel* Label2;
    TextBox* TimeSet;
    QPushButton* TimeSetButton;
    QPushButton* JamTime;
    QPushButton* ClrTime;
    QLabel* Label7;
    TextBox* UserSet;
    QPushButton* UserSetButton;
    QPushButton* JamUser;
    QPushButton* ClrUser;

    // "Video Insert".
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label9;
    VScrollBar* HpScroll;
    VScrollBar* VpScroll;
    VScrollBar* HsScroll;
    VScrollBar* VsScroll;
    QLineEdit* Hpos;
    QLineEdit* Vpos;
    QLineEdit* Hsize;
    QLineEdit* Vsize;
    QLabel* Label10;
    DropDownList* WindowMode;
    QLabel* Label11;
    DropDownList* DisplayMode;
    QCheckBox* BlockFont;
    QPushButton* SendButton;
    QPushButton* BlankButton;
    QPushButton* UnBlank;
    QPushButton* Reset;

public slots:
    // Start-up: restores the saved settings and opens the saved port; sends nothing.
    void P731k_Load();

    // Port selection.
    void CommSel_Click();
    // "Device for ComN" for the port the list shows: the device chosen there opens at once and
    // is remembered under [Ports].
    void chooseDevice();

    // Generator.
    void Run_Click();
    void Hold_Click();
    void GenMode_Click();
    void ReadMode_Click();
    void RegenOff_Click();
    void RegenOn_Click();
    void ModeSetButton_Click();
    void TimeSetButton_Click();
    void UserSetButton_Click();
    void JamTime_Click();
    void JamUser_Click();
    void ClrTime_Click();
    void ClrUser_Click();
    void TimeSet_KeyPress(int& KeyAscii);
    void UserSet_KeyPress(int& KeyAscii);

    // Video insert.
    void DisplayMode_Click();
    void HpScroll_Change();
    void HpScroll_Scroll();
    void VpScroll_Change();
    void VpScroll_Scroll();
    void HsScroll_Change();
    void HsScroll_Scroll();
    void VsScroll_Change();
    void VsScroll_Scroll();
    void SendButton_Click();
    void BlankButton_Click();
    void UnBlank_Click();
    void Reset_Click();

private:
    void createControls();
    void fitCaptions();
    void nameForScreenReaders();
    void describeForScreenReaders();
    void wireEvents();
    void setTabOrder();

    // Writes one frame whole to MSComm1 in one write; a failure names the press not sent.
    Outcome SendFrame(CommandCode code, const QByteArray& payload = {});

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

    void refreshHpos();
    void refreshVpos();
    void refreshHsize();
    void refreshVsize();

    PortWatch* m_portWatch = nullptr;
    // Devices chosen in this run whose [Ports] line could not be written.
    QMap<int, QString> m_unrememberedDevices;
    // Why the shown port did not open, for its description.
    QString m_portProblem;
    // The device or address the chosen port last reached or tried, which the watch brings back;
    // empty where only the operator may open it again.
    QString m_watchedDevice;
};
