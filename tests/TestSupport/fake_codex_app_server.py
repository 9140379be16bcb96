#!/usr/bin/env python3
"""A scripted stand-in for `codex app-server`: JSON-RPC lines on stdin/stdout.

The user text of a turn picks the scenario: "approve" (a command approval, as the real CLI asks
it), "approve write <path>" (a command approval asking for write access to <path> and the network),
"approve permissions <read> <write>" (a permission request to read <read>, write <write> and use
the network), "approve long <bytes>" (a command approval whose command is <bytes> long),
"approve network <host>" (a command approval for a managed-network prompt to reach <host> over
https, with the allow rule Codex proposes), "approve stopping" (a command approval whose turn,
interrupted, ends only at the next line Mirel sends), "approve files" (a file change item, then
its approval), "choose", "tool", "crash", "hang",
"finished" (a turn Codex already ended without saying so: it runs until interrupted, and
the interrupt is answered with an error, as the real CLI answers for a turn it has ended),
"tools <n> <rate>" (n MCP tool calls at <rate> a second on a thread of their own, then a turn
that runs until interrupted), "stream <n> [<size> [<rate>]]" (an answer of n deltas of <size> characters each, 1 by default,
at <rate> deltas a second or all at once), "grandchild", "wait" (a turn that runs until it is
steered or interrupted), "big answer" (a 10 MB answer streamed in pieces, whose item/completed line is 10,341,114 bytes
long, as the real CLI writes it; the turn/completed repeats the answer, so it is over the limit
too),
"big item" (a 9 MB agent message item over the line limit, then a tool call and a short answer),
"big tools" (two tool calls with 5 MB results, each line under the limit, and a short answer),
"big request" (an approval request of 9 MB),
"busy" (a turn whose first interrupt is refused with -32001 "Server overloaded; retry later.",
after which it answers and completes), "partial" (a turn that streams part of an answer, then
runs until interrupted), "detach <folder>" (a turn that starts <folder>/job.sh as a detached job
holding a lock on <folder>/held, then runs until interrupted), "relayed" (a turn whose interrupt is refused as for an ended turn while it
goes on running, as through a relay that loses the interrupt), "relayed stream" (the same while
it streams: after the refusal it streams on, finishes its answer and completes),
"relayed approval" (as "relayed", with a command approval waiting),
"relayed flood" (as "relayed"; a message joining it is preceded by three 6 MB deltas of it, read
before the turn/start answer that names it),
"retry" (a first attempt streams part of an answer, the model connection is lost and Codex says
it retries, with the real CLI's "error" notification and willRetry; the retry streams the whole
answer under a new item and the turn completes),
"ending" (a turn that runs until guidance comes, which arrives just as it ends: the turn
completes and the turn/steer is refused with -32600 "no active turn to steer", as the real CLI
refuses guidance for a turn it has ended);
"commit <revision> <request> [<delay>]" (a turn that asks the `mirel` helper of the thread's config
to set the timeline's duration at <revision> under request identifier <request>, as the real CLI
calls an MCP tool, on a thread of its own <delay> milliseconds after the turn starts, and runs
until interrupted; an interrupt is answered at once,
whether the call has come back or not), "start commit <old|forged|new> <revision> <request>" (the same call
made before the turn/start is answered for the previous turn or for a turn no one started, or
made as it is answered for the turn being started,
then a short answer);
anything else streams a short answer and completes the turn.
Each helper call's result is logged as one JSON line {"request", "turn", "result"} to the file named
by FAKE_CODEX_TOOLS.
As the real CLI does, a turn/start while a turn still runs adds the message to that turn: the
answer names the running turn, which then answers and completes.
As the real CLI 0.177.3 does, turn/completed carries a summary of the turn's items: its last agent
message only ("itemsView": "summary").
The approval requests ("approve …") and the answers Mirel may give them have the shapes of the
real CLI 0.177.3 (the version scripts/bootstrap installs; 0.177.4 states the very same), measured
with `codex app-server generate-json-schema --experimental` (offline, no login; the test
RealCodexAppServerTest.ApprovalShapesAreTheOnesMirelKnows checks them again whenever that CLI is installed):
CommandExecutionRequestApprovalParams (kind, threadId, turnId, itemId, startedAtMs, approvalId,
environmentId, reason, networkApprovalContext {host, protocol: http|https|socks5Tcp|socks5Udp},
command, cwd, commandActions, additionalPermissions {network {enabled}, fileSystem {read, write,
globScanMaxDepth, entries [{access: read|write|deny, path}]}}, proposedExecpolicyAmendment,
proposedNetworkPolicyAmendments [{host, action}], availableDecisions: accept | acceptForSession |
{acceptWithExecpolicyAmendment} | {applyNetworkPolicyAmendment} | decline | cancel), answered
{decision}; FileChangeRequestApprovalParams (threadId, turnId, itemId, startedAtMs, reason,
grantRoot), answered {decision: accept|acceptForSession|decline|cancel};
PermissionsRequestApprovalParams (threadId, turnId, itemId, environmentId, startedAtMs, cwd,
reason, permissions {network, fileSystem}), answered {permissions, scope: turn|session}.
How the real CLI 0.177.3 settles each answer, measured by running its `codex app-server` over
stdio against a stand-in model service (no account; approval policy "untrusted" for a command,
"on-request" with the request_permissions_tool feature for a permission request), and done so
here: a command approval answered {decision: accept} runs the command; {decision: decline}
completes its commandExecution item "declined" and the turn goes on (the model reads "rejected by
user"); {decision: cancel} completes it "declined" and the turn "interrupted"; a JSON-RPC error
completes it "failed" and the turn goes on (the model reads "approval request failed"; the error's
message reaches only Codex's log). A permission request answered {permissions: {}} or with a
JSON-RPC error grants nothing and the turn goes on (the model reads an empty grant for the turn).
Each answer is followed by serverRequest/resolved {threadId, requestId}, as the real CLI sends it.
Under policy "untrusted" the real CLI asks for `touch x.txt` with commandActions
[{type: unknown, command: "touch x.txt"}], proposedExecpolicyAmendment ["touch", "x.txt"] and
availableDecisions [accept, {acceptWithExecpolicyAmendment}, cancel].
A thread/resume answers as the file named by FAKE_CODEX_RESUME says, when it exists: "refuse"
(an error), or a number of bytes of history to send with the thread (one line that long).
Shared by the runtime host tests, the conversation host tests and the benchmarks.
"""
import json
import os
import subprocess
import sys
import threading
import time

