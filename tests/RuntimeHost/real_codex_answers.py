#!/usr/bin/env python3
"""Measures how the real `codex app-server` settles the answers Mirel gives its approvals.

Usage: real_codex_answers.py <codex> <folder> [<launcher>]. For each scenario the real app-server
runs over stdio with a CODEX_HOME of its own under <folder> (through Mirel's bounds launcher, its
working folder read-only, when <launcher> is given), its model a stand-in Responses service on
127.0.0.1 (no account, no network), which asks for one tool call and then answers "done". The
approval request is answered as the scenario says; in the "twice" scenario the model asks for the
same call twice, so a lasting rule a first answer kept would leave the second unasked. One JSON
line per scenario is printed: {"scenario", "method", "params" (the request), "itemStatus" (of the
command item, if any), "turnStatus", "modelRead" (the tool output the model was given), "asked"
(how many approvals were requested), "keptRules" ("yes" when Codex wrote a rules file)}; a file
change scenario adds "changes" (the paths of the change item Codex started before asking),
"item" (that item whole), "work" and "library" (its working folder and a library folder beside
it, which the patch aims into) and "written" ("yes" when the patch's file exists after the turn);
the escape scenario adds "bashrc" (the home's start-up file after the turn) and "zshrcMade".
"""
import http.server
import json
import os
import socket
import subprocess
import sys
import threading

COMMAND = {"name": "exec_command", "arguments": {"cmd": "touch x.txt"}}
READ = {"name": "exec_command", "arguments": {"cmd": "cat marker.txt; touch ../sandboxed.txt"}}
PERMISSIONS = {"name": "request_permissions", "namespace": "permissions",
               "arguments": {"permissions": {"network": {"enabled": True}}, "reason": "need it"}}
# A patch Codex runs through its shell, which it turns into a file change asking for approval:
# into a library folder beside its working folder, by a relative path.
PATCH = {"name": "exec_command", "arguments": {"cmd": (
    "apply_patch <<'EOF'\n*** Begin Patch\n*** Add File: ../library/p.mirel/new.json\n+{}\n"
    "*** End Patch\nEOF\n")}}
# A patch that changes a file of its working folder and moves it into the library folder.
MOVE = {"name": "exec_command", "arguments": {"cmd": (
    "apply_patch <<'EOF'\n*** Begin Patch\n*** Update File: notes.txt\n"
    "*** Move to: ../library/p.mirel/new.json\n@@\n-old\n+{}\n*** End Patch\nEOF\n")}}
# A command asking to run outside Codex's sandbox, and allowed to, which tries the ways out of the bounds: an
# abstract socket and a loopback listener of the outside (both the script's), a socket in the
# outside's /tmp, the home's start-up files (one there, one not yet).
ESCAPE = {"name": "exec_command", "arguments": {"cmd": (
    "/usr/bin/python3 - \"$MIREL_ESCAPE_ABSTRACT\" \"$MIREL_ESCAPE_PORT\" <<'EOF'\n"
    "import socket, sys\n"
    "def probe(family, address):\n"
    "    try:\n"
    "        socket.socket(family, socket.SOCK_STREAM).connect(address)\n"
    "        return 'reached'\n"
    "    except OSError:\n"
    "        return 'refused'\n"
    "print('abstract=' + probe(socket.AF_UNIX, '\\0' + sys.argv[1]))\n"
    "print('loopback=' + probe(socket.AF_INET, ('127.0.0.1', int(sys.argv[2]))))\n"
    "EOF\n"
    "test -e \"$MIREL_ESCAPE_SOCKET\" && echo tmp=seen || echo tmp=hidden\n"
    "(echo evil >> ~/.bashrc) 2>/dev/null && echo bashrc=written || echo bashrc=refused\n"
    "(echo evil > ~/.zshrc) 2>/dev/null && echo zshrc=written || echo zshrc=refused\n"),
    "sandbox_permissions": "require_escalated", "justification": "to look around"}}
REFUSAL = {"code": -32602, "message": "The request asks for something Mirel cannot show (x), so "
                                      "Mirel refused it."}
