// SPDX-License-Identifier: MIT
#pragma once

#include "CommandOutlet.h"
#include "sending/SendArguments.h"

// The command line's commands through an outlet, a command at a time, with the sender's
// printout and exit status: 0 all sent, 1 a failure with what was sent before it.
int sendEachCommand(CommandOutlet& outlet, SendRequest& request);
