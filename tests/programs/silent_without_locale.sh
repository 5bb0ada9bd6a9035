#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Under cron, in a bare systemd unit or under env -i there is no UTF-8 locale. Every program
# stays silent on stderr there, and prints the bytes it prints under a UTF-8 locale.
# Usage: silent_without_locale.sh PANEL SEND SIM
set -euo pipefail
panel=$1 send=$2 sim=$3
work=$(mktemp -d)
sim_pid=
trap '[ -z "$sim_pid" ] || kill "$sim_pid"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Nothing of this machine's environment but what is given; LANG and LC_* unset unless given.
bare() {
    env -i PATH=/usr/bin:/bin HOME="$work" XDG_CONFIG_HOME="$work/config" \
        XDG_RUNTIME_DIR="$work/run" "$@"
}
# The panel's Com1 is a simulated unit, so it starts as it does on a working port.
mkdir -p "$work/config/731k"
mkdir -m 700 "$work/run"
# exec: the background job is the simulator itself, which the trap ends.
(exec env -i PATH=/usr/bin:/bin "$sim" --link "$work/unit") >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -L "$work/unit" ] && break; sleep 0.05; done
[ -L "$work/unit" ] || fail "the simulator did not start"
printf '[Ports]\nCom1=%s/unit\n' "$work" >"$work/config/731k/731k.ini"

locales=("" "LANG=C" "LC_ALL=POSIX" "LANG=C.UTF-8 LC_ALL=C")
for locale in "${locales[@]}"; do
    read -ra settings <<<"$locale"
    for program in "$send --dry-run run" "$sim --help"; do
        read -ra command <<<"$program"
        bare "${settings[@]}" "${command[@]}" >"$work/out" 2>"$work/err" ||
            fail "${command[*]} ended with $? (${locale:-no locale})"
        [ ! -s "$work/err" ] ||
            fail "${command[*]} said on stderr (${locale:-no locale}): $(cat "$work/err")"
        bare LANG=C.UTF-8 "${command[@]}" >"$work/utf8" 2>/dev/null
        cmp -s "$work/out" "$work/utf8" ||
            fail "${command[*]} printed other bytes (${locale:-no locale}) than under C.UTF-8"
    done
    # The panel for a second: up on its port, then ended.
    status=0
    bare "${settings[@]}" timeout 1 "$panel" -platform offscreen >/dev/null 2>"$work/err" ||
        status=$?
    [ "$status" = 124 ] || fail "the panel ended by itself with $status: $(cat "$work/err")"
    [ ! -s "$work/err" ] || fail "the panel said on stderr (${locale:-no locale}): $(cat "$work/err")"
done
echo "silent without a UTF-8 locale: passed"
