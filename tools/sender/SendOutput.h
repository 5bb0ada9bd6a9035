// SPDX-License-Identifier: MIT
#pragma once

#include "sending/SendArguments.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What vx731k-send prints, and the frames and seconds behind it, for every way it sends.

void printOut(const QString& text);
void printError(const QString& text);

QByteArray frameOf(const PlannedFrame& planned);

// "time now" in a dry run: the payload of the next whole second of local time that a frame
// written now could still reach.
void fixTimeNow(PlannedFrame& planned);
// "time now: TimePreset ... at HH:mm:ss.zzz", once its frame is written.
QString timeNowLine(const PlannedFrame& planned);

// The failure, then what was sent before it.
QString withSent(const QString& failure, const QStringList& commands);
// The failure, then the first command answered ok that did not leave and how many did not.
QString withNotSent(const QString& failure, const QString& first, qsizetype count);
// The running panel is lost (reason) while it holds commands of the sender's that are not yet
// known to have left.
QString panelLost(const QString& reason);
// The failure, then the commands the panel told had left and the first of the others and how
// many, which may have reached the unit or not.
QString withNotKnownLeft(const QString& failure, const QStringList& toldLeft,
                         const QString& firstNotKnown, qsizetype notKnown);

// --verbose: a command with each of its frames, once the last of them is written.
QString sentLine(const QList<PlannedFrame>& frames, qsizetype last);
