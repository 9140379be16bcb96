#!/usr/bin/env python3
"""Checks that every text the interface shows comes from the string tables.

1. User-visible literals: a string literal with a letter in it, passed to a call that puts text
   on screen (setText, setToolTip, setWindowTitle, addAction, QMessageBox, a QLabel or button
   built with its text, ...) and not looked up through `localized(...)` / `.text(...)` by key,
   is reported with its file and line. Legitimate cases are listed, each with its reason, in
   allowlist.txt beside this file.
2. Chinese literals: every Chinese literal in the code is a text of the Chinese tables (a
   failure sentence a record carries is looked up there in both languages when it is shown),
   except in the files allow-listed as "[Chinese]" that hold each text as an explicit pair of
   both languages or match the service's own words.
3. English sentences: every capitalised sentence literal (a capital letter first, a space within,
   ". ! or ?" last, spaces around it ignored) in the code is the English text of a failure
   entry ("failure.*", "account.service.*") or an instance of one with values in it, the only
   texts a failure record's sentence is read back in the interface language by; a sentence
   joined from literals and values ("Cannot open " + name + ".") has the shape of such a text
   with placeholders. A sentence only logged, sent to the agent or a peer, or used by the tests
   is allow-listed by file ("[sentences]") or by pattern ("[sentence] <regex>").
4. Chinese texts: no table text of the Chinese interface holds a Latin word other than its
   placeholders and the names and product words allow-listed as "[word] <word>" (Mirel, Codex,
   PNG, ...).
5. Our own content's names: every bundled environment preset, composition, music track and
   category, motion preset, built-in gradient preset and shipped device, with each of its
   colours and variants, has its title in both languages' tables.

Usage: check_interface_texts.py <source root>. Exits 1 and prints each finding when any is found.
"""

import functools
import json
import os
import re
import sys

# Calls whose arguments a person reads.
TEXT_CALLS = (
    r"\.\s*(?:setText|setToolTip|setWindowTitle|setPlaceholderText|setAccessibleName|"
    r"setAccessibleDescription|setStatusTip|setWhatsThis|setTitle|setSubtitle|setLabelText|"
    r"setInformativeText|setDetailedText|addAction|addMenu|addSection|addTab|setTabText|"
    r"setItemText|addItem|addItems|showToast|showMessage|setPrefix|setSuffix|"
    r"setSpecialValueText|setFormat)\s*\("
    r"|->\s*(?:setText|setToolTip|setWindowTitle|setPlaceholderText|setAccessibleName|"
    r"setAccessibleDescription|setStatusTip|setWhatsThis|setTitle|setSubtitle|setLabelText|"
    r"setInformativeText|setDetailedText|addAction|addMenu|addSection|addTab|setTabText|"
    r"setItemText|addItem|addItems|showToast|showMessage|setPrefix|setSuffix|"
    r"setSpecialValueText|setFormat)\s*\("
    r"|QMessageBox::(?:warning|information|critical|question|about)\s*\("
    r"|\bnew\s+(?:QLabel|QPushButton|QToolButton|QCheckBox|QRadioButton|QAction|QMenu|"
    r"QGroupBox)\s*\("
    r"|\btr\s*\("
)
CALL = re.compile(TEXT_CALLS)
# A C++ string literal (optionally u8/u/L prefixed), escapes included.
LITERAL = re.compile(r'(?:u8|u|L|U)?"(?:[^"\\\n]|\\.)*"')
# Lookups by key: the key literal is not shown text.
KEY_LOOKUP = re.compile(
    r'(?:localized|\.text|->text|contains|localizedKey|Key)\s*\(\s*'
    r'(?:u8|u)?"(?:[^"\\\n]|\\.)*"')