turn_counter = 0
thread_counter = 0
thread_id = None
resumed_from = None
pending = {}
finished_turns = set()
busy_turns = set()
relayed_turns = set()
streaming_relayed_turns = set()
flood_turns = set()
ending_turns = set()
calling_turns = {}  # turns calling tools on a thread of their own: (stop event, thread)
running_turns = []  # turns started and not completed, oldest first
turn_items = {}  # the items of each turn, as turn/completed carries them
mcp_server = None  # how to start the `mirel` helper, from the thread's config
helper = None  # the running helper, started at its first call
helper_lock = threading.Lock()
committing_turns = set()  # turns whose helper call may still run; interrupted at once
stopping_turns = set()  # turns whose interrupt is answered at once and that end at the next line


def line(message):
    return json.dumps(message, separators=(",", ":")) + "\n"


output_lock = threading.Lock()  # the tool-calling thread writes too


sent_requests = {}  # the requests sent to Mirel, by id, for settling their answers


def send(message):
    if "method" in message and "id" in message:
        sent_requests[message["id"]] = message
    with output_lock:
        sys.stdout.write(line(message))
        sys.stdout.flush()


def notify(method, params):
    send({"method": method, "params": params})


def turn_completed_message(turn, status="completed"):
    # As the real CLI's: a summary of the turn's items, its last agent message only.
    messages = [item for item in turn_items.pop(turn, []) if item.get("type") == "agentMessage"]
    return {"method": "turn/completed",
            "params": {"threadId": thread_id,
                       "turn": {"id": turn, "items": messages[-1:], "itemsView": "summary",
                                "status": status, "error": None}}}


def complete_turn(turn, status="completed"):
    if turn in running_turns:
        running_turns.remove(turn)
    send(turn_completed_message(turn, status))


