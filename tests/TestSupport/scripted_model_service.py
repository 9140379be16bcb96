#!/usr/bin/env python3
"""A scripted model service for the real Codex CLI: answers every Responses API request on a
loopback port with one assistant message, streamed as server-sent events one word at a time.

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

WORDS = int(sys.argv[2])
PACE = float(sys.argv[3])
answers = itertools.count(1)  # each answer's items have identifiers of their own, as a real service's


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def event(self, payload):
        data = ("event: %s\ndata: %s\n\n" % (payload["type"], json.dumps(payload))).encode()
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def do_POST(self):
        self.rfile.read(int(self.headers.get("content-length", 0)))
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
            text = ""
            for index in range(WORDS):
                delta = "word%d " % index
                text += delta
                self.event({"type": "response.output_text.delta", "item_id": message,
                            "output_index": 0, "content_index": 0, "delta": delta})
                time.sleep(PACE)
            done = dict(item, content=[{"type": "output_text", "text": text, "annotations": []}])
            self.event({"type": "response.output_item.done", "output_index": 0, "item": done})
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
