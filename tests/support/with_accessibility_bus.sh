#!/usr/bin/env bash
# Runs a command with the accessibility bus (AT-SPI) up, as a desktop session has it:
#   dbus-run-session -- bash with_accessibility_bus.sh <command> [arguments...]
# The accessibility bus launcher starts first, so that GTK finds the bus when it starts.
set -uo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done
export KELMORA_ACCESSIBILITY_BUS=1
"$@"
status=$?
kill "$launcher" 2>/dev/null
wait "$launcher" 2>/dev/null
exit $status