def tool_call(turn, item_id, tool, result):
    item = {"id": item_id, "type": "mcpToolCall", "server": "mirel", "tool": tool}
    notify("item/started", {"threadId": thread_id, "turnId": turn, "item": item})
    done = dict(item, status="completed", durationMs=20, result=result)
    turn_items.setdefault(turn, []).append(done)
    notify("item/completed", {"threadId": thread_id, "turnId": turn, "item": done})


def agent_message_completed(turn, item, text):
    done = {"type": "agentMessage", "id": item, "text": text}
    turn_items.setdefault(turn, []).append(done)
    return {"method": "item/completed", "params": {"item": done, "threadId": thread_id, "turnId": turn}}


def answer(turn, text):
    item = "msg_%s_%s" % (thread_id, turn)  # unique, as Codex's item identifiers are
    notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": item, "delta": text[:3]})
    notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": item, "delta": text[3:]})
    send(agent_message_completed(turn, item, text))


def big_answer(turn):
    # Sized so the two lines are as long as the real CLI's for a 10 MB answer.
    item = "msg_big"
    overhead = len(line({"method": "item/completed",
                         "params": {"item": {"type": "agentMessage", "id": item, "text": ""},
                                    "threadId": thread_id, "turnId": turn}}))
    text = "a" * (10341114 - overhead)
    piece = 65536
    for start in range(0, len(text), piece):
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": item,
                                           "delta": text[start:start + piece]})
    done = agent_message_completed(turn, item, text)
    sys.stdout.write(line(done))
    if turn in running_turns:
        running_turns.remove(turn)
    sys.stdout.write(line(turn_completed_message(turn)))
    sys.stdout.flush()


def remember_helper(params):
    global mcp_server
    servers = (params.get("config") or {}).get("mcp_servers") or {}
    if "mirel" in servers:
        mcp_server = servers["mirel"]


def helper_request(method, params):
    helper_request.counter += 1
    helper.stdin.write(json.dumps({"jsonrpc": "2.0", "id": helper_request.counter, "method": method,
                                   "params": params}) + "\n")
    helper.stdin.flush()
    return json.loads(helper.stdout.readline()).get("result")


helper_request.counter = 0


def commit_through_helper(turn, revision, request):
    """Sets the timeline's duration through the helper, naming the turn as the real CLI does."""
    global helper
    with helper_lock:
        if helper is None:
            helper = subprocess.Popen([mcp_server["command"]] + mcp_server.get("args", []),
                                      cwd=mcp_server.get("cwd"), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
            helper_request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                          "clientInfo": {"name": "codex-mcp-client", "version": "0"}})
        result = helper_request("tools/call", {
            "name": "mirel.scene.apply",
            "arguments": {"requestID": request, "expectedRevision": revision,
                          "operations": [{"setTimelineDuration": {"_0": 5 + revision % 50}}]},
            "_meta": {"x-codex-turn-metadata": {"thread_id": thread_id, "turn_id": turn,
                                                "sandbox_mode": "read-only"},
                      "threadId": thread_id}})
    with open(os.environ.get("FAKE_CODEX_TOOLS", "/dev/null"), "a") as log:
        log.write(json.dumps({"request": request, "turn": turn, "result": result}) + "\n")


