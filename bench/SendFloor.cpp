// SPDX-License-Identifier: MIT
// The least a program can do for "vx731k-send run": open the device, set 19200 8N1 raw, write
// the ten bytes of the RUN frame in one write, close.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 1;
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return 1;
    cfmakeraw(&line);
    cfsetispeed(&line, B19200);
    cfsetospeed(&line, B19200);
    line.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        return 1;
    static const char run[] = "\x01\x03$VX-731K";
    if (::write(fd, run, sizeof run - 1) != sizeof run - 1)
        return 1;
    return ::close(fd) == 0 ? 0 : 1;
}
