// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "ports/PortWords.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>
#include <functional>
#include <optional>

class DeviceFiles;
class PortWatch;
class SerialControl;

// The panel's one owner of the line to the unit: the port the operator chose, the devices chosen
// for it in this run, the watch that opens a lost device again once it is back, and every open,
// write, drain and close. Nothing here waits: an open or a close is a state the line is in, and
// whatever asks for the line meanwhile (a press, a sender's command, a reopen, a port choice)
// runs once the line is free, in the order it came. A press's frames go out next, ahead of the
// senders' frames that have not started.
class UnitLink : public QObject {
    Q_OBJECT

public:
    explicit UnitLink(QObject* parent = nullptr);
    // files are /dev and /sys, as the watch reads them.
    explicit UnitLink(const DeviceFiles& files, QObject* parent = nullptr);

    // The port of the latest choice.
    qint16 portNumber() const { return m_portNumber; }
    bool isOpen() const;
    // Whether the line opens or closes now, or a port choice has not yet ended.
    bool isBusy() const { return m_task != Task::None; }
    // The device or address of the open port; empty while none is open.
    QString openDevice() const;
    // "Com1 (/dev/ttyS0)" for the port the latest open reached or tried.
    QString portLabel() const;
    // The device or address that a port reaches now: one chosen for it in this run that could
    // not be remembered, else its [Ports] line or the system's name.
    QString deviceOfPort(int portNumber) const;
    // Why the chosen port is not open, in a few words; empty when nothing is known.
    const QString& portProblem() const { return m_portProblem; }
    // The words of the port's failures, in the panel's terms, and the port they are about.
    const PortWords& words() const { return m_words; }
    const PortWords::Port& wordedPort() const { return m_port; }

    // What a port choice did, step by step, for the window to report in that order.
    struct PortChoice {
        QList<Outcome> beforeOpen; // closing the port open before, setting the port
        Outcome opened = Outcome::success();
        QList<Outcome> afterOpen; // emptying the receive buffer
    };
    using PortChoiceDone = std::function<void(const PortChoice& choice)>;
    // Closes the open port, if any, and opens the chosen one.
    void choosePort(qint16 portNumber, PortChoiceDone done);
    // Start-up: the stored port, opened as a choice of it would be.
    void openStoredPort(qint16 portNumber, PortChoiceDone done);

    // Saves the port of the latest choice as the one for the next start. A failure's words name
    // the port as open and ready; its kind and cause are the save's, so that a cause already told
    // is not told again.
    Outcome savePort() const;

    // Opens the device for the port as a port choice does, then remembers it under [Ports];
    // the port open before stays open when the device does not open. notRemembered says why it
    // could not be remembered, when it opened.
    using DeviceDone = std::function<void(const Outcome& opened, const Outcome& notRemembered)>;
    void useDevice(int portNumber, const QString& device, DeviceDone done);

    // A press: its frames, each in one write, ahead of every sender's frame that has not yet
    // started. done gets the failure and the frame it stopped at, or success.
    using PressDone = std::function<void(const Outcome& outcome, qsizetype failedFrame)>;
    void press(const QList<QByteArray>& frames, PressDone done);

    // The senders' side. Each sender is an owner of its own frames in the line's queue.
    using Owner = quint64;
    Owner newOwner() { return ++m_lastOwner; }
    // Runs the job once the line is free, at once when it is; the calls below are for it.
    void whenFree(std::function<void()> job);
    // Whether the open port reaches the device a sender names: a serial device resolved (absolute,
    // links followed) or a device server's resolved address, compared with what the port opened.
    bool hasOpen(const QString& device) const;
    // Whether the open port is the chosen port's device, which the watch followed to another
    // name than the one the port was opened by, and the sender names that name: the port the
    // panel holds, as much as a device it has open.
    bool hasFollowed(const QString& device) const;
    // Gives the port up now when its device has gone and nothing told it yet.
    void lookForLoss();
    // Whether the chosen port is closed and the watch brings it back by itself at the device a
    // sender names: the sender's commands wait for it in the panel.
    bool bringsBack(const QString& device) const;
    // Why a sender is kept off the device it names, where that is the chosen port's and the panel
    // knows that what the name reaches now is not the device that left; empty otherwise. Such a
    // sender opens nothing itself either.
    QString keepsOff(const QString& device) const;
    // The operator's port choices in this run, counted. A sender whose device was the chosen
    // port's follows that port, wherever the watch brings it back, until the next choice.
    using Choice = quint64;
    Choice choice() const { return m_choice; }
    // As above, for the chosen port itself, whatever device its name reaches now.
    bool bringsBack() const;
    QString keepsOff() const;
    // Queues a sender's command behind its earlier ones; fails when the port is not open.
    // handed tells once whether its frames went to the port, or why they never will.
    Outcome queue(Owner owner, const QList<QByteArray>& frames,
                  std::function<void(const Outcome&)> handed);
    // Queues a frame that names the second it lands at; nothing when the port is not open.
    // handed tells once whether it went to the port at its moment, or why it never will.
    std::optional<QDateTime>
    queueAtSecond(Owner owner, const std::function<QByteArray(const QDateTime&)>& frameFor,
                  std::function<void(const Outcome&)> handed);
    // Whether the queue takes more now; roomAgain() says when it does again.
    bool hasRoom() const;
    // Tells done once every frame the owner queued has left the wire, or the facts of why not,
    // for words() to word.
    void drain(Owner owner, std::function<void(const Outcome&)> done);
    // The owner's bytes not yet known to have left the wire, while a drain of theirs runs.
    qint64 bytesNotLeft(Owner owner) const;
    // The owner's frames that have not gone leave the queue.
    void forget(Owner owner);
    // A sender's command that did not go, told in the panel as a press's failure is.
    void tellSenderFailure(const QString& description);

