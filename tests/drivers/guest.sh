#!/bin/sh
# SPDX-License-Identifier: MIT
# The cases' steps inside the drivers guest, run as root through the guest agent. Operators are
# vxoperator and vxoperator2 (in dialout, made with the image); each panel's settings are a folder
# of their own under the user's home, so one user may keep two panels apart.
#   guest.sh as USER CONFIG PROGRAM [ARG...]   PROGRAM as USER with the settings CONFIG
#   guest.sh settings USER CONFIG COM1 [COM2]  writes CONFIG's [Ports] lines
#   guest.sh panel USER CONFIG                 starts a panel, detached; prints its PID
#   guest.sh stream USER CONFIG NAME COUNT PAUSE COMMAND...
#                                              vx731k-send --port Com1 - fed "COMMAND N" for N
#                                              in 1..COUNT (eight digits), PAUSE s apart, detached;
#                                              its output in /tmp/NAME.out, .err, .rc
#   guest.sh many USER CONFIG NAME COUNT PORT  vx731k-send --direct --port PORT with "user N" for
#                                              N in 1..COUNT on one command line; its output in
#                                              /tmp/NAME.out, .err, its status printed
#   guest.sh wait-open PID PATH SECONDS        until PID holds the device PATH names (now)
#   guest.sh wait-closed PID SECONDS           until PID holds no USB adapter
#   guest.sh holds PID                         the terminals PID holds
#   guest.sh wait-path PATH there|gone SECONDS until PATH is there or gone
#   guest.sh wait-file PATH SECONDS            until PATH is there
#   guest.sh queue DEVICE SECONDS              TIOCOUTQ of DEVICE on a descriptor of its own
#                                              every 5 ms for SECONDS, each change printed
#   guest.sh outq DEVICE                       TIOCOUTQ of DEVICE, one look
#   guest.sh serial DEVICE                     TIOCGSERIAL's type, line and port of DEVICE
#   guest.sh stop PID SIGNAL SECONDS           sends SIGNAL, then waits until PID is gone
#   guest.sh facts                             what the kernel and udev say of the two ports
#   guest.sh report                            what a failing case needs told
set -u
bin=/host/bin
command=$1
shift

home_of() { getent passwd "$1" | cut -d: -f6; }

