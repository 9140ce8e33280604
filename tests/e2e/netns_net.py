"""Network namespaces for an e2e case: the service in one, each engine in its own,
joined to the service's by a veth pair; loss and blackholes by nftables.

    service ns  zsa<tag> 10.231.1.1/24  <->  zva<tag> 10.231.1.2/24  side a's ns
                zsb<tag> 10.231.2.1/24  <->  zvb<tag> 10.231.2.2/24  side b's ns

The service binds 10.231.1.1 only; side b reaches it through its veth (a route to
10.231.1.0/24 via 10.231.2.1: the service namespace owns that address, so nothing is
forwarded). Loss is dropped on each receiving side's input hook, one table per
namespace: a drop on an output hook would fail the sender's sendto() with EPERM,
which senders take for a local error, not for loss.
"""
import ctypes
import json
import os
import shutil
import subprocess

SERVICE_ADDRESS = "10.231.1.1"
ADDRESSES = {"a": "10.231.1.2", "b": "10.231.2.2"}
_SERVICE_SIDE = {"a": "10.231.1.1", "b": "10.231.2.1"}
_CLONE_NEWNET = 0x40000000
_LOSS_TABLE = "zkloss"
_HOLE_TABLE = "zkhole"


def _tool(name):
    # The system directories too: a root shell's PATH may lack them.
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin") or name


IP, NFT = _tool("ip"), _tool("nft")


def unavailable():
    """Why namespace cases cannot run here, or None."""
    if os.geteuid() != 0:
        return "not root (network namespaces and nftables need it)"
    for tool, package in ((IP, "iproute2"), (NFT, "nftables")):
        if not os.path.isabs(tool):
            return "no %s tool (%s not installed)" % (tool, package)
    return None


def _run(cmd, stdin=None):
    done = subprocess.run(cmd, input=stdin, capture_output=True, text=True, timeout=20)
    if done.returncode:
        raise RuntimeError("%s: %s" % (" ".join(cmd), done.stderr.strip()))
    return done.stdout


class Namespaces:
    def __init__(self, tag):
        self.ns = {"svc": "zks%s" % tag, "a": "zka%s" % tag, "b": "zkb%s" % tag}
        # Side -> (its own end, the service namespace's end).
        self.veth = {s: ("zv%s%s" % (s, tag), "zs%s%s" % (s, tag)) for s in ("a", "b")}
        self.made = []

    def create(self):
        for name in self.ns.values():
            _run([IP, "netns", "add", name])
            self.made.append(name)
            self.ip(name, "link", "set", "lo", "up")
        svc = self.ns["svc"]
        for side in ("a", "b"):
            mine, theirs = self.veth[side]
            _run([IP, "link", "add", mine, "netns", self.ns[side], "type", "veth",
                  "peer", "name", theirs, "netns", svc])
            self.ip(self.ns[side], "addr", "add", ADDRESSES[side] + "/24", "dev", mine)
            self.ip(svc, "addr", "add", _SERVICE_SIDE[side] + "/24", "dev", theirs)
            self.ip(self.ns[side], "link", "set", mine, "up")
            self.ip(svc, "link", "set", theirs, "up")
        self.ip(self.ns["b"], "route", "add", "10.231.1.0/24", "via", _SERVICE_SIDE["b"])

    def ip(self, ns, *args):
        return _run([IP, "-n", ns] + list(args))

    def destroy(self):
        for name in reversed(self.made):
            subprocess.run([IP, "netns", "del", name], capture_output=True, timeout=20)
        self.made = []

    def enter_service(self):
        """Moves this process (its only thread so far) into the service's namespace:
        the service it starts and its control calls on 127.0.0.1 live there."""
        libc = ctypes.CDLL(None, use_errno=True)
        fd = os.open("/run/netns/" + self.ns["svc"], os.O_RDONLY)
        try:
            if libc.setns(fd, _CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns into the service's namespace")
        finally:
            os.close(fd)

    def prefix(self, side):
        """What runs a command in `side`'s namespace."""
        return [IP, "netns", "exec", self.ns[side]]

    def nft(self, where, script):
        return _run([IP, "netns", "exec", self.ns[where], NFT, "-f", "-"], stdin=script)

    def _inputs(self, side):
        """(namespace, input interface) of both receiving ends of `side`'s link."""
        mine, theirs = self.veth[side]
        return [(side, mine), ("svc", theirs)]

    def set_loss(self, percent):
        """Every receiving end of both links drops `percent` % of what comes in."""
        rules = {}
        for side in ("a", "b"):
            for where, dev in self._inputs(side):
                rules.setdefault(where, []).append(
                    'iifname "%s" numgen random mod 100 < %d counter drop' % (dev, percent))
        for where, lines in rules.items():
            self.nft(where, "table inet %s {\n chain in {\n  type filter hook input priority 0;\n"
                     "  %s\n }\n}\n" % (_LOSS_TABLE, "\n  ".join(lines)))

    def blackhole(self, side, on):
        """All traffic of `side`'s link dropped (both ways), or no longer."""
        for where, dev in self._inputs(side):
            if on:
                self.nft(where, "table inet %s {\n chain in {\n  type filter hook input "
                         "priority -10;\n  iifname \"%s\" counter drop\n }\n}\n"
                         % (_HOLE_TABLE, dev))
            else:
                self.nft(where, "delete table inet %s\n" % _HOLE_TABLE)

    def drop_counts(self):
        """Packets the loss rules dropped, per namespace and input interface."""
        counts = {}
        for where in ("svc", "a", "b"):
            try:
                text = _run([IP, "netns", "exec", self.ns[where], NFT, "-j", "list",
                             "table", "inet", _LOSS_TABLE])
            except RuntimeError:
                continue
            for item in json.loads(text).get("nftables", []):
                rule = item.get("rule")
                if not rule:
                    continue
                dev, packets = None, 0
                for expr in rule.get("expr", []):
                    match = expr.get("match")
                    if match and match.get("left", {}).get("meta", {}).get("key") == "iifname":
                        dev = match.get("right")
                    if "counter" in expr:
                        packets = expr["counter"].get("packets", 0)
                counts["%s/%s" % (where, dev)] = packets
        return counts
