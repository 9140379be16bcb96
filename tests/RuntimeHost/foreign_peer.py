#!/usr/bin/env python3
"""A process that is not Mirel's: connects to the host socket, asks whether a turn is live (as the
`mirel` helper asks) and expects no reply."""
import socket
import sys

s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
try:
    question = b'{"turnLive":{"session":"s","projectID":"project_alpha","turnID":"turn_1"}}'
    s.sendall(len(question).to_bytes(4, "big") + (1).to_bytes(8, "big") + question)
    reply = s.recv(16)
except OSError:
    reply = b""
sys.exit(0 if reply == b"" else 1)