def start_turn(request_id, params):
    global turn_counter
    text = "".join(part.get("text", "") for part in params.get("input", []) if part.get("type") == "text")
    caller = None
    if text.startswith("start commit "):
        _, _, which, revision, request = text.split()
        called = "turn_forged" if which == "forged" else "turn_%d" % (turn_counter + (1 if which == "new" else 0))
        if which != "new":
            commit_through_helper(called, int(revision), request)
        else:
            # Made as the answer goes out, as a call of a turn comes while Mirel reads its answer.
            caller = threading.Thread(target=commit_through_helper,
                                      args=(called, int(revision), request), daemon=True)
            caller.start()
    if running_turns and text != "hang":
        joined = running_turns[0]
        if joined in flood_turns:
            for index in range(3):
                notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": joined,
                                                   "itemId": "msg_flood_" + joined,
                                                   "delta": chr(ord("x") + index) * (6 * 1000 * 1000)})
        send({"id": request_id, "result": {"turn": {"id": joined}}})
        answer(joined, "Joined: " + text)
        complete_turn(joined)
        return
    turn_counter += 1
    turn = "turn_%d" % turn_counter
    if text == "hang":
        return
    send({"id": request_id, "result": {"turn": {"id": turn, "items": [], "itemsView": "notLoaded",
                                                "status": "inProgress", "error": None}}})
    running_turns.append(turn)
    turn_items[turn] = [{"type": "userMessage", "id": "user_" + turn,
                         "content": [{"type": "text", "text": text}]}]
    notify("turn/started", {"threadId": thread_id, "turn": {"id": turn}})
    if caller is not None:
        caller.join()  # the turn runs until its call came back
    if text == "wait":
        return
    if text.startswith("commit "):
        words = text.split()
        revision, request = int(words[1]), words[2]
        delay = int(words[3]) / 1000 if len(words) > 3 else 0

        def commit_later():
            time.sleep(delay)  # where the call falls beside the turn's end
            commit_through_helper(turn, revision, request)

        committing_turns.add(turn)
        threading.Thread(target=commit_later, daemon=True).start()
        return
    if text == "finished":
        finished_turns.add(turn)
        running_turns.remove(turn)
        return
    if text in ("busy", "relayed", "relayed flood"):
        (busy_turns if text == "busy" else relayed_turns).add(turn)
        if text == "relayed flood":
            flood_turns.add(turn)
        return
    if text == "relayed stream":
        streaming_relayed_turns.add(turn)
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn,
                                           "itemId": "msg_stream_" + turn, "delta": "Moving the phone"})
        return
    if text == "ending":
        ending_turns.add(turn)
        return
    if text == "retry":
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn,
                                           "itemId": "msg_attempt_" + turn, "delta": "First attempt"})
        notify("error", {"error": {"message": "Reconnecting... 1/1",
                                   "codexErrorInfo": {"responseStreamDisconnected": {"httpStatusCode": None}},
                                   "additionalDetails": "stream disconnected before completion: "
                                                        "Transport error: network error: error "
                                                        "decoding response body"},
                         "willRetry": True, "threadId": thread_id, "turnId": turn})
        item = "msg_retry_" + turn
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": item,
                                           "delta": "Final "})
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": item,
                                           "delta": "answer."})
        send(agent_message_completed(turn, item, "Final answer."))
        complete_turn(turn)
        return
    if text.startswith("detach "):
        # A detached job, as an allowed command's `setsid` job starts it: <folder>/job.sh run with
        # <folder> as its argument, holding a lock on <folder>/held that every process it starts
        # inherits. The turn runs until interrupted.
        folder = text[len("detach "):]
        subprocess.Popen(["setsid", "flock", folder + "/held", "sh", folder + "/job.sh", folder],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        return
    if text == "partial":
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn,
                                           "itemId": "msg_partial_" + turn, "delta": "Half an answer"})
        return
    if text == "crash":
        sys.exit(3)
    if text == "grandchild":
        # A child that keeps our pipes open after we exit.
        subprocess.Popen(["sleep", "30"])
        sys.exit(0)
    if text == "approve":
        pending[900] = turn
        # As the real CLI 0.177.3 asks: the model's reason beside the command it will run.
        command = "/bin/bash -lc \"printf '{\\\"live\\\":true}' > turn-state.json\""
        send({"id": 900, "method": "item/commandExecution/requestApproval",
              "params": {"kind": "command", "threadId": thread_id, "turnId": turn, "itemId": "cmd_1",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "reason": "Refresh the turn state file", "command": command,
                         "cwd": os.getcwd(),
                         "commandActions": [{"type": "unknown", "command": command}],
                         "proposedExecpolicyAmendment": ["/bin/bash", "-lc", command],
                         "availableDecisions": ["accept", {"acceptWithExecpolicyAmendment": {
                             "execpolicy_amendment": ["/bin/bash", "-lc", command]}}, "decline"]}})
        return
    if text == "relayed approval":
        # A command approval of a turn whose interrupt is refused as for an ended turn.
        pending[910] = turn
        relayed_turns.add(turn)
        send({"id": 910, "method": "item/commandExecution/requestApproval",
              "params": {"kind": "command", "threadId": thread_id, "turnId": turn, "itemId": "cmd_relayed",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "approvalId": None, "reason": "Clean up", "command": "rm -rf build",
                         "cwd": os.getcwd(), "commandActions": [{"type": "unknown", "command": "rm -rf build"}],
                         "additionalPermissions": None, "networkApprovalContext": None,
                         "proposedExecpolicyAmendment": None, "proposedNetworkPolicyAmendments": None,
                         "availableDecisions": ["accept", "decline", "cancel"]}})
        return
    if text == "approve stopping":
        # A command approval whose turn, once interrupted, ends only at the next line Mirel sends:
        # an answer to the approval sent meanwhile reaches Codex before the turn's end.
        pending[909] = turn
        stopping_turns.add(turn)
        send({"id": 909, "method": "item/commandExecution/requestApproval",
              "params": {"kind": "command", "threadId": thread_id, "turnId": turn, "itemId": "cmd_stop",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "approvalId": None, "reason": "Clean up", "command": "rm -rf build",
                         "cwd": os.getcwd(), "commandActions": [{"type": "unknown", "command": "rm -rf build"}],
                         "additionalPermissions": None, "networkApprovalContext": None,
                         "proposedExecpolicyAmendment": None, "proposedNetworkPolicyAmendments": None,
                         "availableDecisions": ["accept", "decline", "cancel"]}})
        return
    if text.startswith("approve write "):
        # A command approval asking, as the real CLI 0.177.3 asks it, to run with write access
        # to <path> (both in the list and among the entries) and the network.
        path = text[len("approve write "):]
        pending[905] = turn
        send({"id": 905, "method": "item/commandExecution/requestApproval",
              "params": {"kind": "command", "threadId": thread_id, "turnId": turn, "itemId": "cmd_write",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "approvalId": None, "reason": "Save the scene", "command": "touch project.json",
                         "cwd": os.getcwd(), "commandActions": [{"type": "unknown", "command": "touch"}],
                         "additionalPermissions": {
                             "fileSystem": {"read": None, "write": [path], "globScanMaxDepth": None,
                                            "entries": [{"access": "write",
                                                         "path": {"type": "path", "path": path}}]},
                             "network": {"enabled": True}},
                         "networkApprovalContext": None, "proposedExecpolicyAmendment": None,
                         "proposedNetworkPolicyAmendments": None,
                         "availableDecisions": ["accept", "acceptForSession", "decline", "cancel"]}})
        return
    if text.startswith("approve permissions "):
        # A permission request as the real CLI 0.177.3 asks it: reading <read> and writing
        # <write>, each in its list and again among the entries, and the network.
        read, write = text[len("approve permissions "):].split(" ", 1)
        pending[906] = turn
        send({"id": 906, "method": "item/permissions/requestApproval",
              "params": {"threadId": thread_id, "turnId": turn, "itemId": "perm_1",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "cwd": os.getcwd(), "reason": "Build the preview",
                         "permissions": {
                             "fileSystem": {"read": [read], "write": [write], "globScanMaxDepth": None,
                                            "entries": [{"access": "read",
                                                         "path": {"type": "path", "path": read}},
                                                        {"access": "write",
                                                         "path": {"type": "path", "path": write}}]},
                             "network": {"enabled": True}}}})
        return
    if text.startswith("approve long "):
        # A command approval whose command is <bytes> long, as the real CLI sends any command.
        size = int(text[len("approve long "):])
        pending[907] = turn
        send({"id": 907, "method": "item/commandExecution/requestApproval",
              "params": {"kind": "command", "threadId": thread_id, "turnId": turn, "itemId": "cmd_long",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "approvalId": None, "reason": "Run it", "command": "x" * size,
                         "cwd": os.getcwd(), "commandActions": [{"type": "unknown", "command": "x"}],
                         "additionalPermissions": None, "networkApprovalContext": None,
                         "proposedExecpolicyAmendment": None, "proposedNetworkPolicyAmendments": None,
                         "availableDecisions": ["accept", "decline", "cancel"]}})
        return
    if text.startswith("approve network "):
        # A managed-network prompt as the real CLI 0.177.3 asks it: the host and protocol the
        # command wants to reach, and the rule Codex proposes to remember for that host.
        host = text[len("approve network "):]
        command = "curl -fsS https://" + host + "/"
        pending[908] = turn
        send({"id": 908, "method": "item/commandExecution/requestApproval",
              "params": {"kind": "command", "threadId": thread_id, "turnId": turn, "itemId": "cmd_net",
                         "startedAtMs": int(time.time() * 1000), "environmentId": "local",
                         "approvalId": None, "reason": "Fetch the model", "command": command,
                         "cwd": os.getcwd(), "commandActions": [{"type": "unknown", "command": command}],
                         "additionalPermissions": None,
                         "networkApprovalContext": {"host": host, "protocol": "https"},
                         "proposedExecpolicyAmendment": None,
                         "proposedNetworkPolicyAmendments": [{"host": host, "action": "allow"}],
                         "availableDecisions": ["accept", {"applyNetworkPolicyAmendment": {
                             "network_policy_amendment": {"host": host, "action": "allow"}}},
                             "decline", "cancel"]}})
        return
    if text == "approve files" or text.startswith("approve files at "):
        # The file change item first, then the request for it, which names no files itself.
        # "approve files at PATH" changes PATH (relative ones from the working folder).
        pending[904] = turn
        path = text[len("approve files at "):] if text != "approve files" else os.path.join(
            os.getcwd(), "notes.txt")
        item = {"id": "patch_1", "type": "fileChange", "status": "inProgress",
                "changes": [{"path": path, "kind": {"type": "add"}, "diff": "hello\n"}]}
        notify("item/started", {"threadId": thread_id, "turnId": turn, "item": item})
        send({"id": 904, "method": "item/fileChange/requestApproval",
              "params": {"threadId": thread_id, "turnId": turn, "itemId": "patch_1",
                         "startedAtMs": int(time.time() * 1000), "reason": "Write the notes",
                         "grantRoot": None}})
        return
    if text == "choose":
        pending[901] = turn
        send({"id": 901, "method": "item/tool/requestUserInput",
              "params": {"threadId": thread_id, "turnId": turn, "itemId": "ask_1", "isBlocking": True,
                         "questions": [{"id": "device", "header": "Device", "question": "Which device?",
                                        "options": [{"label": "Phone", "description": "A phone"},
                                                    {"label": "Tablet", "description": "A tablet"}]}]}})
        return
    if text == "unknown request":
        send({"id": 902, "method": "item/unknown/request", "params": {}})
        answer(turn, "done!")
        complete_turn(turn)
        return
    if text == "tool":
        item = {"id": "tool_1", "type": "mcpToolCall", "server": "mirel", "tool": "mirel.preview.render"}
        notify("item/started", {"threadId": thread_id, "turnId": turn, "item": item})
        done = dict(item, status="completed", durationMs=1500,
                    result={"structuredContent": {"requestID": "req-1",
                                                  "frames": [{"mimeType": "image/png", "width": 640, "height": 360},
                                                             {"mimeType": "image/jpeg"},
                                                             {"mimeType": "image/png", "width": 640, "height": 360}]}})
        notify("item/completed", {"threadId": thread_id, "turnId": turn, "item": done})
        complete_turn(turn)
        return
    if text == "big request":
        pending[903] = turn
        send({"id": 903, "method": "item/commandExecution/requestApproval",
              "params": {"threadId": thread_id, "turnId": turn, "itemId": "cmd_big",
                         "command": "x" * (9 * 1000 * 1000), "availableDecisions": ["accept"]}})
        return
    if text == "big answer":
        big_answer(turn)
        return
    if text == "big item":
        notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": "msg_item",
                                           "delta": "kept"})
        send(agent_message_completed(turn, "msg_item", "b" * (9 * 1000 * 1000)))
        tool_call(turn, "tool_after_big", "mirel.scene.apply", {"structuredContent": {"revision": 1}})
        answer(turn, "Moved.")
        complete_turn(turn)
        return
    if text == "big tools":
        document = {"structuredContent": {"document": "d" * (5 * 1000 * 1000)}}
        tool_call(turn, "read_1", "mirel.project.read", document)
        tool_call(turn, "read_2", "mirel.project.read", document)
        answer(turn, "Read it twice.")
        complete_turn(turn)
        return
    if text.startswith("tools "):
        # MCP tool calls at <rate> a second, as Codex makes them for a fast model, until <count>
        # are made or the turn is interrupted; the turn runs until interrupted.
        words = text.split()
        count, rate = int(words[1]), float(words[2])
        stop = threading.Event()

        def call_tools():
            began = time.monotonic()
            for index in range(count):
                if stop.is_set():
                    return
                tool_call(turn, "tool_%s_%d" % (turn, index), "mirel.scene.apply",
                          {"structuredContent": {"revision": index + 1}})
                ahead = (index + 1) / rate - (time.monotonic() - began)
                if ahead > 0:
                    stop.wait(ahead)

        caller = threading.Thread(target=call_tools, daemon=True)
        calling_turns[turn] = (stop, caller)
        caller.start()
        return
    if text.startswith("stream "):
        words = text.split()
        count = int(words[1])
        size = int(words[2]) if len(words) > 2 else 1
        rate = float(words[3]) if len(words) > 3 else 0
        item = "msg_s_" + turn
        pieces = []
        began = time.monotonic()
        for index in range(count):
            # Each piece differs from its neighbours, so a lost or repeated one shows.
            piece = (chr(ord("a") + index % 26) * size)[:size]
            pieces.append(piece)
            notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": turn, "itemId": item,
                                               "delta": piece})
            if rate > 0:
                ahead = (index + 1) / rate - (time.monotonic() - began)
                if ahead > 0:
                    time.sleep(ahead)
        send(agent_message_completed(turn, item, "".join(pieces)))
        complete_turn(turn)
        return
    answer(turn, "Hello there")
    complete_turn(turn)


