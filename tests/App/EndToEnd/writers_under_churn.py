#!/usr/bin/env python3
"""Several agent's helpers (tools/endtoend) write fields of one section of one project at once,
each through a helper process of its own, while the project's lock files are removed or replaced
in a loop and the helpers are paused, held at their renames or killed mid-commit; then checks
that every outcome told was true.

Each writer owns one field of the section (no other writer writes it) and writes the whole
section as it read it with that field changed, at the revision it read, a value of its own each
time. Every read of a writer checks that its field holds the value of its last acknowledged
commit: anything else is an acknowledged commit overwritten, or a refused change written after
all. A write whose helper was killed before it answered is not known either way, nor one told
made with its receipt left for recovery ("projectUnchanged": false): until the writer's next
acknowledged commit its value may show (rolled forward) or not (rolled back).
At the end, a new helper reads the project (it recovers what a killed one left), every field
holds its writer's last acknowledged value, the package's journal has every acknowledged
commit as the agent's at its revision and none of the refused requests committed, and the package
keeps no copy its document does not name nor any temporary file.

usage: writers_under_churn.py <agent's helper> <output folder> [options]
   --package PATH --stop-file FILE --foreign-values FILE   write a package of the environment's
                 home until FILE exists, accepting the person's values listed in FILE
   --section background  --fields sky.saturation,sky.turbidity  (each "a.b" a number field)
   --seconds 60  --interval 0.2     how long, and the pause between two writes of one writer
   --lock-churn remove|replace|none --churn-interval 0.05
   --pause       pause a random writer's helper (SIGSTOP) now and then, then continue it
   --kill        kill a random writer's helper (SIGKILL) mid-commit now and then, then restart it
   --disturb-gap 1.5        the longest time between two pauses or kills
   --hold-renames SECONDS   the first writer's helper is run under strace, each rename it makes
                 held that long just before it happens (after every check the writer makes)
Prints what it counted; exits 1 naming each fault (also in <output>/faults.txt).
"""

import argparse
import base64
import glob
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.abspath(os.path.join(here, "..", "..", ".."))
faults = []
faults_lock = threading.Lock()


def fault(text):
    with faults_lock:
        faults.append(text)
    print("FAULT: " + text, flush=True)


