"""A throw-away certificate authority and the server certificates it signs.

Everything is made fresh at start (EC P-256 keys), so no key material lives in the tree.
"""
import datetime
import ipaddress
import os
import ssl

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# The name the wrong-name certificate carries; no test ever resolves it.
kWrongName = "wrong-name.invalid"


class CertSet:
    """Paths of the PEM files in `directory`."""

    def __init__(self, directory):
        self.directory = directory
        self.ca = os.path.join(directory, "ca.pem")
        self.good_cert = os.path.join(directory, "localhost.pem")
        self.good_key = os.path.join(directory, "localhost.key")
        self.wrong_cert = os.path.join(directory, "wrong-name.pem")
        self.wrong_key = os.path.join(directory, "wrong-name.key")

    def server_context(self, wrong_name=False):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        if wrong_name:
            ctx.load_cert_chain(self.wrong_cert, self.wrong_key)
        else:
            ctx.load_cert_chain(self.good_cert, self.good_key)
        return ctx

    def client_context(self):
        """A client context that trusts only our CA (for the self-test and Python fixtures)."""
        ctx = ssl.create_default_context(cafile=self.ca)
        return ctx

    def as_dict(self):
        return {
            "ca": self.ca,
            "cert": self.good_cert,
            "key": self.good_key,
            "wrong_name_cert": self.wrong_cert,
            "wrong_name_key": self.wrong_key,
        }


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _write_key(path, key):
    data = key.private_bytes(
        serialization.Encoding.PEM,
        serialization.PrivateFormat.PKCS8,
        serialization.NoEncryption(),
    )
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def _write_cert(path, cert):
    with open(path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))


def _leaf(ca_key, ca_cert, common_name, sans, now):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (
        x509.CertificateBuilder()
        .subject_name(_name(common_name))
        .issuer_name(ca_cert.subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        .add_extension(
            x509.KeyUsage(
                digital_signature=True, content_commitment=False, key_encipherment=False,
                data_encipherment=False, key_agreement=True, key_cert_sign=False,
                crl_sign=False, encipher_only=False, decipher_only=False),
            critical=True)
        .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
        .add_extension(x509.SubjectAlternativeName(sans), critical=False)
        .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
        .add_extension(
            x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
        .sign(ca_key, hashes.SHA256())
    )
    return key, cert


def make_certs(directory, extra_ip=None):
    """Writes a CA, a "localhost" certificate (also naming `extra_ip`, when given) and a
    wrong-name certificate into `directory`."""
    os.makedirs(directory, exist_ok=True)
    certs = CertSet(directory)
    now = datetime.datetime.now(datetime.timezone.utc)

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_cert = (
        x509.CertificateBuilder()
        .subject_name(_name("Local Test CA"))
        .issuer_name(_name("Local Test CA"))
        .public_key(ca_key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
        .add_extension(
            x509.KeyUsage(
                digital_signature=False, content_commitment=False, key_encipherment=False,
                data_encipherment=False, key_agreement=False, key_cert_sign=True,
                crl_sign=True, encipher_only=False, decipher_only=False),
            critical=True)
        .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()), critical=False)
        .sign(ca_key, hashes.SHA256())
    )
    _write_cert(certs.ca, ca_cert)

    good_key, good_cert = _leaf(ca_key, ca_cert, "localhost", [
        x509.DNSName("localhost"),
        x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
        x509.IPAddress(ipaddress.ip_address("::1")),
    ] + ([x509.IPAddress(ipaddress.ip_address(extra_ip))] if extra_ip else []), now)
    _write_key(certs.good_key, good_key)
    _write_cert(certs.good_cert, good_cert)

    wrong_key, wrong_cert = _leaf(ca_key, ca_cert, kWrongName, [x509.DNSName(kWrongName)], now)
    _write_key(certs.wrong_key, wrong_key)
    _write_cert(certs.wrong_cert, wrong_cert)
    return certs
