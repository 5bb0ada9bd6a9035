# SPDX-License-Identifier: MIT
# Starts Xvfb on a display of its own choosing and exports DISPLAY; XVFB_PID is its process.
# Xvfb names the display once it takes connections, so no display number is guessed and no other
# server's lock is looked at. Usage: start_xvfb WIDTHxHEIGHTxDEPTH LOG
start_xvfb() {
    local screen=$1 log=$2 named number tries=200
    named=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$named" >"$log" 2>&1 &
    XVFB_PID=$!
    until [ "$(wc -l <"$named")" -ge 1 ]; do
        tries=$((tries - 1))
        if [ "$tries" = 0 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            kill "$XVFB_PID" 2>/dev/null || true
            rm -f "$named"
            return 1
        fi
        sleep 0.05
    done
    number=$(head -n 1 "$named")
    rm -f "$named"
    export DISPLAY=":$number"
}
