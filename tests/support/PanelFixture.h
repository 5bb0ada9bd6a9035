// SPDX-License-Identifier: MIT
#pragma once

#include "PanelControls.h"
#include "PtyLine.h"
#include "panel/P731k.h"
#include "widgets/DropDownList.h"
#include "widgets/TextBox.h"
#include "widgets/VScrollBar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <memory>

// A panel on its own settings home, with "Com1:" to "Com3:" pointed at pseudo-terminals and the
// warning box and beep answered by the test.
class PanelFixture {
public:
    // The settings home's name starts with homePrefix where one is given.
    explicit PanelFixture(const QString& homePrefix = {});
    ~PanelFixture();
    PanelFixture(const PanelFixture&) = delete;
    PanelFixture& operator=(const PanelFixture&) = delete;

    // Writes the settings file: the [Ports] section, then [Startup] with these lines.
    void writeStartup(const QString& startupLines);
    void writeRawSettings(const QByteArray& contents);
    // Points a port number at a device path in the settings file, keeping the rest.
    void mapPort(int portNumber, const QString& devicePath);

    // Creates the window and runs its load sequence.
    P731k& start();

    QString settingsPath() const;
    QByteArray settingsBytes() const;
    // The text stored under [Startup], or a null string when the key is missing.
    QString stored(const QString& key) const;
    // The settings folder stops taking writes while reads still work.
    void breakSettingsWrites();
    // The settings folder refuses every change, to root too; false where the system cannot.
    bool freezeSettingsFolder();
    // Mounts over the settings folder: a tmpfs filled to the last byte with the current settings
    // file on it, or the folder itself again, read-only. False where this user may not mount.
    bool fillSettingsDisk();
    bool makeSettingsFolderReadOnly();

    PtyLine& line(int portNumber) { return *m_lines.at(portNumber - 1); }
    P731k& panel() { return *m_panel; }

    QStringList warnings;
    int beeps = 0;

private:
    QString portsSection() const;

    QTemporaryDir m_home;
    QByteArray m_previousHome;
    std::array<std::unique_ptr<PtyLine>, 3> m_lines;
    QMap<int, QString> m_extraPorts;
    std::unique_ptr<P731k> m_panel;
    bool m_frozen = false;
    bool m_mounted = false;
};

// The operator picking an entry of a list, the selected one included; for the port list, until
// the port's open has ended.
void pickEntry(DropDownList* list, int index);

// Bytes as they appear on the line, for readable failures.
QByteArray frame(const QByteArray& payloadAndCode);