def settle_answer(turn, request, reply):
    # As the real CLI 0.177.3 settles an answer (see the notes at the top).
    notify("serverRequest/resolved", {"threadId": thread_id, "requestId": reply.get("id")})
    if request is None or request["method"] != "item/commandExecution/requestApproval":
        answer(turn, "Approved." if "result" in reply and reply["result"].get("permissions")
               else "Nothing was granted.")
        complete_turn(turn)
        return
    params = request["params"]
    decision = reply.get("result", {}).get("decision") if "result" in reply else None
    if "error" in reply:
        status = "failed"
    elif decision in ("decline", "cancel"):
        status = "declined"
    else:
        status = "completed"
    notify("item/completed", {"threadId": thread_id, "turnId": turn, "item": {
        "type": "commandExecution", "id": params["itemId"], "command": params.get("command"),
        "cwd": params.get("cwd"), "processId": None, "source": "agent", "status": status,
        "commandActions": params.get("commandActions") or [], "aggregatedOutput": None,
        "exitCode": 0 if status == "completed" else None, "durationMs": None}})
    if decision == "cancel":
        complete_turn(turn, "interrupted")
        return
    answer(turn, "Approved." if status == "completed" else "The command did not run.")
    complete_turn(turn)


def main():
    global thread_id, thread_counter, resumed_from
    ending_at_next_line = None  # an interrupted turn of stopping_turns
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        message = json.loads(line)
        method = message.get("method")
        request_id = message.get("id")
        if ending_at_next_line is not None:
            target, ending_at_next_line = ending_at_next_line, None
            if method is None and pending.get(request_id) == target:
                pending.pop(request_id)
                with open(os.environ.get("FAKE_CODEX_ANSWERS", "/dev/null"), "a") as log:
                    log.write(json.dumps(message) + "\n")
            complete_turn(target, "interrupted")
            if method is None:
                continue
        if method is None:
            turn = pending.pop(request_id, None)
            if turn is not None:
                with open(os.environ.get("FAKE_CODEX_ANSWERS", "/dev/null"), "a") as log:
                    log.write(json.dumps(message) + "\n")
                settle_answer(turn, sent_requests.pop(request_id, None), message)
            continue
        if request_id is None:
            continue
        if method == "initialize":
            send({"id": request_id, "result": {"userAgent": "fake"}})
        elif method == "account/read":
            send({"id": request_id, "result": {"account": {"type": "chatgpt", "planType": "plus"}}})
        elif method == "model/list":
            send({"id": request_id, "result": {"data": [
                {"id": "gpt-fake", "displayName": "GPT Fake", "isDefault": True,
                 "supportedReasoningEfforts": [{"reasoningEffort": "low", "description": "Fast"}]},
                {"id": "hidden-model", "hidden": True}]}})
        elif method == "thread/start":
            # A start after a resume names a thread of its own, so a replaced thread shows.
            thread_counter += 1
            thread_id = resumed_from + "_next" if resumed_from else "thread_%d" % thread_counter
            remember_helper(message["params"])
            send({"id": request_id, "result": {"thread": {"id": thread_id}}})
            notify("thread/started", {"thread": {"id": thread_id}})
        elif method == "thread/resume":
            resumed_from = message["params"]["threadId"]
            remember_helper(message["params"])
            try:
                with open(os.environ.get("FAKE_CODEX_RESUME", "")) as script:
                    how = script.read().strip()
            except OSError:
                how = ""
            if how == "refuse":
                send({"id": request_id, "error": {"code": -32600, "message": "no rollout found"}})
            elif how:
                send({"id": request_id, "result": {"thread": {"id": resumed_from,
                                                              "turns": ["h" * int(how)]}}})
            else:
                thread_id = resumed_from
                send({"id": request_id, "result": {"thread": {"id": thread_id}}})
        elif method == "turn/start":
            start_turn(request_id, message["params"])
        elif method == "turn/steer" and message["params"]["expectedTurnId"] in ending_turns:
            target = message["params"]["expectedTurnId"]
            ending_turns.discard(target)
            answer(target, "Done.")
            complete_turn(target)
            send({"id": request_id, "error": {"code": -32600, "message": "no active turn to steer"}})
        elif method == "turn/steer":
            send({"id": request_id, "result": {"turnId": message["params"]["expectedTurnId"]}})
            answer(message["params"]["expectedTurnId"], "Steered.")
        elif method == "turn/interrupt":
            target = message["params"]["turnId"]
            if target in busy_turns:
                busy_turns.discard(target)
                send({"id": request_id, "error": {"code": -32001, "message": "Server overloaded; retry later."}})
                answer(target, "Finished anyway.")
                complete_turn(target)
                continue
            if target in relayed_turns:
                send({"id": request_id, "error": {"code": -32600, "message": "no active turn to interrupt"}})
                continue
            if target in streaming_relayed_turns:
                # Codex runs on: the rest of the answer, its end.
                streaming_relayed_turns.discard(target)
                send({"id": request_id, "error": {"code": -32600, "message": "no active turn to interrupt"}})
                time.sleep(1)  # as the model takes a moment to write on
                notify("item/agentMessage/delta", {"threadId": thread_id, "turnId": target,
                                                   "itemId": "msg_stream_" + target, "delta": " to the left."})
                send(agent_message_completed(target, "msg_stream_" + target, "Moving the phone to the left."))
                complete_turn(target)
                continue
            if target in stopping_turns:
                stopping_turns.discard(target)
                send({"id": request_id, "result": {}})
                ending_at_next_line = target
                continue
            if target in committing_turns:
                committing_turns.discard(target)
                send({"id": request_id, "result": {}})
                complete_turn(target, "interrupted")
                continue
            if target in calling_turns:
                stop, caller = calling_turns.pop(target)
                stop.set()
                caller.join()
                send({"id": request_id, "result": {}})
                complete_turn(target, "interrupted")
                continue
            if message["params"]["turnId"] in finished_turns:
                send({"id": request_id, "error": {"code": -32600, "message": "no active turn to interrupt"}})
                continue
            send({"id": request_id, "result": {}})
            complete_turn(message["params"]["turnId"], "interrupted")
        else:
            send({"id": request_id, "error": {"code": -32601, "message": "unknown"}})


main()
