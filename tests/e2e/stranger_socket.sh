#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Another user's program listening where the panel looks for a running one is no panel to
# defer to: the start runs as its own panel, says so, and sends the stranger nothing. A later
# start does not run beside it.
# Usage: stranger_socket.sh PANEL SIM LISTEN_ON_SOCKET
source "$(dirname "$0")/lib.sh" "$@"
LISTEN_BIN=$3
STRANGER=nobody
# Only root runs a program as another user without a password.
[ "$(id -u)" = 0 ] || { echo "skipped: runs as root only"; exit 77; }

start_display
start_sim
point_port 1 "$DEVICE"

# The panel looks in a folder the stranger owns, where the stranger may put a socket.
chmod 711 "$WORK"
RUN=$WORK/run
mkdir "$RUN"
chown "$STRANGER" "$RUN"
chmod 700 "$RUN"
export XDG_RUNTIME_DIR=$RUN TMPDIR=$RUN

# Where a panel with these settings listens.
start_panel
wait_main_window
SOCKET=$(find "$RUN" -type s | head -n 1)
[ -n "$SOCKET" ] || fail "the panel listens nowhere in XDG_RUNTIME_DIR"
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null || true
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^VX-731K Control Panel$'" ||
    fail "the first panel's window stayed"

# The stranger squats that name, with a copy of the listener in a folder it can enter: the
# build's own may lie where only its owner can (a checkout under /root).
STRANGER_BIN=$WORK/stranger-bin
mkdir -m 755 "$STRANGER_BIN"
install -m 755 "$LISTEN_BIN" "$STRANGER_BIN/"
runuser -u "$STRANGER" -- "$STRANGER_BIN/$(basename "$LISTEN_BIN")" "$SOCKET" \
    >"$WORK/stranger.log" 2>&1 &
PIDS+=($!)
wait_for 10 grep -q '^listening$' "$WORK/stranger.log" || fail "the stranger does not listen"
[ "$(stat -c %U "$SOCKET")" = "$STRANGER" ] || fail "the socket is not the stranger's"

XDG_CONFIG_HOME=$CONFIG_HOME "$PANEL_BIN" >"$WORK/panel.log" 2>&1 &
PANEL_PID=$!
PIDS+=($PANEL_PID)
wait_main_window
kill -0 "$PANEL_PID" || fail "the panel ended"
grep -q "user $(id -u "$STRANGER")" "$WORK/panel.log" ||
    fail "the panel did not say whose socket it found: $(cat "$WORK/panel.log")"
grep -q '^request' "$WORK/stranger.log" && fail "the stranger was sent a request"
[ -S "$SOCKET" ] || fail "the stranger's socket was removed"

# This panel holds the port and sends.
click Run
wait_frames 1
expect_frame 1 "01 03 $TRAILER"

# A later start finds the stranger again and the running panel behind the lock: it neither runs
# a second panel nor ends silently.
status=0
XDG_CONFIG_HOME=$CONFIG_HOME timeout 30 "$PANEL_BIN" >"$WORK/later.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "the later start ended with $status: $(cat "$WORK/later.log")"
grep -q "process $PANEL_PID" "$WORK/later.log" ||
    fail "the later start did not name the running panel: $(cat "$WORK/later.log")"
[ "$(xdotool search --onlyvisible --name '^VX-731K Control Panel$' | wc -l)" = 1 ] ||
    fail "a second window appeared"
grep -q '^request' "$WORK/stranger.log" && fail "the stranger was sent a request"
echo "stranger socket: passed"