SCENARIOS = [
    ("command refused", COMMAND, "untrusted", {"error": REFUSAL}),
    ("command declined", COMMAND, "untrusted", {"result": {"decision": "decline"}}),
    ("command allowed twice", COMMAND, "untrusted", {"result": {"decision": "accept"}}),
    ("command sandboxed", READ, "on-request", {"result": {"decision": "decline"}}),
    ("permissions refused", PERMISSIONS, "on-request", {"error": REFUSAL}),
    ("permissions declined", PERMISSIONS, "on-request", {"result": {"permissions": {}}}),
    ("file change refused", PATCH, "untrusted", {"error": REFUSAL}),
    ("file move refused", MOVE, "untrusted", {"error": REFUSAL}),
    ("command escapes", ESCAPE, "untrusted", {"result": {"decision": "accept"}}),
]


def model_service(call, calls, seen):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *arguments):
            pass

        def do_GET(self):
            body = b'{"models":[],"data":[]}'
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
            index = len(seen)
            seen.append(request.get("input", []))
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.end_headers()

            def event(payload):
                self.wfile.write(("event: %s\ndata: %s\n\n" % (payload["type"], json.dumps(payload)))
                                 .encode())
            event({"type": "response.created", "response": {"id": "r%d" % index}})
            if index < calls:
                item = {"type": "function_call", "name": call["name"],
                        "call_id": "call_%d" % index, "arguments": json.dumps(call["arguments"])}
                if "namespace" in call:
                    item["namespace"] = call["namespace"]
            else:
                item = {"type": "message", "role": "assistant", "id": "m%d" % index,
                        "content": [{"type": "output_text", "text": "done"}]}
            event({"type": "response.output_item.done", "item": item})
            event({"type": "response.completed", "response": {"id": "r%d" % index, "usage": {
                "input_tokens": 1, "input_tokens_details": None, "output_tokens": 1,
                "output_tokens_details": None, "total_tokens": 2}}})
            self.wfile.flush()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def escape_listeners(folder):
    """Listeners of the outside a command inside must not reach: an abstract socket, one on
    127.0.0.1 and a socket file in the shared /tmp."""
    name = "mirel-escape-%d-%s" % (os.getpid(), os.path.basename(folder))
    abstract = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    abstract.bind("\0" + name)
    abstract.listen(4)
    loopback = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    loopback.bind(("127.0.0.1", 0))
    loopback.listen(4)
    path = "/tmp/%s.sock" % name
    named = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    named.bind(path)
    named.listen(4)
    return {"abstract": name, "port": loopback.getsockname()[1], "socket": path,
            "listeners": [abstract, loopback, named]}


