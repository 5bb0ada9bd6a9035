// SPDX-License-Identifier: MIT
#pragma once

#include "CommandOutlet.h"
#include "sending/SendArguments.h"

// "vx731k-send -": reads standard input a line at a time, sends each command as soon as its line
// is read and answers it on standard output with "ok COMMAND" or "error KIND REASON", KIND one
// word for each kind of failure. The exit status: 0 every line sent, 1 one not sent, 2 one that
// did not parse.
int runCommandStream(CommandOutlet& outlet, const SendRequest& options);
