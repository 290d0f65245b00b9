#!/usr/bin/env bash
# Starts an installed program's menu in an 80 x 25 tmux session, in a board
# without a TIDYLIST.HLP of its own, presses F1 and checks that the program
# found the help file installed beside it. Without tmux it says so and
# passes.
# Usage: install_help_check.sh PROGRAM
set -euo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: the help file search was not tried"
  exit 0
fi
board=$(mktemp -d)
socket=tidylist-help-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$board"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s menu \
  "cd '$board' && TIDYLIST_DRIVE_C='$board' '$program' MENU; sleep 60"
pane() { tmux -L "$socket" capture-pane -p -t menu 2>/dev/null; }
for _ in $(seq 100); do pane | grep -q 'Select Action:' && break; sleep 0.1; done
pane | grep -q 'Select Action:' || fail "the menu did not come up:
$(pane)"
tmux -L "$socket" send-keys -t menu F1
# A help window ends in "Esc to return", the note about a window the file
# lacks says "No help for this screen"; without the file it says missing.
for _ in $(seq 100); do pane | grep -q 'Esc to return\|No help' && break; sleep 0.1; done
! pane | grep -q 'help file is missing' || fail "$program did not find its help file:
$(pane)"
pane | grep -q 'Esc to return\|No help for this screen' || fail "F1 showed no help:
$(pane)"
