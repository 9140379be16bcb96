#!/usr/bin/env python3
"""A scripted model service for the real Codex CLI: answers every Responses API request on a
loopback port with one assistant message, streamed as server-sent events one word at a time.

The request's last user text picks the answer:
  "Apply now." : a short message, then a call of the project's scene tool that sets the timeline's
      duration to 7 s (on revision 3);
  "Apply once released.": words streamed until the file <port file>.gate exists (a minute at
      most), then the same call;
  "Run a command.": a call of Codex's shell tool that asks to run outside the sandbox (so Codex
      asks for approval), with a reason that does not say what the command does;
  "Escalate: <command>": a call of Codex's shell tool that asks to run <command> outside the
      sandbox;
  "Say a lot.": a 9 MB answer, streamed in pieces of 64 KiB;
  "Retry me.": the first such request streams three words and drops the connection; the next one
      answers "Final answer.";
  "Fail once.": the first such request is answered 503; the next one answers "Final answer.";
  a request ending with a tool's output: "Done." (the output is appended to <port file>.log, on one
      line);
  anything else: the usual <words> words.

Usage: scripted_model_service.py <port file> <words> <seconds between words>. It writes the port
it listens on to <port file> and serves until its standard input closes.
"""
import http.server
import itertools
import json
import os
import sys
import threading
import time

PORT_FILE = sys.argv[1]
WORDS = int(sys.argv[2])
PACE = float(sys.argv[3])
answers = itertools.count(1)  # each answer's items have identifiers of their own, as a real service's
dropped = set()  # the prompts whose first attempt was dropped
APPLY = {"requestID": "scripted-apply", "expectedRevision": 3,
         "operations": [{"setTimelineDuration": {"_0": 7}}]}


def user_text(item):
    if item.get("type") != "message" or item.get("role") != "user":
        return None
    content = item.get("content")
    if isinstance(content, str):
        return content
    return "".join(part.get("text", "") for part in content or [] if isinstance(part, dict))


def scene_tool(body):
    """The scene tool's name and namespace (None outside one), as the request offers it."""
    for tool in body.get("tools", []):
        for inner in tool.get("tools", []) if tool.get("type") == "namespace" else [tool]:
            name = inner.get("name") or ""
            if "scene" in name and "apply" in name:
                return name, tool.get("name") if inner is not tool else None
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def event(self, payload):
        data = ("event: %s\ndata: %s\n\n" % (payload["type"], json.dumps(payload))).encode()
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def words(self, message, count, until=None):
        text = ""
        for index in range(count if until is None else 600):
            if until is not None and os.path.exists(until):
                break
            delta = "word%d " % index
            text += delta
            self.event({"type": "response.output_text.delta", "item_id": message,
                        "output_index": 0, "content_index": 0, "delta": delta})
            time.sleep(PACE)
        return text

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("content-length", 0))) or b"{}")
        inputs = body.get("input", [])
        # A tool's output counts only as the request's last item: later turns repeat it.
        outputs = inputs[-1:] if inputs and inputs[-1].get("type") == "function_call_output" else []
        texts = [text for text in map(user_text, inputs) if text is not None]
        prompt = texts[-1] if texts else ""
        if prompt == "Fail once." and prompt not in dropped:
            dropped.add(prompt)
            failure = b'{"error":{"message":"The service is unavailable.","type":"server_error"}}'
            self.send_response(503)
            self.send_header("content-type", "application/json")
            self.send_header("content-length", str(len(failure)))
            self.end_headers()
            self.wfile.write(failure)
            return
        self.send_response(200)
        self.send_header("content-type", "text/event-stream")
        self.send_header("transfer-encoding", "chunked")
        self.end_headers()
        number = next(answers)
        response, message = "resp_%d" % number, "msg_%d" % number
        try:
            self.event({"type": "response.created", "response": {"id": response}})
            item = {"type": "message", "role": "assistant", "id": message, "content": []}
            self.event({"type": "response.output_item.added", "output_index": 0, "item": item})
            call = None
            if outputs:
                with open(PORT_FILE + ".log", "a") as out:
                    output = outputs[-1].get("output")
                    output = output if isinstance(output, str) else json.dumps(output)
                    out.write(output.replace("\n", " ") + "\n")
                text = "Done."
                self.event({"type": "response.output_text.delta", "item_id": message,
                            "output_index": 0, "content_index": 0, "delta": text})
            elif prompt.startswith("Apply"):
                gate = PORT_FILE + ".gate" if prompt == "Apply once released." else None
                text = self.words(message, 3, gate)
                call = scene_tool(body)
                if call is None:
                    with open(PORT_FILE + ".log", "a") as out:
                        out.write("no scene tool among %s\n" % [tool.get("name") for tool in body.get("tools", [])])
            elif prompt == "Run a command.":
                text = "Refreshing."
                self.event({"type": "response.output_text.delta", "item_id": message,
                            "output_index": 0, "content_index": 0, "delta": text})
                command = {"cmd": "printf '{\\\"live\\\":true}' > turn-state.json",
                           "sandbox_permissions": "require_escalated",
                           "justification": "Refresh the turn state file"}
                call = ("exec_command", None, command)
            elif prompt.startswith("Escalate: "):
                text = "Tidying."
                self.event({"type": "response.output_text.delta", "item_id": message,
                            "output_index": 0, "content_index": 0, "delta": text})
                call = ("exec_command", None, {"cmd": prompt[len("Escalate: "):],
                                               "sandbox_permissions": "require_escalated",
                                               "justification": "Tidy up"})
            elif prompt == "Say a lot.":
                text = "a" * (9 * 1000 * 1000)
                for start in range(0, len(text), 65536):
                    self.event({"type": "response.output_text.delta", "item_id": message,
                                "output_index": 0, "content_index": 0,
                                "delta": text[start:start + 65536]})
            elif prompt == "Retry me." and prompt not in dropped:
                dropped.add(prompt)
                self.words(message, 3)
                self.wfile.flush()
                self.connection.shutdown(2)  # the connection is lost mid-answer
                self.close_connection = True
                return
            elif prompt in ("Retry me.", "Fail once."):
                text = "Final answer."
                self.event({"type": "response.output_text.delta", "item_id": message,
                            "output_index": 0, "content_index": 0, "delta": text})
            else:
                text = self.words(message, WORDS)
            done = dict(item, content=[{"type": "output_text", "text": text, "annotations": []}])
            self.event({"type": "response.output_item.done", "output_index": 0, "item": done})
            if call:
                arguments = call[2] if len(call) > 2 else APPLY
                function = {"type": "function_call", "id": "fc_%d" % number,
                            "call_id": "call_%d" % number, "name": call[0],
                            "arguments": json.dumps(arguments)}
                if call[1]:
                    function["namespace"] = call[1]
                self.event({"type": "response.output_item.added", "output_index": 1,
                            "item": dict(function, arguments="")})
                self.event({"type": "response.output_item.done", "output_index": 1,
                            "item": function})
            self.event({"type": "response.completed",
                        "response": {"id": response,
                                     "usage": {"input_tokens": 1, "output_tokens": 1,
                                               "total_tokens": 2, "input_tokens_details": None,
                                               "output_tokens_details": None}}})
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
with open(sys.argv[1] + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
sys.stdin.read()
