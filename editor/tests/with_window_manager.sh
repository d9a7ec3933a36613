#!/usr/bin/env bash
# with_window_manager.sh PROGRAM [ARGS...]: runs PROGRAM on the current (virtual) X display under a
# window manager of its own, started before PROGRAM connects and ended after it. Exits 77 (skipped)
# when no window manager is installed.
set -u
if ! command -v openbox >/dev/null; then
  echo "no window manager: install openbox (scripts/deps --tests)" >&2
  exit 77
fi
openbox --sm-disable >/dev/null 2>&1 </dev/null &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
# Ready once it has published its desktops; a program that connects sooner never learns of frames.
for _ in $(seq 100); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  sleep 0.1
done
QV_WINDOW_MANAGER=1 "$@"
