// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where the panel of a settings file listens: a local socket named for the file's path, in a
// folder only this user can enter (XDG_RUNTIME_DIR, else /run/user/UID, else a folder of the
// user's own in the temporary folder; the last also where the first gives a path too long for a
// socket). The panel and vx731k-send find it alike.
namespace PanelSocket {

// The settings file's path as the socket's name is made from it: absolute and clean.
QString settingsFileKey(const QString& settingsFile);
// The socket's path; empty, with the reason in problem, when there is no folder fit for it.
QString serverName(const QString& settingsFile, QString& problem);

} // namespace PanelSocket