# The name of a named value put into a text: {"name", value}.
ARGUMENT_NAME = re.compile(r'\{\s*"[A-Za-z0-9_]+"\s*,')
# An icon by its symbol name.
ICON = re.compile(r'(?:icon|Icon|symbol|Symbol|image|Image)\w*\s*\(\s*"[^"\n]*"')
# A character of Chinese script or its punctuation.
CHINESE = re.compile("[\u3400-\u9fff\u3000-\u303f\uff00-\uffef]")
CHINESE_FILE = "[Chinese]"
# Any letter of any script makes a literal a word a person reads.
WORD = re.compile(r"[^\W\d_]", re.UNICODE)

SCANNED_ROOTS = ("Mirel",)
# A run of adjacent string literals, which the compiler joins into one text.
LITERAL_RUN = re.compile(r'(?<![\w"])"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*')
# A capitalised English sentence: a capital first, ". ! or ?" last.
SENTENCE = re.compile(r'[A-Z].*[.!?]', re.DOTALL)
SENTENCES_FILE = "[sentences]"
SENTENCE_PATTERN = "[sentence]"
WORD_ENTRY = "[word]"
# The keys whose texts a failure record's fixed sentence is read back by in either language.
FAILURE_PREFIXES = ("failure.", "account.service.")
# A placeholder of a table text.
PLACEHOLDER = re.compile(r"\{[A-Za-z0-9_]+\}")
# A Latin word of a Chinese text: letters and digits, joined by "." "-" "_" ("H.264", "UTF-8");
# a unit right after a number ("3D", "4K", "720p") is part of the number.
LATIN_WORD = re.compile(r"(?<![0-9A-Za-z_.\-])[A-Za-z][A-Za-z0-9_]*(?:[.\-][A-Za-z0-9_]+)*")


def argument_span(text, start):
    """Returns the index just after the parenthesis that closes the call opened before `start`."""
    return balanced_end(text, start - 1)


def strip_comments(text):
    """Blanks comments (keeping line breaks and string literals) so lines still count."""
    out = []
    index = 0
    length = len(text)
    while index < length:
        c = text[index]
        if c == '"':
            end = index + 1
            while end < length and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            out.append(text[index:end + 1])
            index = end + 1
        elif text.startswith("//", index):
            end = text.find("\n", index)
            end = length if end < 0 else end
            index = end
        elif text.startswith("/*", index):
            end = text.find("*/", index + 2)
            end = length if end < 0 else end + 2
            out.append("\n" * text.count("\n", index, end))
            index = end
        elif c == "'":
            end = index + 1
            while end < length and text[end] != "'":
                end += 2 if text[end] == "\\" else 1
            out.append(text[index:end + 1])
            index = end + 1
        else:
            out.append(c)
            index += 1
    return "".join(out)


def scanned_sources(root, extensions):
    """(path relative to `root` with forward slashes, text) of each scanned source, in order."""
    for scanned in SCANNED_ROOTS:
        for folder, _, files in os.walk(os.path.join(root, scanned)):
            relative_folder = os.path.relpath(folder, root).replace(os.sep, "/")
            for name in sorted(files):
                if name.endswith(extensions):
                    yield relative_folder + "/" + name, source_text(os.path.join(folder, name))


@functools.lru_cache(maxsize=None)
def source_text(path):
    """A source file's text with its comments blanked, read once for all the checks."""
    with open(path, encoding="utf-8") as handle:
        return strip_comments(handle.read())


def load_allowlist(path):
    """The allowed (path, literal) pairs: "<path>: <literal>  # reason", "#" lines are comments.

    A line "[sentence] <regex>  # reason" allows every sentence the regex matches in full; it is
    kept as the pair ("[sentence]", regex)."""
    allowed = set()
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            entry = line.split("  #", 1)[0].strip()
            if entry.startswith(SENTENCE_PATTERN + " "):
                allowed.add((SENTENCE_PATTERN, entry[len(SENTENCE_PATTERN):].strip()))
                continue
            if entry.startswith(WORD_ENTRY + " "):
                allowed.add((WORD_ENTRY, entry[len(WORD_ENTRY):].strip()))
                continue
            file_part, _, literal = entry.partition(": ")
            allowed.add((file_part.strip(), literal.strip()))
    return allowed


