// SPDX-License-Identifier: MIT
#pragma once

// Sets a terminal to the unit's line: 19200 baud, 8 data bits, no parity, 1 stop bit, no flow
// control, raw. Null on success, else the call that failed ("tcgetattr", "tcsetattr"), with errno
// telling why.
const char* setUnitLine(int fd);
