"""Control commands that concern the whole service."""
from .control import command


def ready_info(service, control_port):
    return {
        "ready": True,
        "control": control_port,
        "ports": service.ports(),
        "kinds": service.kinds(),
        "ca": service.certs.ca,
        "cert_dir": service.certs.directory,
        "certs": service.certs.as_dict(),
    }


@command("ports")
async def ports(service, body):
    return ready_info(service, service.control_port)


@command("reset")
async def reset(service, body):
    """Forgets rules and records of one server ("server") or of all; links stay up."""
    names = [body["server"]] if "server" in body else list(service.servers)
    for name in names:
        if name not in service.servers:
            raise ValueError("no server named %r" % name)
        service.servers[name].reset()
    return {"reset": names}


@command("shutdown")
async def shutdown(service, body):
    service.stopping.set()
    return {}
