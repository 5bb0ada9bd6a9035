// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running program per settings file: a later start asks the running one to come to the
// front and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The name comes from the settings file's path, so another XDG_CONFIG_HOME is another
    // program.
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);

    // True when another start with the same settings file runs and was asked to come forward.
    bool forwardedToRunning();
    // From now on this start answers later ones.
    bool listen();

signals:
    void raiseRequested();

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};
