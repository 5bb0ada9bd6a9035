// SPDX-License-Identifier: MIT
#pragma once

#include "device/CommandSet.h"

#include <QByteArrayView>
#include <QString>

// What the operator reads when a press's frame could not be written: "RUN was not sent: " and
// the port's reason. Each press goes by its button's caption, with its row where the caption
// repeats ("TIME JAM"); SEND DATA's second frame goes by its command's name.
QString notSentText(CommandCode code, QByteArrayView payload, const QString& reason);
