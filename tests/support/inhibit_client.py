#!/usr/bin/python3
"""Keeps the screen awake as an application does, until it is ended.

    inhibit_client.py screensaver|power|gnome [FLAGS]|logind [WHAT]

  screensaver  org.freedesktop.ScreenSaver.Inhibit, as browsers and players
               call it on KDE and Xfce
  power        org.freedesktop.PowerManagement.Inhibit.Inhibit
  gnome        org.gnome.SessionManager.Inhibit with FLAGS, 8 (idle) unless
               given, as GTK applications call it on GNOME
  logind       a "block" inhibitor from logind on the system bus, of WHAT
               ("idle" unless given; words joined with ":")

Prints "held COOKIE" ("held" for logind) once the service has answered.
SIGTERM or SIGINT hands the inhibitor back and ends with status 0; SIGKILL
leaves it to the service, which drops what a caller held when it leaves the
bus. Ends with status 1 when the service does not answer, 2 on bad usage."""

import signal
import sys

from gi.repository import Gio, GLib

WHO = "inhibit_client"
WHY = "Playing a film"

def without_argument(argument):
    if argument is not None:
        raise ValueError(argument)
    return GLib.Variant("(ss)", (WHO, WHY))


# mode: (bus, name, path, interface, arguments of Inhibit given the optional
# argument, method that hands a cookie back)
SERVICES = {
    "screensaver": (
        Gio.BusType.SESSION,
        "org.freedesktop.ScreenSaver",
        "/org/freedesktop/ScreenSaver",
        "org.freedesktop.ScreenSaver",
        without_argument,
        "UnInhibit",
    ),
    "gnome": (
        Gio.BusType.SESSION,
        "org.gnome.SessionManager",
        "/org/gnome/SessionManager",
        "org.gnome.SessionManager",
        lambda flags: GLib.Variant("(susu)", (WHO, 0, WHY, int(flags or 8))),
        "Uninhibit",
    ),
    "power": (
        Gio.BusType.SESSION,
        "org.freedesktop.PowerManagement",
        "/org/freedesktop/PowerManagement/Inhibit",
        "org.freedesktop.PowerManagement.Inhibit",
        without_argument,
        "UnInhibit",
    ),
    # logind's inhibitor lasts as long as the descriptor it hands out.
    "logind": (
        Gio.BusType.SYSTEM,
        "org.freedesktop.login1",
        "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager",
        lambda what: GLib.Variant("(ssss)", (what or "idle", WHO, WHY, "block")),
        None,
    ),
}
TIMEOUT_MS = 10000


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] not in SERVICES:
        print(__doc__, file=sys.stderr)
        return 2
    bus_type, name, path, iface, make_args, release = SERVICES[sys.argv[1]]
    try:
        args = make_args(sys.argv[2] if len(sys.argv) == 3 else None)
    except (ValueError, OverflowError):
        print(__doc__, file=sys.stderr)
        return 2
    flags = Gio.DBusCallFlags.NO_AUTO_START
    try:
        bus = Gio.bus_get_sync(bus_type, None)
        reply, fds = bus.call_with_unix_fd_list_sync(name, path, iface, "Inhibit", args, None, flags, TIMEOUT_MS)
    except GLib.Error as error:
        print(f"inhibit_client: no inhibitor from {name}: {error.message}", file=sys.stderr)
        return 1
    cookie = reply.unpack()[0]
    print(f"held {cookie}" if release else "held", flush=True)

    loop = GLib.MainLoop()
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    loop.run()
    del fds  # logind's descriptor: closing it ends the inhibitor
    if release:
        try:
            bus.call_sync(name, path, iface, release, GLib.Variant("(u)", (cookie,)), None, flags, TIMEOUT_MS)
        except GLib.Error as error:
            print(f"inhibit_client: {name} did not take the inhibitor back: {error.message}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
