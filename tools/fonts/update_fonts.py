#!/usr/bin/env python3
"""Copies the dashboard's typeface, Geist, into Resources/Fonts.

The font files come from one pinned release of the npm package @fontsource/geist (SIL Open Font
License 1.1): the Latin subset in the four weights the dashboard draws (regular, medium,
semibold, bold), as WOFF files, byte for byte, with the licence. Running it twice gives the same
files; a file the list no longer names is removed.

    tools/fonts/update_fonts.py                 # fetch the pinned package with `npm pack`
    tools/fonts/update_fonts.py --package PATH  # use an unpacked package folder or its .tgz
    tools/fonts/update_fonts.py --check [...]   # change nothing; fail if Resources/Fonts differs
"""

import argparse
import base64
import hashlib
import io
import os
import pathlib
import re
import subprocess
import sys
import tarfile
import tempfile

PACKAGE = "@fontsource/geist"
VERSION = "5.3.0"
# The npm registry's integrity value of the pinned release's tarball.
INTEGRITY = ("sha512-u03ftlfVwb05uijq2jGDJ03/HKGqMKaNFk7KOhkpBUex8+BhrAOfMs/XciJ2UUNUX9fEsZbZQld/"
             "RWMA2oFU7g==")
WEIGHTS = (400, 500, 600, 700)
FILES = [f"files/geist-latin-{weight}-normal.woff" for weight in WEIGHTS]

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUTPUT = ROOT / "Resources" / "Fonts"
LICENSE_NAME = "LICENSE-geist.txt"


class ToolFailure(Exception):
    pass


class PackageFiles:
    """Reads files of the package from an unpacked folder or from its tarball."""

    def __init__(self, source):
        self._folder = None
        self._members = None
        if source.is_dir():
            self._folder = source
        else:
            data = source.read_bytes()
            digest = "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()
            if digest != INTEGRITY:
                raise ToolFailure(f"{source}: not the pinned {PACKAGE}@{VERSION} tarball "
                                  f"(integrity {digest})")
            self._members = {}
            with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
                for member in archive.getmembers():
                    if member.isfile():
                        self._members[member.name] = archive.extractfile(member).read()

    def read(self, relative):
        if self._folder is not None:
            for path in (self._folder / "package" / relative, self._folder / relative):
                if path.is_file():
                    return path.read_bytes()
            raise ToolFailure(f"{relative} is missing from {self._folder}")
        name = "package/" + relative
        if name not in self._members:
            raise ToolFailure(f"{relative} is missing from the package")
        return self._members[name]


def check_version(files):
    text = files.read("package.json").decode("utf-8")
    match = re.search(r'"version"\s*:\s*"([^"]+)"', text)
    if not match or match.group(1) != VERSION:
        raise ToolFailure(f"the package is not version {VERSION}")


def fetch_package(folder):
    result = subprocess.run(["npm", "pack", f"{PACKAGE}@{VERSION}", "--silent"], cwd=folder,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise ToolFailure(f"npm pack failed: {result.stderr.strip()}")
    tarball = pathlib.Path(folder) / result.stdout.strip().splitlines()[-1]
    if not tarball.is_file():
        raise ToolFailure(f"npm pack did not write {tarball.name}")
    return tarball


def expected_output(files):
    """Maps each file name of Resources/Fonts to its bytes."""
    output = {}
    for relative in FILES:
        data = files.read(relative)
        if not data.startswith(b"wOFF"):
            raise ToolFailure(f"{relative} is not a WOFF font")
        output[pathlib.PurePosixPath(relative).name] = data
    output[LICENSE_NAME] = files.read("LICENSE")
    return output


def compare(expected):
    problems = []
    present = {p.name for p in OUTPUT.iterdir() if p.is_file()} if OUTPUT.is_dir() else set()
    for name in sorted(expected):
        path = OUTPUT / name
        if name not in present:
            problems.append(f"missing {path.relative_to(ROOT)}")
        elif path.read_bytes() != expected[name]:
            problems.append(f"differs: {path.relative_to(ROOT)}")
    for name in sorted(present - set(expected)):
        problems.append(f"not listed: {(OUTPUT / name).relative_to(ROOT)}")
    return problems


def write(expected):
    OUTPUT.mkdir(parents=True, exist_ok=True)
    for name, data in sorted(expected.items()):
        path = OUTPUT / name
        if path.is_file() and path.read_bytes() == data:
            continue
        temporary = path.with_name(f".{name}.tmp")
        temporary.write_bytes(data)
        os.replace(temporary, path)
    for path in sorted(OUTPUT.iterdir()):
        if path.is_file() and path.name not in expected:
            path.unlink()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--package", type=pathlib.Path,
                        help="an unpacked package folder or its .tgz instead of npm pack")
    parser.add_argument("--check", action="store_true",
                        help="compare Resources/Fonts with the expected output, change nothing")
    arguments = parser.parse_args()
    try:
        with tempfile.TemporaryDirectory(prefix="mirel-fonts-") as temporary:
            source = arguments.package or fetch_package(temporary)
            files = PackageFiles(source)
            check_version(files)
            expected = expected_output(files)
        if arguments.check:
            problems = compare(expected)
            for problem in problems:
                print(problem, file=sys.stderr)
            return 1 if problems else 0
        write(expected)
        print(f"{len(FILES)} font files in {OUTPUT.relative_to(ROOT)}")
        return 0
    except (ToolFailure, OSError, tarfile.TarError) as failure:
        print(f"update_fonts: {failure}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