class Helper:
    """One helper process serving the project on its standard input and output."""

    def __init__(self, helper, package, project, log, hold_renames=None):
        command = [helper, "mcp", "serve", "--project", project, "--library", "managed-default"]
        if hold_renames:
            delay = int(hold_renames * 1_000_000)
            command = ["strace", "-f", "-qq", "-o", "/dev/null",
                       "-e", "trace=rename,renameat,renameat2",
                       "-e", "inject=rename,renameat,renameat2:delay_enter=%d" % delay] + command
        self.process = subprocess.Popen(command, cwd=package, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=log, text=True)
        self.calls = 0

    def call(self, name, arguments):
        self.calls += 1
        meta = {"x-codex-turn-metadata": {"turn_id": "end-to-end"}}
        self.process.stdin.write(json.dumps({
            "jsonrpc": "2.0", "id": self.calls, "method": "tools/call",
            "params": {"name": name, "arguments": arguments, "_meta": meta}}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise EOFError("the helper ended")
        return json.loads(line)["result"]

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def get_path(section, path):
    value = section
    for key in path.split("."):
        value = value[key]
    return value


def set_path(section, path, value):
    keys = path.split(".")
    target = section
    for key in keys[:-1]:
        target = target[key]
    target[keys[-1]] = value


def same(one, other):
    return one is not None and other is not None and abs(one - other) < 1e-9


class Writer(threading.Thread):
    def __init__(self, index, options, package, project, stop):
        super().__init__(daemon=True)
        self.index = index
        self.field = options.fields[index]
        self.options = options
        self.package = package
        self.project = project
        self.stop = stop
        self.log = open(os.path.join(options.output, "writer-%d.log" % index), "a")
        self.journal = open(os.path.join(options.output, "writer-%d.jsonl" % index), "a")
        self.helper_lock = threading.Lock()
        self.helper = None
        self.start_helper()
        self.held = None          # the value of the last acknowledged commit (or first read)
        self.unknown = []         # values of writes whose helper was killed since then
        self.refused = {}         # value -> the refusal's text
        self.acknowledged = []    # (revision, request ID, value)
        self.refusals = []        # (request ID, value, text)
        self.number = 0
        self.in_flight = False
        self.killed_in_flight = 0
        self.unconfirmed = 0
        self.ended = None

    def start_helper(self):
        hold = self.options.hold_renames if self.index == 0 else None
        with self.helper_lock:
            self.helper = Helper(self.options.helper, self.package, self.project, self.log, hold)

    def record(self, entry):
        entry["t"] = round(time.time(), 4)
        self.journal.write(json.dumps(entry) + "\n")
        self.journal.flush()

    def value_for(self, number):
        # A value no other write of this writer used: within [0, 1] for every number field.
        return round(0.05 + 0.9 * (number % 90000) / 90000 + self.index * 1e-7, 9)

    def check_read(self, section, revision):
        value = get_path(section, self.field)
        if self.held is None:
            self.held = value
            self.record({"read": True, "revision": revision, "value": value})
            return
        if same(value, self.held):
            return
        for unknown in self.unknown:
            if same(value, unknown):
                return  # a killed write rolled forward
        if self.options.foreign_values and os.path.exists(self.options.foreign_values):
            with open(self.options.foreign_values) as foreign:
                if any(same(value, float(line)) for line in foreign if line.strip()):
                    # The person's value of the same field: theirs stands now.
                    self.record({"foreign": value, "revision": revision})
                    self.held = value
                    return
        for refused, text in self.refused.items():
            if same(value, refused):
                fault("writer %d (%s): revision %d holds %r, a write it was told was refused "
                      "(%s)" % (self.index, self.field, revision, value, text))
                self.refused.pop(refused)
                self.held = value
                return
        fault("writer %d (%s): revision %d holds %r where its acknowledged %r stood"
              % (self.index, self.field, revision, value, self.held))
        self.held = value

    def write_once(self):
        read = self.helper.call("mirel.project.read", {"section": self.options.section})
        content = read["structuredContent"]
        revision = content["revision"]
        section = content["sections"][self.options.section]
        self.check_read(section, revision)
        value = self.value_for(self.number)
        self.number += 1
        set_path(section, self.field, value)
        request = "churn-%s-%d-%d-%d" % (self.options.run, self.index, self.number, revision)
        operation = {self.options.operation: {"_0": section}}
        self.in_flight = value
        # The helper's own lines that follow in its log are this request's.
        self.log.write("--- %s at revision %d\n" % (request, revision))
        self.log.flush()
        result = self.helper.call("mirel.scene.apply", {
            "requestID": request, "expectedRevision": revision, "operations": [operation]})
        self.in_flight = False
        if result.get("isError"):
            text = json.dumps(result.get("content", result))[:300]
            failure = (result.get("structuredContent") or {}).get("failure", {})
            if failure.get("projectUnchanged") is False:
                # Told changed with its receipt left for recovery: the value may stand or not
                # until the writer's next acknowledged commit.
                self.unconfirmed += 1
                self.unknown.append(value)
                self.record({"unconfirmed": request, "value": value, "text": text})
                return
            self.refused[value] = text
            self.refusals.append((request, value, text))
            self.record({"refused": request, "value": value, "text": text,
                         "code": failure.get("code")})
        else:
            committed = result["structuredContent"]["revision"]
            self.acknowledged.append((committed, request, value))
            self.record({"revision": committed, "request": request, "value": value})
            self.held = value
            self.unknown = []

    def kill_helper(self):
        """Kills the helper (mid-commit when a write is in flight) and starts another."""
        with self.helper_lock:
            process = self.helper.process
        process.kill()

    def run(self):
        try:
            while not self.stop.is_set():
                try:
                    self.write_once()
                except (EOFError, BrokenPipeError, ValueError):
                    # Killed: the write in flight is not known either way.
                    if self.in_flight is not False:
                        self.killed_in_flight += 1
                        self.unknown.append(self.in_flight)
                        self.record({"unknown": self.in_flight})
                    self.in_flight = False
                    self.helper.process.wait()
                    self.start_helper()
                    continue
                time.sleep(self.options.interval)
        except Exception as error:  # reported, not raised in a thread
            self.ended = repr(error)
            fault("writer %d ended: %r" % (self.index, error))
        finally:
            self.helper.close()


def churn_locks(options, library, stop, counts):
    locks = os.path.join(library, ".locks")
    while not stop.is_set():
        for path in glob.glob(os.path.join(locks, "*.lock")):
            try:
                if options.lock_churn == "remove":
                    os.unlink(path)
                else:
                    handle, fresh = tempfile.mkstemp(dir=locks, prefix=".fresh-")
                    os.close(handle)
                    os.rename(fresh, path)
                counts["locks"] += 1
            except FileNotFoundError:
                pass
        time.sleep(options.churn_interval)


def disturb(options, writers, stop, counts):
    rng = random.Random(options.seed)
    log = open(os.path.join(options.output, "disturbances.jsonl"), "a")

    def record(entry):
        entry["t"] = round(time.time(), 4)
        log.write(json.dumps(entry) + "\n")
        log.flush()

    while not stop.is_set():
        time.sleep(rng.uniform(options.disturb_gap * 0.2, options.disturb_gap))
        writer = rng.choice(writers)
        if options.kill and (not options.pause or rng.random() < 0.5):
            # Killed a few milliseconds after a write went out, most often within its commit.
            deadline = time.time() + 2
            while writer.in_flight is False and time.time() < deadline:
                time.sleep(0.001)
            time.sleep(rng.uniform(0, 0.02))
            record({"kill": writer.index, "in flight": writer.in_flight})
            writer.kill_helper()
            counts["kills"] += 1
        elif options.pause:
            deadline = time.time() + 2
            while writer.in_flight is False and time.time() < deadline:
                time.sleep(0.001)
            time.sleep(rng.uniform(0, 0.02))
            pid = writer.helper.process.pid
            try:
                os.kill(pid, signal.SIGSTOP)
            except ProcessLookupError:
                continue  # its helper ended meanwhile (the run is ending)
            record({"paused": writer.index, "in flight": writer.in_flight})
            time.sleep(rng.uniform(0.2, 2.0))
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
            record({"continued": writer.index})
            counts["pauses"] += 1


def journal_receipts(package):
    receipts = {}
    for path in glob.glob(os.path.join(package, ".transactions", "scene-v1", "committed", "*.json")):
        with open(path) as receipt_file:
            receipt = json.load(receipt_file)
        receipts[receipt["key"]["requestID"]] = receipt
    pending = glob.glob(os.path.join(package, ".transactions", "scene-v1", "*.json"))
    return receipts, pending


def left_behind(package):
    """The copies under Assets that the document does not name, and the temporary files (staged
    documents and receipts, withdrawn receipts) left in the package and its journal."""
    with open(os.path.join(package, "project.json")) as document_file:
        text = document_file.read()
    copies = []
    for folder, _, names in os.walk(os.path.join(package, "Assets")):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), package)
            if relative not in text:
                copies.append(relative)
    temporary = []
    journal = os.path.join(package, ".transactions", "scene-v1")
    for folder in (package, journal, os.path.join(journal, "committed")):
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            if name.endswith(".tmp"):
                temporary.append(os.path.relpath(os.path.join(folder, name), package))
    return copies, temporary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("helper")
    parser.add_argument("output")
    parser.add_argument("--section", default="background")
    parser.add_argument("--operation", default="setBackground")
    parser.add_argument("--fields", default="sky.saturation,sky.turbidity")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--interval", type=float, default=0.2)
    parser.add_argument("--lock-churn", choices=["remove", "replace", "none"], default="none")
    parser.add_argument("--churn-interval", type=float, default=0.05)
    parser.add_argument("--pause", action="store_true")
    parser.add_argument("--kill", action="store_true")
    parser.add_argument("--hold-renames", type=float)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--disturb-gap", type=float, default=1.5,
                        help="the longest pause between two pauses or kills, in seconds")
    parser.add_argument("--home")
    parser.add_argument("--package", help="write this library package (of the environment's "
                        "home, which the run leaves) instead of a new project of a new home")
    parser.add_argument("--stop-file", help="the writers stop once this file exists")
    parser.add_argument("--copies-kept-open", action="store_true",
                        help="an open workspace of the package may keep copies its undo needs: "
                        "unreferenced copies are listed, not faults (the caller checks them once "
                        "it is closed)")
    parser.add_argument("--foreign-values", help="a file of values, one a line, that another "
                        "writer (the person) may put in a writer's field")
    options = parser.parse_args()
    options.fields = options.fields.split(",")
    # Request identifiers of one run, apart from those of another run on the same package.
    options.run = "%x" % int(time.time() * 1000)
    options.helper = os.path.abspath(options.helper)
    shutil.rmtree(options.output, ignore_errors=True)
    os.makedirs(options.output)

    if options.package:
        options.home = os.environ["HOME"]
    home = options.home or tempfile.mkdtemp(prefix="mirel-churn-")
    data = os.path.join(home, ".local", "share")
    for folder in (data, os.path.join(home, ".cache"), os.path.join(home, ".config"),
                   os.path.join(home, "runtime")):
        os.makedirs(folder, exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    if not options.package:
        os.environ.update(HOME=home, XDG_DATA_HOME=data,
                          XDG_CACHE_HOME=os.path.join(home, ".cache"),
                          XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_RUNTIME_DIR=os.path.join(home, "runtime"), MIREL_SERVICE_URL="")
        os.environ.pop("MIREL_HOME_OVERRIDE", None)
        library = os.path.join(data, "Mirel", "Projects")
        os.makedirs(library, exist_ok=True)
        project = "project_writers_under_churn"
        package = subprocess.check_output(
            [sys.executable, os.path.join(root, "tools", "screenshots", "make_project_package.py"),
             os.path.join(root, "Resources"), library, project, "Writers Under Churn"],
            text=True).strip()
    else:
        package = os.path.abspath(options.package)
        library = os.path.dirname(package)
        project = os.path.basename(package)[: -len(".mirel")]

    stop = threading.Event()
    counts = {"locks": 0, "pauses": 0, "kills": 0}
    writers = [Writer(index, options, package, project, stop)
               for index in range(len(options.fields))]
    for writer in writers:
        writer.start()
    helpers = []
    if options.lock_churn != "none":
        helpers.append(threading.Thread(target=churn_locks, daemon=True,
                                        args=(options, library, stop, counts)))
    if options.pause or options.kill:
        helpers.append(threading.Thread(target=disturb, daemon=True,
                                        args=(options, writers, stop, counts)))
    for thread in helpers:
        thread.start()
    started = time.time()
    while time.time() - started < options.seconds and all(w.is_alive() for w in writers):
        if options.stop_file and os.path.exists(options.stop_file):
            break
        time.sleep(0.05)
    stop.set()
    for thread in helpers:
        thread.join()
    for writer in writers:
        writer.join(timeout=120)
        if writer.is_alive():
            fault("writer %d never ended (its helper hangs)" % writer.index)

    # A new helper opening the project: it recovers what a killed one left prepared.
    final_log = open(os.path.join(options.output, "final-read.log"), "a")
    reader = Helper(options.helper, package, project, final_log)
    # A write recovers under the lock; the read alone may not: the section written back unchanged.
    read = reader.call("mirel.project.read", {"section": options.section})["structuredContent"]
    settled = reader.call("mirel.scene.apply", {
        "requestID": "churn-%s-settle" % options.run, "expectedRevision": read["revision"],
        "operations": [{options.operation: {"_0": read["sections"][options.section]}}]})
    if settled.get("isError"):
        fault("the settling write was refused: %s" % json.dumps(settled)[:300])
    read = reader.call("mirel.project.read", {"section": options.section})["structuredContent"]
    reader.close()
    final = read["sections"][options.section]
    for writer in writers:
        value = get_path(final, writer.field)
        if not same(value, writer.held) and not any(same(value, u) for u in writer.unknown):
            fault("the project ends with %s = %r where writer %d's acknowledged %r stood"
                  % (writer.field, value, writer.index, writer.held))

    receipts, pending = journal_receipts(package)
    for writer in writers:
        for revision, request, value in writer.acknowledged:
            receipt = receipts.get(request)
            if receipt is None or not receipt["result"]["changed"] or \
                    receipt["result"]["revision"] != revision:
                fault("writer %d's acknowledged %s (revision %d) is not committed as such in the "
                      "journal" % (writer.index, request, revision))
        for request, value, text in writer.refusals:
            receipt = receipts.get(request)
            if receipt is not None and receipt["result"]["changed"]:
                fault("writer %d's refused %s (%s) is committed in the journal at revision %d"
                      % (writer.index, request, text, receipt["result"]["revision"]))
    # Revisions are unique: no two committed changes share one.
    seen = {}
    for request, receipt in receipts.items():
        if receipt["result"]["changed"]:
            revision = receipt["result"]["revision"]
            if revision in seen:
                fault("revision %d is committed twice in the journal (%s and %s)"
                      % (revision, seen[revision], request))
            seen[revision] = request
    with open(os.path.join(package, "project.json")) as document_file:
        document = json.load(document_file)
    shutil.copytree(os.path.join(package, ".transactions"),
                    os.path.join(options.output, "transactions"), dirs_exist_ok=True)
    shutil.copy(os.path.join(package, "project.json"), options.output)

    copies, temporary = left_behind(package)
    for copy in copies:
        if options.copies_kept_open:
            print("  kept while a workspace is open: %s" % copy)
        else:
            fault("an unreferenced copy is kept: %s" % copy)
    for name in temporary:
        fault("a temporary file is left after the final helper's lock: %s" % name)

    acknowledged = sum(len(w.acknowledged) for w in writers)
    refused = sum(len(w.refusals) for w in writers)
    unknown = sum(w.killed_in_flight for w in writers)
    unconfirmed = sum(w.unconfirmed for w in writers)
    texts = {}
    for writer in writers:
        for _, _, text in writer.refusals:
            texts[text] = texts.get(text, 0) + 1
    print("%.0f s: %d acknowledged commits, %d refused, %d told changed with the receipt left "
          "for recovery, %d killed mid-write; %d lock files churned (%s), %d pauses, %d kills; "
          "project at revision %d, %d pending receipts left, %d unreferenced copies and %d "
          "temporary files kept"
          % (time.time() - started, acknowledged, refused, unconfirmed, unknown, counts["locks"],
             options.lock_churn, counts["pauses"], counts["kills"], document["revision"],
             len(pending), len(copies), len(temporary)))
    for text, count in sorted(texts.items(), key=lambda item: -item[1]):
        print("  refused %d times: %s" % (count, text))
    with open(os.path.join(options.output, "faults.txt"), "w") as out:
        out.write("\n".join(faults) + ("\n" if faults else ""))
    if not options.home:
        shutil.rmtree(home, ignore_errors=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
