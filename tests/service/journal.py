"""An append-only record of what a server saw, that tests can read back and wait on."""
import asyncio
import time


class Journal:
    """Items are dicts; each gets "seq" (1, 2, ...) and "t_ms" (monotonic)."""

    # Bounds memory when a benchmark forgets to turn recording off.
    kMaxItems = 100000

    def __init__(self):
        self._items = []
        self._next_seq = 1
        self._changed = asyncio.Event()

    def add(self, item):
        item["seq"] = self._next_seq
        item["t_ms"] = int(time.monotonic() * 1000)
        self._next_seq += 1
        self._items.append(item)
        if len(self._items) > self.kMaxItems:
            del self._items[: len(self._items) - self.kMaxItems]
        # Wake every waiter; each re-checks its own condition.
        self._changed.set()
        self._changed = asyncio.Event()
        return item

    def clear(self):
        self._items = []

    def select(self, pred=None, since=0):
        return [i for i in self._items if i["seq"] > since and (pred is None or pred(i))]

    async def wait(self, pred, count, since, timeout_s):
        """Waits until `count` matching items exist after `since`; returns (reached, items)."""
        deadline = time.monotonic() + timeout_s
        while True:
            items = self.select(pred, since)
            if len(items) >= count:
                return True, items
            left = deadline - time.monotonic()
            if left <= 0:
                return False, items
            changed = self._changed
            try:
                await asyncio.wait_for(changed.wait(), left)
            except asyncio.TimeoutError:
                pass
