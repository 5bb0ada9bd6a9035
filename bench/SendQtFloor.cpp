// SPDX-License-Identifier: MIT
// The floor program's work in a program that links QtCore and QtSerialPort as the sender does and
// creates its application object: what loading Qt alone costs.
#include <QCoreApplication>
#include <QSerialPort>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(19200))
        return 1;
    port.write("\x01\x03$VX-731K", 10);
    port.waitForBytesWritten(1000);
    return port.bytesToWrite() == 0 ? 0 : 1;
}
