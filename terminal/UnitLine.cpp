// SPDX-License-Identifier: MIT
#include "UnitLine.h"

#include <termios.h>

const char* setUnitLine(int fd) {
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return "tcgetattr";
    cfmakeraw(&line);
    cfsetispeed(&line, B19200);
    cfsetospeed(&line, B19200);
    line.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        return "tcsetattr";
    return nullptr;
}