holds() {
    for fd in /proc/"$1"/fd/*; do
        readlink "$fd"
    done 2>/dev/null | grep '^/dev/tty' | sort -u | tr '\n' ' '
}

case $command in
as)
    user=$1 config=$2
    shift 2
    home=$(home_of "$user")
    exec setpriv --reuid="$user" --regid="$user" --init-groups -- env -i PATH=/usr/bin:/bin \
        HOME="$home" LANG=C.UTF-8 XDG_CONFIG_HOME="$home/$config" \
        XDG_RUNTIME_DIR="/run/vx731k-$user" QT_QPA_PLATFORM=offscreen "$@"
    ;;
settings)
    user=$1 config=$2 home=$(home_of "$1")
    install -d -o "$user" -g "$user" -m 700 "/run/vx731k-$user"
    install -d -o "$user" -g "$user" "$home/$config" "$home/$config/731k"
    rm -f "$home/$config/731k/731k.ini"
    {
        echo '[Ports]'
        echo "Com1=$3"
        [ $# -lt 4 ] || echo "Com2=$4"
    } >"$home/$config/731k/731k.ini"
    chown "$user:$user" "$home/$config/731k/731k.ini"
    ;;
panel)
    setsid "$0" as "$1" "$2" "$bin/vx731k-panel" >>"/tmp/panel-$2.log" 2>&1 </dev/null &
    echo $!
    ;;
stream)
    user=$1 config=$2 name=$3 count=$4 pause=$5
    shift 5
    (
        i=1
        while [ "$i" -le "$count" ]; do
            printf '%s %08d\n' "$*" "$i"
            i=$((i + 1))
            sleep "$pause"
        done | "$0" as "$user" "$config" "$bin/vx731k-send" --port Com1 - \
            >"/tmp/$name.out" 2>"/tmp/$name.err"
        echo $? >"/tmp/$name.rc"
    ) </dev/null >/dev/null 2>&1 &
    ;;
many)
    user=$1 config=$2 name=$3 count=$4 port=$5
    status=0
    # Split once: a loop that adds to "$@" copies it each time.
    # shellcheck disable=SC2046
    set -- $(seq -f 'user %08g' 1 "$count")
    "$0" as "$user" "$config" "$bin/vx731k-send" --direct --port "$port" "$@" \
        >"/tmp/$name.out" 2>"/tmp/$name.err" </dev/null || status=$?
    echo "$status"
    ;;
wait-open)
    pid=$1 path=$2 tries=$(($3 * 20))
    while [ "$tries" -gt 0 ]; do
        device=$(readlink -f "$path" 2>/dev/null) &&
            holds "$pid" | grep -q "$device " && { echo "$device"; exit 0; }
        kill -0 "$pid" 2>/dev/null || { echo "the panel ($pid) is gone" >&2; exit 1; }
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "after $3 s $pid holds: $(holds "$pid"); $path reaches $(readlink -f "$path")" >&2
    exit 1
    ;;
wait-closed)
    tries=$(($2 * 20))
    while holds "$1" | grep -q ttyUSB; do
        [ "$tries" -gt 0 ] || { echo "after $2 s $1 still holds $(holds "$1")" >&2; exit 1; }
        sleep 0.05
        tries=$((tries - 1))
    done
    ;;
holds)
    holds "$1"
    ;;
wait-path)
    path=$1 want=$2 tries=$(($3 * 20))
    while [ "$tries" -gt 0 ]; do
        if [ -e "$path" ]; then now=there; else now=gone; fi
        [ "$now" = "$want" ] && exit 0
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "$path not $want after $3 s" >&2
    exit 1
    ;;
wait-file)
    tries=$(($2 * 20))
    while [ "$tries" -gt 0 ]; do
        [ -e "$1" ] && exit 0
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "$1 not there after $2 s" >&2
    exit 1
    ;;
queue)
    # 0x5411 is TIOCOUTQ. The descriptor stays open to the end, as a program's that has not
    # noticed the loss: the adapter then comes back under another number.
    exec perl -e 'use Fcntl;
        sysopen(my $tty, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!\n";
        my ($last, $looks) = ("", $ARGV[1] * 200);
        $| = 1;
        while ($looks-- > 0) {
            my $n = pack("i", 0);
            my $q = ioctl($tty, 0x5411, $n) ? unpack("i", $n) : "TIOCOUTQ: $!";
            print "$q\n" if $q ne $last;
            $last = $q;
            select(undef, undef, undef, 0.005);
        }' "$1" "$2"
    ;;
outq)
    # One look, the descriptor closed at once: a descriptor kept open would take the last close
    # from the program under test.
    exec perl -e 'use Fcntl;
        sysopen(my $tty, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!\n";
        my $n = pack("i", 0);
        ioctl($tty, 0x5411, $n) or die "TIOCOUTQ: $!\n";
        print unpack("i", $n), "\n"' "$1"
    ;;
serial)
    # 0x541E is TIOCGSERIAL; struct serial_struct starts with type, line, port.
    exec perl -e 'use Fcntl;
        sysopen(my $tty, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!\n";
        my $s = "\0" x 128;
        ioctl($tty, 0x541E, $s) or die "TIOCGSERIAL: $!\n";
        my ($type, $line, $port) = unpack("i i I", $s);
        print "type=$type line=$line port=$port\n"' "$1"
    ;;
stop)
    kill -"$2" "$1" || exit 1
    tries=$(($3 * 20))
    while kill -0 "$1" 2>/dev/null; do
        [ "$tries" -gt 0 ] || { echo "$1 still there $3 s after SIG$2" >&2; exit 1; }
        sleep 0.05
        tries=$((tries - 1))
    done
    ;;
facts)
    echo "kernel $(uname -r)"
    for tty in ttyS1 ttyS2 ttyUSB0; do
        echo "$tty: device $(readlink -f /sys/class/tty/$tty/device)," \
            "driver $(basename "$(readlink -f /sys/class/tty/$tty/device/driver)")," \
            "TIOCGSERIAL $("$0" serial /dev/$tty 2>&1)"
    done
    usb=$(readlink -f /sys/class/tty/ttyUSB0/device/../..)
    for file in idVendor idProduct bcdDevice manufacturer product serial devpath; do
        echo "  $file=$(cat "$usb/$file" 2>/dev/null || echo '(none)')"
    done
    udevadm info -q property -n /dev/ttyUSB0 | grep -E '^ID_(VENDOR|MODEL)(_FROM_DATABASE)?=' |
        sed 's/^/  udev /'
    ;;
report)
    echo "--- the guest's dmesg, last lines"
    dmesg | tail -n 25
    echo "--- /dev/serial"
    ls -l /dev/serial/by-id /dev/serial/by-path 2>&1
    ls -l /dev/ttyS1 /dev/ttyUSB* 2>&1
    for log in /tmp/panel-*.log /tmp/*.out /tmp/*.err /tmp/*.rc; do
        [ -e "$log" ] || continue
        echo "--- $log"
        tail -n 30 "$log"
    done
    echo "--- processes"
    ps -eo pid,user,args | grep -E 'vx731k|perl' | grep -v grep
    ;;
*)
    echo "guest.sh: no such step: $command" >&2
    exit 2
    ;;
esac
