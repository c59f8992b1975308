"""A panel's StatusNotifierWatcher for python3-dbusmock: it takes the items
that register and lists them, as KDE Plasma's does, and tells of each."""

import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(
        MAIN_IFACE,
        dbus.Dictionary(
            {
                "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
                "IsStatusNotifierHostRegistered": True,
                "ProtocolVersion": dbus.Int32(0),
            },
            signature="sv",
        ),
    )
    mock.AddMethods(
        MAIN_IFACE,
        [
            (
                "RegisterStatusNotifierItem",
                "s",
                "",
                "items = self.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems');"
                "self.Set('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems', items + [args[0]]);"
                "self.EmitSignal('org.kde.StatusNotifierWatcher', 'StatusNotifierItemRegistered', 's', [args[0]])",
            ),
        ],
    )