def tables(root, language):
    merged = {}
    folder = os.path.join(root, "Resources", "Strings", language)
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            with open(os.path.join(folder, name), encoding="utf-8") as handle:
                merged.update(json.load(handle))
    return merged


def table_keys(root):
    return set(tables(root, "en")) | set(tables(root, "zh-Hans"))


def unescape(body):
    """The text of a C++ literal's body, for the escapes our sources use."""
    return body.replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")


def chinese_findings(root, allowed):
    texts = set(tables(root, "zh-Hans").values())
    findings = []
    used = set()
    for relative, text in scanned_sources(root, (".cpp",)):
        for literal in LITERAL.finditer(text):
            content = unescape(literal.group(0).split('"', 1)[1][:-1])
            if not CHINESE.search(content) or content in texts:
                continue
            if (relative, CHINESE_FILE) in allowed:
                used.add((relative, CHINESE_FILE))
                continue
            line = text.count("\n", 0, literal.start()) + 1
            findings.append("%s:%d: Chinese text %s is not in the string tables" %
                            (relative, line, literal.group(0)))
    return findings, used


def literal_findings(root, allowed):
    keys = table_keys(root)
    findings = []
    used = set()
    for relative, text in scanned_sources(root, (".cpp",)):
        for call in CALL.finditer(text):
            end = argument_span(text, call.end())
            arguments = KEY_LOOKUP.sub("", text[call.end():end])
            arguments = ARGUMENT_NAME.sub("", ICON.sub("", arguments))
            for literal in LITERAL.finditer(arguments):
                body = literal.group(0)
                content = body.split('"', 1)[1][:-1]
                # Not a word a person reads, or a table key chosen by a condition.
                if not WORD.search(content) or content in keys:
                    continue
                if (relative, body) in allowed:
                    used.add((relative, body))
                    continue
                line = text.count("\n", 0, call.end() + literal.start()) + 1
                findings.append("%s:%d: shown literal %s does not come from the string "
                                "tables" % (relative, line, body))
    return findings, used


def is_table_sentence(content, texts):
    """A table text, or several table texts one after another (read one by one when shown)."""
    if content in texts:
        return True
    parts = [part for part in re.split(r"(?<=[.!?])\s+", content) if part]
    return len(parts) > 1 and all(part in texts for part in parts)


def failure_texts(root):
    return {text for key, text in tables(root, "en").items() if key.startswith(FAILURE_PREFIXES)}


def english_findings(root, allowed):
    """Each capitalised sentence literal is the English text of a failure entry."""
    texts = failure_texts(root)
    shapes = failure_shapes(root)
    patterns = [(entry, re.compile(entry[1])) for entry in allowed if entry[0] == SENTENCE_PATTERN]
    findings = []
    used = set()
    for relative, text in scanned_sources(root, (".cpp", ".h")):
        for literal in LITERAL_RUN.finditer(text):
            content = unescape("".join(
                part[1:-1] for part in re.findall(r'"(?:[^"\\\n]|\\.)*"',
                                                  literal.group(0)))).strip()
            if (not SENTENCE.fullmatch(content) or " " not in content or
                    is_table_sentence(content, texts) or
                    any(shape.fullmatch(content) for shape in shapes)):
                continue
            for entry in ((relative, literal.group(0)), (relative, SENTENCES_FILE)):
                if entry in allowed:
                    used.add(entry)
                    break
            else:
                matched = [entry for entry, pattern in patterns
                           if pattern.fullmatch(content)]
                if matched:
                    used.update(matched)
                    continue
                line = text.count("\n", 0, literal.start()) + 1
                findings.append("%s:%d: sentence %s is no English failure text of the "
                                "string tables" % (relative, line, literal.group(0)))
    return findings, used


