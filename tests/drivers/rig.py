#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The host's side of the drivers guest: QEMU's QMP and the guest agent, and the unit's end.

  rig.py qmp SOCKET COMMAND [JSON-ARGUMENTS]   one QMP command; prints its return as JSON
  rig.py pty SOCKET LABEL                      the host pty behind chardev LABEL
  rig.py wait-agent SOCKET SECONDS PID         until the guest agent answers, while QEMU (PID)
                                               runs
  rig.py exec SOCKET SECONDS SHELL-COMMAND     runs it in the guest with sh -c; its output and
                                               exit status as its own, 124 after SECONDS
  rig.py record pty|socket PATH FILE         appends what arrives at PATH (a host pty or a
                                               chardev's socket, held open meanwhile: an adapter's
                                               cable) to FILE until killed
  rig.py frames FILE CODE                      the eight digits of each frame of code CODE (hex)
                                               in FILE, a line each; an error where FILE holds
                                               anything else
Every wait is bounded; a broken connection is an error, never a hang.
"""
import base64
import errno
import fcntl
import json
import os
import random
import socket
import sys
import termios
import time
import tty


def take_turn(path, timeout):
    """QEMU serves one client a socket at a time and drops the others: callers take turns."""
    lock = open(path + ".turn", "w")
    deadline = time.monotonic() + timeout
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > deadline:
                raise TimeoutError(f"{path} busy for {timeout} s")
            time.sleep(0.02)


def connect(path, timeout):
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(max(0.1, deadline - time.monotonic()))
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


class Lines:
    """JSON messages from a socket, one a line, each read within the socket's timeout."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def send(self, message):
        self.sock.sendall(json.dumps(message).encode() + b"\n")

    def next(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed by QEMU")
            self.buffer += chunk
            if len(self.buffer) > 16 << 20:
                raise ValueError("an answer beyond 16 MB")
        line, self.buffer = self.buffer.split(b"\n", 1)
        # The agent's sync answer may follow the 0xff that resets its parser.
        return json.loads(line.lstrip(b"\xff").decode() or "{}")


def qmp(path, command, arguments=None):
    turn = take_turn(path, 30)
    lines = Lines(connect(path, 5))
    lines.next()  # the greeting
    lines.send({"execute": "qmp_capabilities"})
    answer(lines)
    message = {"execute": command}
    if arguments:
        message["arguments"] = arguments
    lines.send(message)
    return answer(lines)


def answer(lines):
    while True:
        message = lines.next()
        if "return" in message:
            return message["return"]
        if "error" in message:
            raise RuntimeError(message["error"].get("desc", str(message["error"])))
        # Events ({"event": ...}) come between and say nothing here.


def agent(path, timeout=10):
    sock = connect(path, timeout)
    sock.settimeout(timeout)
    lines = Lines(sock)
    token = random.randrange(1, 1 << 31)
    sock.sendall(b"\xff")
    lines.send({"execute": "guest-sync-delimited", "arguments": {"id": token}})
    while True:
        message = lines.next()
        if message.get("return") == token:
            return lines


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_agent(path, seconds, qemu):
    turn = take_turn(path, 30)
    deadline = time.monotonic() + seconds
    while True:
        try:
            agent(path, 2).sock.close()
            return 0
        except (OSError, ValueError, ConnectionError):
            if not running(qemu):
                print("rig: QEMU ended before the guest agent answered", file=sys.stderr)
                return 1
            if time.monotonic() > deadline:
                print(f"rig: the guest agent did not answer within {seconds} s", file=sys.stderr)
                return 1
            time.sleep(0.5)


def guest_exec(path, seconds, command):
    turn = take_turn(path, seconds + 60)
    lines = agent(path)
    lines.send({"execute": "guest-exec", "arguments": {
        "path": "/bin/sh", "arg": ["-c", command], "capture-output": True}})
    pid = answer(lines)["pid"]
    deadline = time.monotonic() + seconds
    while True:
        lines.send({"execute": "guest-exec-status", "arguments": {"pid": pid}})
        status = answer(lines)
        if status.get("exited"):
            break
        if time.monotonic() > deadline:
            print(f"rig: the guest's command did not end within {seconds} s: {command}",
                  file=sys.stderr)
            return 124
        time.sleep(0.05)
    sys.stdout.buffer.write(base64.b64decode(status.get("out-data", "")))
    sys.stderr.buffer.write(base64.b64decode(status.get("err-data", "")))
    if status.get("out-truncated") or status.get("err-truncated"):
        print("rig: the guest's output was cut short", file=sys.stderr)
    return status.get("exitcode", 128 + status.get("signal", 0))


def record(kind, path, file):
    if kind == "pty":
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        read = lambda: os.read(fd, 65536)
    else:
        sock = connect(path, 10)
        sock.settimeout(None)
        read = lambda: sock.recv(65536)
    with open(file, "ab", buffering=0) as out:
        while True:
            try:
                chunk = read()
            except OSError as error:
                # A pty whose other side QEMU closed reads EIO: the end of the line.
                if error.errno == errno.EIO:
                    return 0
                raise
            if not chunk:
                return 0
            out.write(chunk)


def frames(file, code):
    trailer = b"$VX-731K"
    data = open(file, "rb").read()
    frame = 8 + 1 + len(trailer)
    for start in range(0, len(data), frame):
        piece = data[start:start + frame]
        if len(piece) != frame or piece[8] != int(code, 16) or piece[9:] != trailer:
            print(f"rig: not a whole frame at byte {start}: {piece.hex()}", file=sys.stderr)
            return 1
        print(piece[:8].decode("ascii", "replace"))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "qmp":
        arguments = json.loads(argv[4]) if len(argv) > 4 else None
        print(json.dumps(qmp(argv[2], argv[3], arguments)))
        return 0
    if len(argv) == 4 and argv[1] == "pty":
        for chardev in qmp(argv[2], "query-chardev"):
            if chardev["label"] == argv[3]:
                print(chardev["filename"].removeprefix("pty:"))
                return 0
        return 1
    if len(argv) == 5 and argv[1] == "wait-agent":
        return wait_agent(argv[2], float(argv[3]), int(argv[4]))
    if len(argv) == 5 and argv[1] == "exec":
        return guest_exec(argv[2], float(argv[3]), argv[4])
    if len(argv) == 5 and argv[1] == "record" and argv[2] in ("pty", "socket"):
        return record(argv[2], argv[3], argv[4])
    if len(argv) == 4 and argv[1] == "frames":
        return frames(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError, RuntimeError, ConnectionError, termios.error) as error:
        print(f"rig: {' '.join(sys.argv[1:3])}: {error}", file=sys.stderr)
        sys.exit(1)
