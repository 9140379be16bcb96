#!/usr/bin/env python3
"""Synthesises the bundled background music and writes the catalog files.

Every track is computed here from fixed note lists (no randomness, no outside
material), written as 16-bit stereo PCM at 44.1 kHz and encoded by Debian's
`ffmpeg` with libmp3lame at 128 kbit/s with bit-exact flags, so two runs give
the same bytes. The tool then writes "catalog.json" (sizes, SHA-256 digests,
durations), "license.json" and "provenance.json" next to the "Tracks" folder.

Usage: make_music.py <output folder, e.g. Resources/BackgroundAudio>
"""

import hashlib
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

RATE = 44100
BIT_RATE = 128000

# Rights and provenance words; the catalog scanner compares with the same values.
LICENSE_REFERENCE = "mirel-background-audio-rights-1"
LICENSE_STATUS = "redistributable"
LICENSE_SCOPE = ["tracks", "application-install", "project-copies", "exported-movies"]
BUNDLE_IDENTIFIER = "org.mirel.tools.music"
ASSET_ROOT = "Tracks"
METHOD = "synthesized-by-mirel-tool"
CONTAINER = "mp3"

NOTE_INDEX = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def frequency(note):
    """'A4', 'F#3', 'Bb2' -> hertz (equal temperament, A4 = 440 Hz)."""
    name, rest = note[0], note[1:]
    semitone = NOTE_INDEX[name]
    if rest.startswith("#"):
        semitone, rest = semitone + 1, rest[1:]
    elif rest.startswith("b"):
        semitone, rest = semitone - 1, rest[1:]
    midi = 12 * (int(rest) + 1) + semitone
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


class Mix:
    def __init__(self, seconds):
        self.frames = int(round(seconds * RATE))
        self.left = [0.0] * self.frames
        self.right = [0.0] * self.frames

    def add(self, start, length, hz, gain, pan, attack, release, harmonics, decay=0.0):
        """One note: additive partials under an attack/decay/release envelope."""
        first = int(start * RATE)
        count = min(int((length + release) * RATE), self.frames - first)
        if count <= 0:
            return
        gl = gain * math.cos((pan + 1.0) * math.pi / 4.0)
        gr = gain * math.sin((pan + 1.0) * math.pi / 4.0)
        partials = [(hz * (n + 1), amplitude) for n, amplitude in enumerate(harmonics)
                    if hz * (n + 1) < RATE / 2.5 and amplitude > 0.0]
        steps = [2.0 * math.pi * f / RATE for f, _ in partials]
        held = length * RATE
        left, right = self.left, self.right
        for i in range(count):
            t = i / RATE
            envelope = min(1.0, t / attack) if attack > 0.0 else 1.0
            if decay > 0.0:
                envelope *= math.exp(-t / decay)
            if i > held:
                envelope *= max(0.0, 1.0 - (i - held) / (release * RATE))
            value = 0.0
            for step, (_, amplitude) in zip(steps, partials):
                value += amplitude * math.sin(step * i)
            value *= envelope
            left[first + i] += value * gl
            right[first + i] += value * gr

    def kick(self, start, gain):
        first = int(start * RATE)
        count = min(int(0.35 * RATE), self.frames - first)
        phase = 0.0
        for i in range(max(0, count)):
            t = i / RATE
            hz = 45.0 + 90.0 * math.exp(-t / 0.03)
            phase += 2.0 * math.pi * hz / RATE
            value = gain * math.sin(phase) * math.exp(-t / 0.12)
            self.left[first + i] += value
            self.right[first + i] += value

    def hat(self, start, gain, pan):
        """A short metallic tick from detuned high partials (no noise source, so it is exact)."""
        self.add(start, 0.02, 3520.0, gain, pan, 0.001, 0.05,
                 [1.0, 0.0, 0.7, 0.0, 0.5], decay=0.02)

    def pcm(self, fade_in=1.5, fade_out=3.0):
        peak = max(max(abs(v) for v in self.left), max(abs(v) for v in self.right), 1e-9)
        scale = 0.8 / peak
        data = bytearray()
        for i in range(self.frames):
            t = i / RATE
            envelope = min(1.0, t / fade_in, (self.frames - i) / RATE / fade_out)
            for value in (self.left[i], self.right[i]):
                sample = int(round(max(-1.0, min(1.0, value * scale * envelope)) * 32767))
                data += struct.pack("<h", sample)
        return bytes(data)


PAD = [1.0, 0.35, 0.18, 0.08, 0.04]
PLUCK = [1.0, 0.5, 0.3, 0.15, 0.08, 0.04]
BASS = [1.0, 0.45, 0.15]
BELL = [1.0, 0.0, 0.25, 0.0, 0.1]


