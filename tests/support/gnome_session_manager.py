"""org.gnome.SessionManager for python3-dbusmock, as gnome-session serves it
to applications that keep the session from logging out, suspending or going
idle: Inhibit, Uninhibit, IsInhibited and GetInhibitors, the InhibitedActions
property (the flags that some inhibitor holds) and the InhibitorAdded and
InhibitorRemoved signals. A caller's inhibitors go when it leaves the bus.

Parameter "PropertiesChanged" (true unless given): false stands in for the
versions that change InhibitedActions without saying so."""

import os
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from inhibitors import Inhibitors  # noqa: E402

BUS_NAME = "org.gnome.SessionManager"
MAIN_OBJ = "/org/gnome/SessionManager"
MAIN_IFACE = "org.gnome.SessionManager"
SYSTEM_BUS = False
ERROR = MAIN_IFACE + ".GeneralError"


def load(mock, parameters):
    mock.AddProperty(MAIN_IFACE, "InhibitedActions", dbus.UInt32(0))
    mock.tells_changes = bool(parameters.get("PropertiesChanged", True))
    mock.serial = 0
    mock.inhibitors = Inhibitors(mock.connection, lambda _, data, added: changed(mock, data, added))


def changed(mock, data, added):
    _, path = data
    actions = 0
    for flags, _ in mock.inhibitors:
        actions |= flags
    mock.EmitSignal(MAIN_IFACE, "InhibitorAdded" if added else "InhibitorRemoved", "o", [path])
    if actions == mock.props[MAIN_IFACE]["InhibitedActions"]:
        return
    if mock.tells_changes:
        mock.UpdateProperties(MAIN_IFACE, {"InhibitedActions": dbus.UInt32(actions)})
    else:
        mock.props[MAIN_IFACE]["InhibitedActions"] = dbus.UInt32(actions)


@dbus.service.method(MAIN_IFACE, in_signature="susu", out_signature="u", sender_keyword="sender")
def Inhibit(self, _app_id, _toplevel_xid, reason, flags, sender):
    if not reason:
        raise dbus.exceptions.DBusException("Reason not specified", name=ERROR)
    if flags == 0:
        raise dbus.exceptions.DBusException("Invalid inhibit flags", name=ERROR)
    self.serial += 1
    path = dbus.ObjectPath(f"{MAIN_OBJ}/Inhibitor{self.serial}")
    return dbus.UInt32(self.inhibitors.add(sender, (int(flags), path)))


@dbus.service.method(MAIN_IFACE, in_signature="u", out_signature="")
def Uninhibit(self, cookie):
    if not self.inhibitors.remove(int(cookie)):
        raise dbus.exceptions.DBusException("Unable to uninhibit: Invalid cookie", name=ERROR)


@dbus.service.method(MAIN_IFACE, in_signature="u", out_signature="b")
def IsInhibited(self, flags):
    return any(held & flags for held, _ in self.inhibitors)


@dbus.service.method(MAIN_IFACE, in_signature="", out_signature="ao")
def GetInhibitors(self):
    return dbus.Array([path for _, path in self.inhibitors], signature="o")
