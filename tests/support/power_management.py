"""The freedesktop power management service for python3-dbusmock, as KDE's
and Xfce's power managers serve it: org.freedesktop.PowerManagement.Inhibit
with Inhibit, UnInhibit, HasInhibit and the HasInhibitChanged signal; and,
under the name org.freedesktop.ScreenSaver on /org/freedesktop/ScreenSaver
and /ScreenSaver, the Inhibit and UnInhibit that browsers and players call,
feeding the same list. A caller's inhibitors go when it leaves the bus."""

import os
import sys

import dbus
import dbus.service

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from inhibitors import Inhibitors  # noqa: E402

BUS_NAME = "org.freedesktop.PowerManagement"
MAIN_OBJ = "/org/freedesktop/PowerManagement/Inhibit"
MAIN_IFACE = "org.freedesktop.PowerManagement.Inhibit"
SYSTEM_BUS = False
SCREEN_SAVER = "org.freedesktop.ScreenSaver"


def load(mock, _parameters):
    mock.inhibitors = Inhibitors(mock.connection, lambda *_: has_inhibit_changed(mock))
    mock.had_inhibit = False
    mock.screen_saver_name = dbus.service.BusName(SCREEN_SAVER, mock.connection)
    mock.screen_savers = [ScreenSaver(mock, path) for path in ("/org/freedesktop/ScreenSaver", "/ScreenSaver")]


def has_inhibit_changed(mock):
    if bool(mock.inhibitors) != mock.had_inhibit:
        mock.had_inhibit = bool(mock.inhibitors)
        mock.EmitSignal(MAIN_IFACE, "HasInhibitChanged", "b", [mock.had_inhibit])


def inhibit(mock, application, reason, sender):
    return dbus.UInt32(mock.inhibitors.add(sender, (application, reason)))


def uninhibit(mock, cookie):
    if not mock.inhibitors.remove(int(cookie)):
        raise dbus.exceptions.DBusException(f"No inhibitor with cookie {cookie}", name=MAIN_IFACE + ".Error")


@dbus.service.method(MAIN_IFACE, in_signature="ss", out_signature="u", sender_keyword="sender")
def Inhibit(self, application, reason, sender):
    return inhibit(self, application, reason, sender)


@dbus.service.method(MAIN_IFACE, in_signature="u", out_signature="")
def UnInhibit(self, cookie):
    uninhibit(self, cookie)


@dbus.service.method(MAIN_IFACE, in_signature="", out_signature="b")
def HasInhibit(self):
    return bool(self.inhibitors)


class ScreenSaver(dbus.service.Object):
    # dbusmock looks methods up in here before dbus-python's own table.
    methods = {}

    def __init__(self, mock, path):
        super().__init__(mock.connection, path)
        self._mock = mock

    @dbus.service.method(SCREEN_SAVER, in_signature="ss", out_signature="u", sender_keyword="sender")
    def Inhibit(self, application, reason, sender):
        return inhibit(self._mock, application, reason, sender)

    @dbus.service.method(SCREEN_SAVER, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        uninhibit(self._mock, cookie)