LITERAL_BODY = r'"(?:[^"\\\n]|\\.)*"'
# A literal made a std::string to start a joined text: std::string("Cannot open ").
STRING_OF_LITERAL = re.compile(r'(?:std::)?string\(\s*(%s(?:\s*%s)*)\s*\)' %
                               (LITERAL_BODY, LITERAL_BODY))
# A value joined into a text: a name, member or call chain ("name", "path.string()").
JOINED_VALUE = re.compile(r'[A-Za-z_][\w:]*(?:(?:\.|->)[A-Za-z_]\w*)*')


def balanced_end(text, index):
    """The index after the bracket group that opens at `index`, strings and characters skipped."""
    depth = 0
    in_string = False
    while index < len(text):
        c = text[index]
        if in_string:
            if c == "\\":
                index += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c == "'":
            index = text.find("'", index + 3 if text.startswith("\\", index + 1) else index + 2)
            if index < 0:
                return len(text)
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return index + 1
        index += 1
    return index


def joined_operand(text, index):
    """One operand of a `+` chain from `index`: ("literal", text, end), ("value", None, end) or
    None."""
    while index < len(text) and text[index].isspace():
        index += 1
    run = re.compile(r'%s(?:\s*%s)*' % (LITERAL_BODY, LITERAL_BODY)).match(text, index)
    if run:
        return "literal", literal_text(run.group(0)), run.end()
    made = STRING_OF_LITERAL.match(text, index)
    if made:
        return "literal", literal_text(made.group(1)), made.end()
    if text.startswith("(", index):
        return "value", None, balanced_end(text, index)
    name = JOINED_VALUE.match(text, index)
    if not name:
        return None
    end = name.end()
    while end < len(text) and text[end] in "([":
        end = balanced_end(text, end)
        follow = re.compile(r'(?:\.|->)[A-Za-z_]\w*').match(text, end)
        if follow:
            end = follow.end()
    return "value", None, end


def literal_text(run):
    return unescape("".join(part[1:-1] for part in re.findall(LITERAL_BODY, run)))


def joined_sentences(text):
    """The texts joined with `+` from literals and values in a source: each as its start and its
    parts, a literal's text or None for a value."""
    starts = [m.start() for m in re.finditer(r'(?<![\w"])"|\b(?:std::)?string\(\s*"', text)]
    taken = set()
    for start in starts:
        if start in taken:
            continue
        first = joined_operand(text, start)
        if not first or first[0] != "literal":
            continue
        # The later literals of a run belong to this text.
        taken.update(start + m.start() for m in re.finditer('"', text[start:first[2]]))
        parts = [first[1]]
        end = first[2]
        while True:
            follow = re.compile(r'\s*\+(?![+=])').match(text, end)
            if not follow:
                break
            operand = joined_operand(text, follow.end())
            if not operand:
                break
            if operand[0] == "literal":
                taken.update(follow.end() + m.start()
                             for m in re.finditer('"', text[follow.end():operand[2]]))
            parts.append(operand[1])
            end = operand[2]
        if len(parts) > 1:
            yield start, parts


def failure_shapes(root):
    """Each failure text with placeholders as a pattern that a joined sentence's shape (values
    in the placeholders' places) matches."""
    shapes = []
    for text in failure_texts(root):
        if PLACEHOLDER.search(text):
            pieces = PLACEHOLDER.split(text)
            shapes.append(re.compile("(?s)" + ".+".join(re.escape(piece) for piece in pieces)))
    return shapes


