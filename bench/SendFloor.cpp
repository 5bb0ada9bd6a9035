// SPDX-License-Identifier: MIT
// The least a program can do for "vx731k-send run": open the device, set 19200 8N1 raw, write
// the ten bytes of the RUN frame in one write, close.
#include "terminal/UnitLine.h"

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 1;
    if (setUnitLine(fd))
        return 1;
    static const char run[] = "\x01\x03$VX-731K";
    if (::write(fd, run, sizeof run - 1) != sizeof run - 1)
        return 1;
    return ::close(fd) == 0 ? 0 : 1;
}