    // "Choose a device…" is open: the watch tries nothing meanwhile.
    void pauseWatch();
    void resumeWatch();

signals:
    // The port opened again by itself once its device was back.
    void reopened();
    // The watch's try of the chosen port failed for another cause than the one before (another
    // holder, another reason): the words of this newest failure.
    void openRetold(const QString& description);
    // The watch looked, or the port's state changed.
    void portStateChanged();
    // A failure the port reported between accesses, with bytes lost.
    void failed(const QString& description);
    void senderFailed(const QString& description);
    void roomAgain();

private:
    bool namesThePort(const QString& device) const;
    // What holds the line until its open or close has ended; whatever else asks for the line
    // waits its turn meanwhile.
    enum class Task { None, ChoosingPort, UsingDevice, Reopening };
    // A port choice under way, and who hears how it went.
    struct ChoiceUnderWay {
        PortChoice choice;
        PortChoiceDone done;
    };
    // A device tried for a port; the port open before is opened again where it does not open.
    struct DeviceUse {
        int portNumber;
        QString device;
        bool wasOpen;
        qint16 previousPort;
        DeviceDone done;
    };

    // The watch's try of the chosen port: the device tried, and why the port was not open before.
    struct ReopenUnderWay {
        QString device;
        QString problem;
        std::function<void(const Outcome&)> result;
    };

    void runJobs();
    void endTask();
    // The steps of a port choice, once the port open before has closed.
    void openChosenPort();
    // The steps of using a device, once the port open before has closed.
    void tryDevice();
    void deviceOpened(const Outcome& outcome);
    void deviceRefused(const Outcome& outcome);
    void endDeviceUse(const Outcome& outcome, const Outcome& notRemembered);
    // Writes the device under [Ports]; the failure's words, where it cannot be remembered.
    Outcome rememberDevice(int portNumber, const QString& device);
    void tellRoom();
    // Opens the device chosen for a port again, quietly, where the watch found it.
    void reopenChosenPort(const QString& device, std::function<void(const Outcome&)> result);
    void endReopen(const Outcome& opened);
    // Another device has the chosen port's device's name: the port stays closed, and says why.
    void onAnotherDevice(const QString& words);
    // The port the next opens reach and its words are about: portNumber's, with device for it.
    void setWordedPort(int portNumber, const QString& device);
    // A write's failure in words; a loss not yet told is told by it.
    Outcome writeFailed(const Outcome& failed);
    // The steps of a port choice; then gets the words of how each went.
    void closeThen(std::function<void(const Outcome& closed)> then);
    void openThen(std::function<void(const Outcome& opened)> then);
    void onLostUntold(const Outcome& loss);
    // Empties the receive buffer of a port that has just opened.
    QList<Outcome> emptyReceiveBuffer();
    void watchChosenPort(const DeviceFiles& files);

    SerialControl* m_line;
    PortWords m_words;
    PortWords::Port m_port;
    PortWatch* m_watch = nullptr;
    qint16 m_portNumber = 0;
    // Devices chosen in this run whose [Ports] line could not be written.
    QMap<int, QString> m_unrememberedDevices;
    // Why the shown port did not open, for its description.
    QString m_portProblem;
    // The device or address the chosen port last reached or tried, which the watch brings back;
    // empty where only the operator may open it again.
    QString m_watchedDevice;
    // The device or address the chosen port was opened by, whichever name the watch follows
    // its device to.
    QString m_namedDevice;
    QQueue<std::function<void()>> m_jobs;
    Task m_task = Task::None;
    std::optional<ChoiceUnderWay> m_portChoice;
    std::optional<DeviceUse> m_deviceUse;
    std::optional<ReopenUnderWay> m_reopen;
    // The last open found the device's exclusive hold left with no holder.
    bool m_leftHeld = false;
    mutable bool m_roomWanted = false;
    Owner m_lastOwner = 0;
    Choice m_choice = 0;
};
