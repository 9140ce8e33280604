"""The VT endpoint of the service (component "vt"): access tokens and room settings.

Every "vt" component is an HTTPS endpoint (family "http", so every http/... command
works on it with "server": NAME) whose answers come from one VT model shared by all
instances: start "vt vt:backup" for the primary and backup endpoints. POST
/vrm/api/auth/token/vt gets the answer the engine parses; GET /vrm/api/client_ip is the
client-IP lookup the answer points at when it says "ip_accurate": false. The answer is
built from the running service: "proxies" lists the room nodes (WebSocket and KCP),
"collection" the media component's data-channel URL. vt/... commands (vt_commands.py)
set the token payload, "report"."rtc" and "settings", and script failures and delays.
Scripted http/rules still come first.
"""
import base64
import json
import logging
import os
import time

from . import listen
from .http_endpoint import HttpEndpoint
from .journal import Journal
from .rules import RuleList

log = logging.getLogger("service.vt")

kTokenPath = "/vrm/api/auth/token/vt"
kClientIpPath = "/vrm/api/client_ip"
# Answers that arrive but cannot be used, each giving the engine one failure code.
kFailKinds = {
    "not_json": -1,       # the answer cut short: still holds the token, not JSON
    "no_data": -2,        # "data" renamed; the token moves to the top level
    "no_ut": -3,
    "ut_parts": -4,       # a token of two parts
    "empty_payload": -5,  # a token whose middle part is empty
    "bad_payload": -6,    # a middle part that decodes to no JSON
}
kDropKinds = ("fin", "reset")
kDefaultConfig = {
    "m": 0,
    "canary": {"group": "local"},
    "ip": "127.0.0.1",
    "ip_accurate": True,
    "lookup_ip": "127.0.0.1",
    "detectors": "",
    "node_query": "",
    "proxies": None,   # None: the room nodes of the service
    "report": {"rtc": {}},
    "settings": {},
}


def b64(data, urlsafe=False):
    """Base64 without padding, as the token's parts are written."""
    encode = base64.urlsafe_b64encode if urlsafe else base64.b64encode
    return encode(data).rstrip(b"=").decode()


def make_token(payload_bytes):
    header = b64(json.dumps({"alg": "HS256", "typ": "JWT"}).encode(), urlsafe=True)
    return "%s.%s.%s" % (header, b64(payload_bytes), b64(os.urandom(24), urlsafe=True))


