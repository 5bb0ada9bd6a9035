#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Another user's program listening where the panel looks for a running one is no panel to
# defer to: the start runs as its own panel, says so, and sends the stranger nothing. A later
# start does not run beside it. An XDG_RUNTIME_DIR the stranger owns is passed over, and the
# window tells that senders cannot reach the panel while the stranger holds its name.
# Usage: stranger_socket.sh PANEL SIM LISTEN_ON_SOCKET
source "$(dirname "$0")/lib.sh" "$@"
LISTEN_BIN=$3
STRANGER=nobody
# Only root runs a program as another user without a password.
[ "$(id -u)" = 0 ] || { echo "skipped: runs as root only"; exit 77; }

start_display
start_sim
point_port 1 "$DEVICE"

# XDG_RUNTIME_DIR names a folder the stranger owns, where the stranger may put a socket: the
# panel passes it over for a folder of its user's own in the temporary folder.
chmod 711 "$WORK"
STRANGER_RUN=$WORK/stranger-run
mkdir "$STRANGER_RUN"
chown "$STRANGER" "$STRANGER_RUN"
chmod 700 "$STRANGER_RUN"
RUN=$WORK/run
mkdir -m 700 "$RUN"
export XDG_RUNTIME_DIR=$STRANGER_RUN TMPDIR=$RUN

# Where a panel with these settings listens.
start_panel
wait_main_window
SOCKET=$(find "$RUN" -type s | head -n 1)
[ -n "$SOCKET" ] || fail "the panel listens nowhere in its own folder"
[ -z "$(find "$STRANGER_RUN" -type s)" ] || fail "the panel listens in the stranger's folder"
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null || true
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^VX-731K Control Panel$'" ||
    fail "the first panel's window stayed"

# The stranger listens in its own folder, with a copy of the listener in a folder it can enter
# (the build's own may lie where only its owner can, a checkout under /root); its socket is then
# put at that name, as only a folder others may enter would let it be.
STRANGER_BIN=$WORK/stranger-bin
mkdir -m 755 "$STRANGER_BIN"
install -m 755 "$LISTEN_BIN" "$STRANGER_BIN/"
runuser -u "$STRANGER" -- "$STRANGER_BIN/$(basename "$LISTEN_BIN")" "$STRANGER_RUN/socket" \
    >"$WORK/stranger.log" 2>&1 &
PIDS+=($!)
wait_for 10 grep -q '^listening$' "$WORK/stranger.log" || fail "the stranger does not listen"
mv "$STRANGER_RUN/socket" "$SOCKET"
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

# The window tells that senders cannot reach it.
wait_for 15 warning_box || fail "no box telling that senders cannot reach the panel"
grep -q "cannot reach this panel: $SOCKET is another program's" "$WORK/panel.log" ||
    fail "the panel did not say why: $(cat "$WORK/panel.log")"
xdotool mousemove --window "$(warning_box)" 20 20
xdotool key Return
wait_for 5 bash -c '! xdotool search --onlyvisible --name "^VX-731K Control Panel$" | wc -l | grep -qx 2' ||
    fail "the box did not close"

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