def joined_findings(root, allowed):
    """Each capitalised sentence joined from literals and values has the shape of a failure text,
    or is a run of failure texts with whole sentences joined in between."""
    texts = failure_texts(root)
    shapes = failure_shapes(root)
    patterns = [(entry, re.compile(entry[1])) for entry in allowed if entry[0] == SENTENCE_PATTERN]
    findings = []
    used = set()
    for relative, text in scanned_sources(root, (".cpp", ".h")):
        for start, parts in joined_sentences(text):
            # A sentence: a capital first and two words of its own.
            words = " ".join(part for part in parts if part is not None)
            if (not parts[0].lstrip()[:1].isupper() or
                    not re.search(r"[A-Za-z]{2,} +[A-Za-z]{2,}", words)):
                continue
            shape = "".join("\x00" if part is None else part for part in parts).strip()
            if any(pattern.fullmatch(shape) for pattern in shapes):
                continue
            literals = [part.strip() for part in parts if part is not None and part.strip()]
            if all(is_table_sentence(literal, texts) for literal in literals):
                continue
            shown = shape.replace("\x00", "{…}")
            if (relative, SENTENCES_FILE) in allowed:
                used.add((relative, SENTENCES_FILE))
                continue
            matched = [entry for entry, pattern in patterns
                       if pattern.fullmatch(shape.replace("\x00", "…"))]
            if matched:
                used.update(matched)
                continue
            line = text.count("\n", 0, start) + 1
            findings.append("%s:%d: joined sentence \"%s\" has the shape of no English "
                            "failure text of the string tables" % (relative, line, shown))
    return findings, used


def chinese_word_findings(root, allowed):
    """Each Latin word of a Chinese table text, placeholders aside, is an allowed name."""
    words = {entry[1] for entry in allowed if entry[0] == WORD_ENTRY}
    findings = []
    used = set()
    for key, text in sorted(tables(root, "zh-Hans").items()):
        for word in LATIN_WORD.findall(PLACEHOLDER.sub(" ", text)):
            if word in words:
                used.add((WORD_ENTRY, word))
                continue
            findings.append("Resources/Strings/zh-Hans: \"%s\" shows the Latin word \"%s\" in the "
                            "Chinese interface" % (key, word))
    return findings, used


# The built-in gradient presets: their source, each definition's name, and their declared count.
GRADIENT_PRESETS = os.path.join("Mirel", "Scene", "Background",
                                "SceneGradientPresetCatalogPresets.cpp")
GRADIENT_PRESET_NAME = re.compile(r'\bpreset\(\s*"((?:[^"\\\n]|\\.)*)"')
GRADIENT_PRESET_COUNT_HEADER = os.path.join("Mirel", "Workspace", "Background",
                                            "WorkspaceGradientPresetCatalog.h")
GRADIENT_PRESET_COUNT = re.compile(r"\bkPresetCount\s*=\s*(\d+)")


def gradient_preset_title_key(name):
    """The key the picker looks a preset's title up by: the name in lower case, every run of
    other characters than ASCII letters and digits one "-"."""
    return "content.gradientPreset." + "-".join(
        part.lower() for part in re.findall(r"[A-Za-z0-9]+", name))


def gradient_preset_keys(root):
    """The title keys of the built-in gradient presets read from the catalog's source, with a
    finding when that reading does not find exactly the number of presets the catalog declares
    or finds two presets with one key."""
    with open(os.path.join(root, GRADIENT_PRESETS), encoding="utf-8") as handle:
        names = GRADIENT_PRESET_NAME.findall(strip_comments(handle.read()))
    with open(os.path.join(root, GRADIENT_PRESET_COUNT_HEADER), encoding="utf-8") as handle:
        declared = GRADIENT_PRESET_COUNT.search(handle.read())
    findings = []
    if declared is None or int(declared.group(1)) != len(names):
        findings.append("%s: read %d gradient presets, the catalog declares %s; update this "
                        "check's reading" % (GRADIENT_PRESETS, len(names),
                                             declared.group(1) if declared else "none"))
    keys = [gradient_preset_title_key(name) for name in names]
    for key in sorted({key for key in keys if keys.count(key) > 1}):
        findings.append("%s: two gradient presets have the title \"%s\"" % (GRADIENT_PRESETS, key))
    return keys, findings