def progression_track(seconds, bpm, chords, style):
    """Chords (lists of notes) one per bar of four beats, looped to fill `seconds`."""
    mix = Mix(seconds)
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = int(seconds / bar)
    for index in range(bars):
        chord = chords[index % len(chords)]
        start = index * bar
        for n, note in enumerate(chord):
            mix.add(start, bar, frequency(note), 0.16, -0.4 + 0.4 * n, 0.6 * beat, 1.2 * beat, PAD)
        root = chord[0][:-1] + str(int(chord[0][-1]) - 1)
        if style == "calm":
            for step in range(8):
                note = chord[(step * 2 + index) % len(chord)]
                up = note[:-1] + str(int(note[-1]) + 1)
                mix.add(start + step * beat / 2, beat / 2, frequency(up), 0.10,
                        0.5 if step % 2 else -0.5, 0.005, 0.6, BELL, decay=0.5)
            mix.add(start, bar, frequency(root), 0.22, 0.0, 0.05, 0.5, BASS)
        else:
            pattern = [0, 1, 2, 1, 0, 2, 1, 2]
            for step in range(8):
                note = chord[pattern[step] % len(chord)]
                up = note[:-1] + str(int(note[-1]) + 1)
                mix.add(start + step * beat / 2, beat / 2.5, frequency(up), 0.13,
                        0.35 if step % 2 else -0.35, 0.003, 0.12, PLUCK, decay=0.18)
            for step in range(4):
                mix.add(start + step * beat, beat * 0.8, frequency(root), 0.26, 0.0, 0.01, 0.1,
                        BASS, decay=0.4)
                if index > 0:
                    mix.kick(start + step * beat, 0.55)
                    mix.hat(start + step * beat + beat / 2, 0.05, 0.3)
    return mix


# (category id, localisation key, title, [(track id, display name, seconds, bpm, chords, style)])
CATALOG = [
    ("calm", "background_audio.category.calm", "Calm", [
        ("calm-morning-light", "Morning Light", 36, 72,
         [["C4", "E4", "G4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"], ["G3", "B3", "D4"]], "calm"),
        ("calm-still-water", "Still Water", 40, 66,
         [["D4", "F4", "A4"], ["Bb3", "D4", "F4"], ["F3", "A3", "C4"], ["C4", "E4", "G4"]], "calm"),
    ]),
    ("upbeat", "background_audio.category.upbeat", "Upbeat", [
        ("upbeat-launch-day", "Launch Day", 32, 112,
         [["C4", "E4", "G4"], ["G3", "B3", "D4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"]], "upbeat"),
        ("upbeat-bright-screens", "Bright Screens", 34, 120,
         [["E4", "G#4", "B4"], ["C#4", "E4", "G#4"], ["A3", "C#4", "E4"], ["B3", "D#4", "F#4"]],
         "upbeat"),
    ]),
]


def encode(pcm, destination, title):
    with tempfile.TemporaryDirectory() as scratch:
        raw = os.path.join(scratch, "track.pcm")
        with open(raw, "wb") as handle:
            handle.write(pcm)
        subprocess.run(
            ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
             "-f", "s16le", "-ar", str(RATE), "-ac", "2", "-i", raw,
             "-map_metadata", "-1", "-metadata", "title=" + title,
             "-fflags", "+bitexact", "-flags:a", "+bitexact",
             "-c:a", "libmp3lame", "-b:a", "128k", "-ar", str(RATE), "-ac", "2",
             "-id3v2_version", "0", "-write_id3v1", "0", destination],
            check=True)


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(value, handle, indent=2, ensure_ascii=False)
        handle.write("\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    tracks_root = os.path.join(root, "Tracks")
    if os.path.isdir(tracks_root):
        shutil.rmtree(tracks_root)
    categories, tracks = [], []
    for category_order, (category_id, key, title, rows) in enumerate(CATALOG):
        os.makedirs(os.path.join(tracks_root, category_id))
        categories.append({"id": category_id, "nameLocalizationKey": key,
                           "fallbackTitle": title, "displayOrder": category_order})
        for order, (track_id, name, seconds, bpm, chords, style) in enumerate(rows):
            asset_path = "Tracks/%s/%s.mp3" % (category_id, track_id)
            destination = os.path.join(root, asset_path)
            encode(progression_track(seconds, bpm, chords, style).pcm(), destination, name)
            with open(destination, "rb") as handle:
                data = handle.read()
            tracks.append({"id": track_id, "categoryID": category_id, "displayName": name,
                           "displayOrder": order, "assetPath": asset_path,
                           "byteCount": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                           "durationSeconds": float(seconds), "sampleRateHz": RATE,
                           "channelCount": 2, "bitRate": BIT_RATE})
            print("%s: %d bytes" % (asset_path, len(data)))
    write_json(os.path.join(root, "catalog.json"),
               {"schemaVersion": 1, "categories": categories, "tracks": tracks})
    write_json(os.path.join(root, "license.json"), {
        "schemaVersion": 1, "id": "mirel-background-audio",
        "source": "Synthesised by tools/music/make_music.py in the Mirel repository",
        "rightsHolder": "The Mirel authors", "status": LICENSE_STATUS,
        "reference": LICENSE_REFERENCE, "scope": LICENSE_SCOPE})
    write_json(os.path.join(root, "provenance.json"), {
        "schemaVersion": 1, "licenseReference": LICENSE_REFERENCE,
        "source": {"product": "Mirel music tool", "bundleIdentifier": BUNDLE_IDENTIFIER,
                   "version": "1", "build": "1", "container": "tools/music",
                   "assetRoot": ASSET_ROOT, "method": METHOD, "runtimeDependency": False},
        "media": {"container": CONTAINER, "sampleRateHz": RATE, "channelCount": 2,
                  "bitRate": BIT_RATE,
                  "durationSeconds": float(sum(t["durationSeconds"] for t in tracks))},
        "trackCount": len(tracks)})


if __name__ == "__main__":
    main()
