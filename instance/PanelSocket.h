// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// Where the panel of a settings file listens: a local socket named for the file's path, in the
// folder only this user can enter (base/PrivateFolder.h; the user's folder in the temporary
// folder also where that gives a path too long for a socket). The panel and vx731k-send find it
// alike, and each takes the other for this user's only as the system names the far end's user.
namespace PanelSocket {

// The settings file's path as the socket's name is made from it: absolute and clean.
QString settingsFileKey(const QString& settingsFile);
// The socket's path; empty, with the reason in problem, when there is no folder fit for it.
QString serverName(const QString& settingsFile, QString& problem);
// The user on the far end of a connected local socket, where the system tells it (SO_PEERCRED).
std::optional<uint> peerUser(qintptr descriptor);
// Whether that is this program's user; where the system names no user, the folder is the guard.
bool ownUser(const std::optional<uint>& user);

} // namespace PanelSocket