class VtModel:
    """What every vt instance answers with, and the answers it sent."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.config = json.loads(json.dumps(kDefaultConfig))
        self.rules = RuleList()
        self.answers = Journal()
        self.trace = 0

    def set_config(self, body):
        for key, value in body.items():
            if key == "server":
                continue
            if key not in kDefaultConfig:
                raise ValueError("unknown vt setting %r (known: %s)"
                                 % (key, ", ".join(sorted(kDefaultConfig))))
            if key in ("report", "settings", "canary") and not isinstance(value, dict):
                raise ValueError("%s must be an object" % key)
            if key == "proxies" and value is not None and not isinstance(value, list):
                raise ValueError("proxies must be a list or null")
            self.config[key] = value
        return self.config

    def add_rule(self, body):
        fail = body.get("fail")
        if fail is not None and fail not in kFailKinds:
            raise ValueError("unknown fail kind %r (known: %s)" % (fail, ", ".join(kFailKinds)))
        if "drop" in body and body["drop"] not in kDropKinds:
            raise ValueError("drop must be \"fin\" or \"reset\"")
        for key in ("status", "delay_ms", "times"):
            if key in body and not isinstance(body[key], (int, float)):
                raise ValueError("%s must be a number" % key)
        return self.rules.add(body, lambda rule, ctx: rule.get("server", ctx) == ctx)

    # ---- the answer -------------------------------------------------------------

    def proxies(self, service):
        """One node per WebSocket room node; the KCP room nodes give their URLs to those
        nodes in start order (the first KCP node to the first WebSocket node, ...), and
        any left over are nodes of their own."""
        if self.config["proxies"] is not None:
            return self.config["proxies"]
        rooms = getattr(service, "rooms", None)
        query = ("?" + self.config["node_query"]) if self.config["node_query"] else ""
        ws_nodes, kcp_nodes = [], []
        for server in service.servers.values():
            if rooms is None or getattr(server, "family", None) != "ws" or \
                    rooms.handle not in getattr(server, "handlers", []):
                continue
            if server.kind == "room-kcp":
                kcp_nodes.append(server)
            else:
                ws_nodes.append(server)
        nodes = [{"location": s.name, "delay": 0, "url": "ws://%s:%d/%s" % (listen.host(), s.port, query),
                  "kcpurl": ""} for s in ws_nodes]
        for i, server in enumerate(kcp_nodes):
            url = "kcp://%s:%d%s" % (listen.host(), server.port, query)
            if i < len(nodes):
                nodes[i]["kcpurl"] = url
            else:
                nodes.append({"location": server.name, "delay": 0, "url": "", "kcpurl": url})
        return nodes

    @staticmethod
    def collection(service):
        for server in service.servers.values():
            if getattr(server, "family", None) == "media":
                return "http://%s:%d/dc" % (listen.host(), server.port)
        return ""

    def answer(self, endpoint, fail=None):
        cfg = self.config
        self.trace += 1
        services = {"proxies": self.proxies(endpoint.service),
                    "collection": self.collection(endpoint.service),
                    "detectors": cfg["detectors"], "ip": cfg["ip"],
                    "timestamp": int(time.time() * 1000)}
        if not cfg["ip_accurate"]:
            services["ip_accurate"] = False
            services["ip_url"] = "https://localhost:%d%s" % (endpoint.port, kClientIpPath)
        payload = json.dumps({"m": cfg["m"], "canary": cfg["canary"]}).encode()
        if fail == "bad_payload":
            payload = b"no json here"
        token = make_token(payload)
        if fail == "ut_parts":
            token = token.rsplit(".", 1)[0]
        elif fail == "empty_payload":
            parts = token.split(".")
            token = "%s..%s" % (parts[0], parts[2])
        data = {"services": services, "trace": "trace-%d" % self.trace, "ut": token,
                "report": cfg["report"], "settings": cfg["settings"]}
        root = {"code": 0, "message": "ok", "data": data}
        if fail == "no_ut":
            del data["ut"]
        elif fail == "no_data":
            root = {"code": 0, "message": "ok", "result": data, "ut": token}
        text = json.dumps(root)
        if fail == "not_json":
            text = text[:-1]
        return text, token

    async def handle(self, endpoint, req, body):
        if req["path"] == kClientIpPath:
            return {"status": 200, "headers": {"Content-Type": "application/json"},
                    "body": json.dumps({"code": 0, "data": {"ip": self.config["lookup_ip"]}})}
        if req["path"] != kTokenPath or req["method"] != "POST":
            return None
        rule = self.rules.take(endpoint.name) or {}
        record = {"server": endpoint.name, "rule": rule.get("rule_id"),
                  "fail": rule.get("fail"), "request": body.decode("utf-8", "replace")}
        answer = {}
        if rule.get("delay_ms"):
            answer["delay_ms"] = rule["delay_ms"]
        if "drop" in rule:
            record["drop"] = rule["drop"]
            self.answers.add(record)
            answer["drop"] = rule["drop"]
            return answer
        if "status" in rule and int(rule["status"]) != 200:
            record["status"] = int(rule["status"])
            self.answers.add(record)
            answer.update({"status": int(rule["status"]), "body": "refused"})
            return answer
        text, token = self.answer(endpoint, rule.get("fail"))
        record.update({"status": 200, "ut": token, "body": text})
        self.answers.add(record)
        answer.update({"status": 200, "headers": {"Content-Type": "application/json"},
                       "body": text})
        return answer


class VtEndpoint(HttpEndpoint):
    def __init__(self, service, name, kind):
        super().__init__(name, kind, service.certs.server_context(), service.port_of)
        if not hasattr(service, "vt"):
            service.vt = VtModel()
        self.model = service.vt
        self.handlers.append(self.model.handle)

    def reset(self):
        super().reset()
        self.model.reset()


def register(app):
    app.register_component("vt", VtEndpoint)
