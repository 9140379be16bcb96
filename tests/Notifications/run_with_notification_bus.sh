#!/usr/bin/env bash
# Runs a test executable on a private session bus (dbus-run-session), where the tests start
# their own notification server.
set -euo pipefail
if [[ -z "${MIREL_PRIVATE_NOTIFICATION_BUS:-}" ]]; then
  export MIREL_PRIVATE_NOTIFICATION_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
"$@"
