"""Inhibitors as the desktop's services keep them for the python3-dbusmock
templates here: a cookie for each request, and every request of a caller
dropped when it leaves the bus, as the real services do."""

import random


class Inhibitors:
    def __init__(self, connection, changed):
        self._connection = connection
        self._changed = changed  # changed(cookie, data, added) after each change
        self._held = {}  # cookie -> (caller, data)
        self._watches = {}  # caller -> its name-owner watch

    def __iter__(self):
        return iter(data for _, data in self._held.values())

    def __bool__(self):
        return bool(self._held)

    def add(self, caller, data):
        cookie = random.randint(1, 2**32 - 1)
        while cookie in self._held:
            cookie = random.randint(1, 2**32 - 1)
        self._held[cookie] = (caller, data)
        if caller not in self._watches:
            self._watches[caller] = self._connection.watch_name_owner(
                caller, lambda owner: owner or self._left(caller)
            )
        self._changed(cookie, data, True)
        return cookie

    def remove(self, cookie):
        """False when no inhibitor has this cookie."""
        if cookie not in self._held:
            return False
        caller, data = self._held.pop(cookie)
        if all(c != caller for c, _ in self._held.values()):
            self._watches.pop(caller).cancel()
        self._changed(cookie, data, False)
        return True

    def _left(self, caller):
        for cookie in [k for k, (c, _) in self._held.items() if c == caller]:
            self.remove(cookie)
