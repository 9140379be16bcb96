#!/usr/bin/env python3
"""A process that is not Mirel's: connects to the host socket, sends a frame and expects no reply."""
import socket
import sys

s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
try:
    s.sendall(b"\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01{}")
    reply = s.recv(16)
except OSError:
    reply = b""
sys.exit(0 if reply == b"" else 1)
