#!/bin/sh
# The editor started without a display and without a chosen Qt platform: one line on standard
# error naming the cause, nothing on standard output, exit status 1.
editor="$1"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$editor" 2>&1 >/dev/null)
status=$?
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$editor" 2>/dev/null)
[ "$status" -eq 1 ] || { echo "exit status $status, not 1; stderr: $err"; exit 1; }
[ -z "$out" ] || { echo "wrote to standard output: $out"; exit 1; }
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || { echo "not one line: $err"; exit 1; }
case "$err" in
  *"no display"*DISPLAY*WAYLAND_DISPLAY*) ;;
  *) echo "unexpected message: $err"; exit 1 ;;
esac
echo "ok: $err"
