#!/usr/bin/env python3
"""Starts the real studio on the test X display, checks its window and log,
closes it the way a window manager does and expects a clean exit."""
import os
import subprocess
import sys
import tempfile
import time

try:
    from Xlib import X, display as xdisplay, protocol
except ImportError:
    sys.exit("python3-xlib is missing: run scripts/install-deps.sh")

binary = sys.argv[1]
if "DISPLAY" not in os.environ:
    sys.exit("DISPLAY is not set: run the suite through scripts/test.sh, which starts Xvfb")

home = tempfile.mkdtemp(prefix="lumora-startup-")
env = dict(os.environ)
env.update({
    "HOME": home,
    "XDG_CONFIG_HOME": home + "/config",
    "XDG_DATA_HOME": home + "/data",
    "XDG_CACHE_HOME": home + "/cache",
    # Keep the user's own keyring out of reach.
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + home + "/no-bus",
})
env.pop("QT_QPA_PLATFORM", None)
# The wizard of a first start is not the point here.
os.makedirs(home + "/config/Halvenport", exist_ok=True)
with open(home + "/config/Halvenport/Lumora.conf", "w") as f:
    f.write("[General]\nonboarding_complete=true\n")

dpy = xdisplay.Display()
root = dpy.screen().root
NET_WM_NAME = dpy.intern_atom("_NET_WM_NAME")
UTF8 = dpy.intern_atom("UTF8_STRING")
WM_PROTOCOLS = dpy.intern_atom("WM_PROTOCOLS")
WM_DELETE = dpy.intern_atom("WM_DELETE_WINDOW")


def windows_named(title):
    found = []
    stack = [root]
    while stack:
        w = stack.pop()
        try:
            prop = w.get_full_property(NET_WM_NAME, UTF8)
            if prop is not None and prop.value.decode("utf-8", "replace") == title:
                attrs = w.get_attributes()
                if attrs.map_state == X.IsViewable:
                    found.append(w)
            stack.extend(w.query_tree().children)
        except Exception:
            pass
    return found


proc = subprocess.Popen([binary], env=env, start_new_session=True,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
title = "Lumora · Halvenport"
try:
    deadline = time.time() + 30
    wins = []
    while time.time() < deadline and not wins and proc.poll() is None:
        time.sleep(0.2)
        wins = windows_named(title)
    if not wins:
        sys.exit("no visible window titled %r appeared (exit code %s)" % (title, proc.poll()))

    log = home + "/data/Halvenport/Lumora/Lumora.log"
    with open(log, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines or not lines[0].endswith("  === Inicio Lumora 0.4.0 ==="):
        sys.exit("log does not start with the start line: %r" % lines[:1])

    ev = protocol.event.ClientMessage(window=wins[0], client_type=WM_PROTOCOLS,
                                      data=(32, [WM_DELETE, X.CurrentTime, 0, 0, 0]))
    wins[0].send_event(ev)
    dpy.flush()
    try:
        code = proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        sys.exit("the studio did not exit within 15 s of closing its window")
    if code != 0:
        sys.exit("exit code %d, output:\n%s" % (code, proc.stdout.read().decode(errors="replace")))
    # Nothing of the session may outlive it.
    left = subprocess.run(["pgrep", "-s", str(proc.pid)], capture_output=True, text=True).stdout
    if left.strip():
        sys.exit("processes left behind: " + left)
    print("startup and close: ok")
finally:
    if proc.poll() is None:
        os.killpg(proc.pid, 9)
