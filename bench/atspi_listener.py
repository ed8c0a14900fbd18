#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does, for
scripts/bench-display.sh: it asks the registry for every object, window and
focus event of every application, so that accessible programs send them, and
receives and counts them. Runs until SIGTERM, then prints the counts as one
JSON line on standard error. Needs the session bus of the run (the registry is
started on it by D-Bus activation)."""
import json
import signal
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

EVENTS = ["object:", "window:", "focus:"]
INTERFACES = ["org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window", "org.a11y.atspi.Event.Focus"]


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    session = dbus.SessionBus()
    address = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.a11y.Bus").GetAddress()
    bus = dbus.bus.BusConnection(address)
    counts = {}

    def received(*_args, **keywords):
        name = keywords["member"]
        counts[name] = counts.get(name, 0) + 1

    for interface in INTERFACES:
        bus.add_signal_receiver(received, dbus_interface=interface, member_keyword="member")
    registry = dbus.Interface(
        bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry"), "org.a11y.atspi.Registry")
    for event in EVENTS:
        registry.RegisterEvent(event, dbus.Array([], signature="s"), "")

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("listening", flush=True)
    loop.run()
    print(json.dumps(counts), file=sys.stderr)


if __name__ == "__main__":
    main()
