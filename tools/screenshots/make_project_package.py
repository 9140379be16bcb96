#!/usr/bin/env python3
"""Writes a project package outside the library, as a user would open one from the file manager:
a copy of a shipped template under its own project identifier and name.

usage: make_project_package.py <resources folder> <target folder> <project identifier> <name>
       [template name [updated at, ISO 8601]]
Prints the package's path. Written straight into a library folder, the package is a project of
that library."""

import json
import pathlib
import shutil
import sys


def main() -> int:
    if len(sys.argv) not in (5, 6, 7):
        print(__doc__, file=sys.stderr)
        return 2
    resources, target, project_id, name = (pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]),
                                           sys.argv[3], sys.argv[4])
    template = sys.argv[5] if len(sys.argv) >= 6 else "template_project_launch"
    updated_at = sys.argv[6] if len(sys.argv) == 7 else None
    if not project_id.startswith("project_"):
        print("the identifier must start with project_", file=sys.stderr)
        return 2
    source = resources / "Templates" / f"{template}.mirel"
    package = target / f"{project_id}.mirel"
    if package.exists():
        shutil.rmtree(package)
    shutil.copytree(source, package)
    (package / "Assets").mkdir(exist_ok=True)
    document_path = package / "project.json"
    document = json.loads(document_path.read_text(encoding="utf-8"))
    document["projectID"] = project_id
    document["metadata"]["name"] = name
    # The template's own creation record names a catalog resource a copy does not come from.
    document["metadata"].pop("mirel.project.creation", None)
    if updated_at is not None:
        document["metadata"]["updatedAt"] = updated_at
    document_path.write_text(json.dumps(document, indent=2, sort_keys=True, ensure_ascii=False) + "\n",
                             encoding="utf-8")
    print(package)
    return 0


if __name__ == "__main__":
    sys.exit(main())
