"""logind for python3-dbusmock: python3-dbusmock's own logind template, whose
Inhibit also keeps the manager's BlockInhibited and DelayInhibited as logind
does (the words that the block or delay inhibitors hold, colon-separated, in
logind's order) and tells of them through PropertiesChanged. An inhibitor
ends when its descriptor is closed."""

import os

import dbus
from dbusmock import mockobject
from dbusmock.templates import logind
from dbusmock.templates.logind import *  # noqa: F401,F403 -- all that the stock template serves
from gi.repository import GLib

MAIN_IFACE = logind.MAIN_IFACE
WHAT = (
    "shutdown",
    "sleep",
    "idle",
    "handle-power-key",
    "handle-suspend-key",
    "handle-hibernate-key",
    "handle-lid-switch",
    "handle-reboot-key",
)
MODES = ("block", "delay")


def load(mock, parameters):
    logind.load(mock, parameters)
    mock.AddProperties(MAIN_IFACE, {"BlockInhibited": "", "DelayInhibited": ""})
    mockobject.inhibitors = []


def inhibited(mode):
    held = {word for what, _, _, m, *_ in mockobject.inhibitors if m == mode for word in what.split(":")}
    return ":".join(word for word in WHAT if word in held)


def update(mock):
    mock.UpdateProperties(MAIN_IFACE, {"BlockInhibited": inhibited("block"), "DelayInhibited": inhibited("delay")})


@dbus.service.method(MAIN_IFACE, in_signature="ssss", out_signature="h")
def Inhibit(self, what, who, why, mode):
    if not what or any(word not in WHAT for word in what.split(":")) or mode not in MODES:
        raise dbus.exceptions.DBusException(
            f"Unknown inhibitor what or mode: {what} {mode}", name="org.freedesktop.DBus.Error.InvalidArgs"
        )
    read_end, write_end = os.pipe()
    inhibitor = (what, who, why, mode, dbus.UInt32(1000), dbus.UInt32(123456))
    mockobject.inhibitors.append(inhibitor)
    update(self)

    def dropped(fd, _condition):
        os.close(fd)
        mockobject.inhibitors.remove(inhibitor)
        update(self)
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, read_end, GLib.IO_HUP, dropped)
    handle = dbus.types.UnixFd(write_end)
    os.close(write_end)
    return handle
