#!/bin/sh
# Runs a test program inside a D-Bus session of its own, with gnome-keyring's
# Secret Service started there and its login keyring unlocked, all under the
# test's private HOME and XDG folders. The keyring daemon is stopped after.
set -eu
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$tool not found: install the Debian packages dbus and gnome-keyring" >&2
    exit 1
  }
done
: "${HOME:?HOME must be the test's private folder}"
: "${XDG_DATA_HOME:=$HOME/data}"
export XDG_DATA_HOME
export XDG_RUNTIME_DIR="$HOME/runtime"
# A fresh keyring every run.
rm -rf "$XDG_DATA_HOME/keyrings" "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

exec dbus-run-session -- sh -c '
  set -eu
  printf %s lumora-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon registers the Secret Service shortly after it forks.
  pid=
  for _ in $(seq 100); do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets \
            2>/dev/null | awk "/uint32/ {print \$2}") || true
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "gnome-keyring did not register the Secret Service" >&2; exit 1; }
  rc=0
  "$@" || rc=$?
  kill "$pid" 2>/dev/null || true
  exit $rc
' sh "$@"
