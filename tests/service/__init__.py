"""Local service for the engine's tests: scripted signalling, HTTP and HTTPS on loopback.

Run it as `/usr/bin/python3 -m service COMPONENT...` from tests/, or through
run_service.py. README.md describes the command line and the control protocol.
"""
