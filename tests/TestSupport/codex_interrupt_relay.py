#!/usr/bin/env python3
"""A relay between the runtime host and the real `codex app-server` that answers the host's first
turn/interrupt itself with -32001 "Server overloaded; retry later." and does not forward it, as
an overloaded Codex answers. Every other line passes unchanged.

Usage: codex_interrupt_relay.py <codex executable> <codex arguments...>
"""
import json
import subprocess
import sys
import threading

codex = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
lock = threading.Lock()


def write(line):
    with lock:
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()


def relay_out():
    for line in codex.stdout:
        write(line)


threading.Thread(target=relay_out, daemon=True).start()
refused = False
for line in sys.stdin.buffer:
    try:
        message = json.loads(line)
    except ValueError:
        message = {}
    if not refused and isinstance(message, dict) and message.get("method") == "turn/interrupt":
        refused = True
        write((json.dumps({"id": message.get("id"), "error": {
            "code": -32001, "message": "Server overloaded; retry later."}}) + "\n").encode())
        continue
    codex.stdin.write(line)
    codex.stdin.flush()
codex.stdin.close()
sys.exit(codex.wait())
