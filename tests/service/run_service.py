#!/usr/bin/python3
"""Starts the local service without needing tests/ as the working directory."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service.main import main  # noqa: E402

if __name__ == "__main__":
    raise SystemExit(main())
