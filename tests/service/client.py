"""Starting the service from Python and talking to its control endpoint (stdlib only).

    with ServiceProcess(["ws", "https"]) as svc:
        svc.port("ws"); svc.ca
        svc.control("ws/rule", method="joinRoom", error={"code": 10, "message": "busy"})
"""
import json
import os
import select
import subprocess
import time
import urllib.error
import urllib.request

kPython = "/usr/bin/python3"
kRunScript = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_service.py")
kStartTimeoutS = 20.0
kStopTimeoutS = 5.0


class ControlError(Exception):
    pass


def control(port, name, body=None, timeout_s=10.0):
    """Runs one control command; returns the reply dict or raises ControlError."""
    data = json.dumps(body or {}).encode()
    req = urllib.request.Request("http://127.0.0.1:%d/%s" % (port, name), data=data,
                                 headers={"Content-Type": "application/json"}, method="POST")
    try:
        with urllib.request.urlopen(req, timeout=timeout_s) as resp:
            reply = json.loads(resp.read())
    except urllib.error.HTTPError as e:
        try:
            reply = json.loads(e.read())
        except ValueError:
            raise ControlError("%s: HTTP %d" % (name, e.code))
    if not reply.get("ok"):
        raise ControlError("%s: %s" % (name, reply.get("error")))
    return reply


class ServiceProcess:
    def __init__(self, components, extra_args=()):
        self._args = [kPython, "-B", kRunScript] + list(extra_args) + list(components)
        self.proc = None
        self.info = None

    def start(self):
        self.proc = subprocess.Popen(self._args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        deadline = time.monotonic() + kStartTimeoutS
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, left))
            if not ready:
                self.stop()
                raise ControlError("service not ready in %.0f s" % kStartTimeoutS)
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                self.stop()
                raise ControlError("service exited before it was ready")
            line += chunk
        self.info = json.loads(line)
        return self

    def stop(self):
        if self.proc is None:
            return
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(kStopTimeoutS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def ca(self):
        return self.info["ca"]

    @property
    def control_port(self):
        return self.info["control"]

    def port(self, name):
        return self.info["ports"][name]

    def control(self, name, _timeout_s=None, **body):
        if _timeout_s is None:
            _timeout_s = 10.0 + float(body.get("timeout_ms", 0)) / 1000.0
        return control(self.control_port, name, body, _timeout_s)
