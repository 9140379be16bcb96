#!/usr/bin/env python3
"""A relay between the runtime host and the real `codex app-server` that alters single answers.

MIREL_RELAY_MODE picks what it alters (every other line passes unchanged):
  "overloaded" (the default): the host's first turn/interrupt is answered by the relay with -32001
      "Server overloaded; retry later." and not forwarded, as an overloaded Codex answers;
  "inactive": the first turn/interrupt is answered with -32600 "no active turn to interrupt" and
      not forwarded, so Codex runs the turn on;
  "inactive-hold-start": as "inactive", and the host's second turn/start is held (not forwarded)
      until Codex has reported a completed MCP tool call, so the tool call of the stopped turn is
      made while the next message's turn/start waits for its answer;
  "pad": Codex's first item/completed of an agent message is padded to 9 MB (a key of its own in
      the item), so it is over the host's line limit;
  "hold-end": Codex's first turn/completed is held until the host's next turn/steer or
      turn/interrupt has been forwarded and Codex has answered it, so the guidance or the Stop
      reaches Codex just after its turn ended.
MIREL_RELAY_LOG, when set, names a file that gets every line in either direction ("<" from Codex,
">" to it), each cut to 4,000 bytes.

Usage: codex_interrupt_relay.py <codex executable> <codex arguments...>
"""
import json
import os
import subprocess
import sys
import threading

MODE = os.environ.get("MIREL_RELAY_MODE", "overloaded")
LOG = os.environ.get("MIREL_RELAY_LOG")
codex = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
lock = threading.Lock()
held = []  # a held turn/completed line
steer_ids = set()  # the identifiers of forwarded turn/steer and turn/interrupt requests
state = {"padded": False, "held": False, "starts": 0}
held_start = []  # a held turn/start request
to_codex = threading.Lock()


def forward(line):
    with to_codex:
        codex.stdin.write(line)
        codex.stdin.flush()


def log(direction, line):
    if LOG:
        with lock, open(LOG, "ab") as out:
            out.write(direction.encode() + b" " + line[:4000].rstrip(b"\n") + b"\n")


def write(line):
    with lock:
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()


def decode(line):
    try:
        message = json.loads(line)
    except ValueError:
        return {}
    return message if isinstance(message, dict) else {}


def relay_out():
    for line in codex.stdout:
        log("<", line)
        message = decode(line) if len(line) < 1000000 else {}
        if MODE == "pad" and not state["padded"] and message.get("method") == "item/completed" \
                and message.get("params", {}).get("item", {}).get("type") == "agentMessage":
            state["padded"] = True
            message["params"]["item"]["padding"] = "p" * (9 * 1000 * 1000)
            line = (json.dumps(message) + "\n").encode()
        if MODE == "hold-end" and not state["held"] and message.get("method") == "turn/completed":
            state["held"] = True
            held.append(line)
            continue
        write(line)
        if message.get("method") == "item/completed" and \
                message.get("params", {}).get("item", {}).get("type") == "mcpToolCall":
            with lock:
                release = held_start[:]
                held_start.clear()
            for request in release:
                forward(request)
        if held and message.get("id") in steer_ids:
            write(held.pop())


threading.Thread(target=relay_out, daemon=True).start()
refused = False
for line in sys.stdin.buffer:
    log(">", line)
    message = decode(line)
    if MODE == "inactive-hold-start" and message.get("method") == "turn/start":
        state["starts"] += 1
        if state["starts"] == 2:
            with lock:
                held_start.append(line)
            continue
    if MODE in ("overloaded", "inactive", "inactive-hold-start") and not refused and \
            message.get("method") == "turn/interrupt":
        refused = True
        error = {"code": -32001, "message": "Server overloaded; retry later."} \
            if MODE == "overloaded" else {"code": -32600, "message": "no active turn to interrupt"}
        write((json.dumps({"id": message.get("id"), "error": error}) + "\n").encode())
        continue
    if message.get("method") in ("turn/steer", "turn/interrupt"):
        steer_ids.add(message.get("id"))
    forward(line)
codex.stdin.close()
sys.exit(codex.wait())