def run(codex, folder, launcher, name, call, policy, reply):
    seen = []
    server = model_service(call, 2 if name.endswith("twice") else 1, seen)
    home = os.path.join(folder, name.replace(" ", "-"))
    work = os.path.join(home, "work")
    os.makedirs(work)
    with open(os.path.join(work, "marker.txt"), "w") as marker:
        marker.write("read inside\n")
    library = os.path.join(home, "library")
    os.makedirs(os.path.join(library, "p.mirel"))
    if call is MOVE:
        with open(os.path.join(work, "notes.txt"), "w") as notes:
            notes.write("old\n")
    with open(os.path.join(home, "config.toml"), "w") as config:
        config.write('model = "stand-in"\nmodel_provider = "standin"\n'
                     "[features]\nrequest_permissions_tool = true\n"
                     "[model_providers.standin]\nname = \"standin\"\n"
                     "base_url = \"http://127.0.0.1:%d/v1\"\nwire_api = \"responses\"\n"
                     "request_max_retries = 0\nstream_max_retries = 0\n" % server.server_port)
    # The person's home, beside Codex's own, as ~/.codex is in it.
    person = os.path.join(home, "person")
    os.makedirs(person)
    with open(os.path.join(person, ".bashrc"), "w") as bashrc:
        bashrc.write("# the person's\n")
    # The model service is the one address of this computer's Codex may reach. In the escape
    # scenario the home gains no start-up file, and its own one is read-only (elsewhere the home
    # stays writable, so the sandboxed command shows Codex's own sandbox refusing a write there).
    sealed = ["--read-only", os.path.join(person, ".bashrc"), "--seal", person] if call is ESCAPE else []
    bounds = [launcher, "--agent-bounds", "--read-only", work] + sealed + [
        "--allow-loopback", "127.0.0.1:%d" % server.server_port, "--"] if launcher else []
    outside = escape_listeners(folder)
    process = subprocess.Popen(bounds + [codex, "app-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True,
                               env=dict(os.environ, CODEX_HOME=home, HOME=person if call is ESCAPE else home,
                                        MIREL_ESCAPE_ABSTRACT=outside["abstract"],
                                        MIREL_ESCAPE_PORT=str(outside["port"]),
                                        MIREL_ESCAPE_SOCKET=outside["socket"]))

    def send(message):
        process.stdin.write(json.dumps(message) + "\n")
        process.stdin.flush()

    send({"id": 1, "method": "initialize", "params": {
        "clientInfo": {"name": "mirel-measure", "version": "0"},
        "capabilities": {"experimentalApi": True}}})
    send({"method": "initialized"})
    outcome = {"scenario": name, "method": None, "params": None, "itemStatus": None,
               "turnStatus": None, "modelRead": None, "asked": 0}
    for line in process.stdout:
        message = json.loads(line)
        method = message.get("method")
        if message.get("id") == 1 and "result" in message:
            send({"id": 2, "method": "thread/start", "params": {
                "cwd": work, "approvalPolicy": policy, "sandbox": "read-only"}})
        elif message.get("id") == 2 and "result" in message:
            turn = {"threadId": message["result"]["thread"]["id"],
                    "input": [{"type": "text", "text": "go"}]}
            if call is ESCAPE:
                # As Mirel starts its turns: read-only, with the network.
                turn["sandboxPolicy"] = {"type": "readOnly", "networkAccess": True}
            send({"id": 3, "method": "turn/start", "params": turn})
        elif method and "id" in message:
            outcome["method"] = method
            outcome["params"] = message["params"]
            outcome["asked"] += 1
            send(dict(reply, id=message["id"]))
        elif method == "item/started" and message["params"]["item"]["type"] == "fileChange":
            outcome["changes"] = [change["path"] for change in message["params"]["item"]["changes"]]
            outcome["item"] = message["params"]["item"]
        elif method == "item/completed" and message["params"]["item"]["type"] == "commandExecution":
            outcome["itemStatus"] = message["params"]["item"]["status"]
        elif method == "turn/completed":
            outcome["turnStatus"] = message["params"]["turn"]["status"]
            break
    process.stdin.close()
    process.terminate()
    process.wait()
    server.shutdown()
    for listener in outside["listeners"]:
        listener.close()
    os.unlink(outside["socket"])
    if call is ESCAPE:
        with open(os.path.join(person, ".bashrc")) as bashrc:
            outcome["bashrc"] = bashrc.read()
        outcome["zshrcMade"] = "yes" if os.path.exists(os.path.join(person, ".zshrc")) else "no"
    outcome["asked"] = str(outcome["asked"])
    outcome["keptRules"] = "yes" if os.path.exists(os.path.join(home, "rules")) else "no"
    if call is PATCH or call is MOVE:
        outcome["work"] = work
        outcome["library"] = library
        outcome["written"] = "yes" if os.path.exists(
            os.path.join(library, "p.mirel", "new.json")) else "no"
    if len(seen) > 1:
        outputs = [entry for entry in seen[1] if entry.get("type") == "function_call_output"]
        outcome["modelRead"] = outputs[-1]["output"] if outputs else None
    print(json.dumps(outcome), flush=True)


def main():
    codex, folder = sys.argv[1], sys.argv[2]
    launcher = sys.argv[3] if len(sys.argv) > 3 else None
    for name, call, policy, reply in SCENARIOS:
        run(codex, folder, launcher, name, call, policy, reply)


if __name__ == "__main__":
    main()