def content_name_slug(name):
    """The slug a device colour's or variant's title is keyed by: the name in lower case, every
    run of other characters than ASCII letters and digits one "-"."""
    return "-".join(part.lower() for part in re.findall(r"[A-Za-z0-9]+", name))


def device_keys(root):
    """The title keys of the shipped devices in the resource catalog, their colours and their
    variants (the default variant included)."""
    with open(os.path.join(root, "Resources", "Devices", "ResourceCatalog.json"),
              encoding="utf-8") as handle:
        catalog = json.load(handle)
    keys = []
    for item in catalog["items"]:
        for device in item["catalogMetadata"].get("deviceDescriptors", []):
            keys.append("content.device." + device["id"])
            keys += ["content.deviceColor." + content_name_slug(color["name"])
                     for color in device.get("colors", [])]
            variants = list(device.get("variants", []))
            if device.get("defaultVariant"):
                variants.append(device["defaultVariant"])
            keys += ["content.deviceVariant." + content_name_slug(variant["name"])
                     for variant in variants]
    return list(dict.fromkeys(keys))


def content_findings(root):
    """Our bundled named content: each item needs a title in both languages."""
    wanted = []
    presets = os.path.join(root, "Resources", "Environments", "EnvironmentPresets")
    for folder in sorted(os.listdir(presets)):
        with open(os.path.join(presets, folder, "EnvironmentPresetManifest.json"),
                  encoding="utf-8") as handle:
            wanted.append("content.environmentPreset." + json.load(handle)["id"])
    resources = os.path.join(root, "Resources", "Devices", "Resources")
    for folder in sorted(os.listdir(resources)):
        if folder.startswith("mirel.composition."):
            wanted.append("content.composition." + folder)
    with open(os.path.join(root, "Resources", "BackgroundAudio", "catalog.json"),
              encoding="utf-8") as handle:
        music = json.load(handle)
    wanted += ["content.musicTrack." + track["id"] for track in music["tracks"]]
    wanted += [category["nameLocalizationKey"] for category in music["categories"]]
    with open(os.path.join(root, "Resources", "MotionPresets", "catalog.json"),
              encoding="utf-8") as handle:
        for preset in json.load(handle)["presets"]:
            wanted += [preset["nameLocalizationKey"], preset["descriptionLocalizationKey"]]
    gradient_keys, findings = gradient_preset_keys(root)
    wanted += gradient_keys
    wanted += device_keys(root)
    for language in ("en", "zh-Hans"):
        titles = tables(root, language)
        for key in wanted:
            if key not in titles:
                findings.append("Resources/Strings/%s: no title \"%s\"" % (language, key))
    return findings


def sentence_findings(root):
    """A failure sentence is found by its text in either language, so each text names one key."""
    findings = []
    for language in ("en", "zh-Hans"):
        owners = {}
        for key, text in sorted(tables(root, language).items()):
            if key.startswith(("failure.", "account.service.")):
                if text in owners:
                    findings.append("Resources/Strings/%s: \"%s\" and \"%s\" hold the same "
                                    "failure sentence" % (language, owners[text], key))
                owners.setdefault(text, key)
    return findings


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    allowed = load_allowlist(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "allowlist.txt"))
    shown, shown_used = literal_findings(root, allowed)
    chinese, chinese_used = chinese_findings(root, allowed)
    english, english_used = english_findings(root, allowed)
    joined, joined_used = joined_findings(root, allowed)
    words, words_used = chinese_word_findings(root, allowed)
    findings = (shown + chinese + english + joined + words + content_findings(root) +
                sentence_findings(root))
    unused = allowed - shown_used - chinese_used - english_used - joined_used - words_used
    for relative, body in sorted(unused):
        findings.append("allowlist.txt: %s: %s is no longer needed; remove it" % (relative, body))
    for finding in findings:
        print(finding)
    print("%d passed, %d failed" % (0 if findings else 1, 1 if findings else 0))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
