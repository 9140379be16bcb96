#!/usr/bin/env python3
"""Writes Resources/DashboardTemplates: the bundled template catalog the dashboard lists.

It copies each shipped template package (Resources/Templates/<id>.mirel) and its preview
(Resources/Devices/Templates/<id>/preview.png) into the catalog folder and writes the manifest
"catalog.json" with every file's size and SHA-256, taking names from the resource catalog.

Usage: tools/dashboardtemplates/make_catalog.py [repository root]
"""
import hashlib
import json
import shutil
import sys
from pathlib import Path


def digest(path: Path) -> str:
    return "sha256:" + hashlib.sha256(path.read_bytes()).hexdigest()


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    resources = root / "Resources"
    catalog = json.loads((resources / "Devices" / "ResourceCatalog.json").read_text())
    templates = []
    for item in catalog["items"]:
        if item.get("role") == "template":
            templates.append(item)
    output = resources / "DashboardTemplates"
    if output.exists():
        shutil.rmtree(output)
    (output / "Previews").mkdir(parents=True)
    (output / "Templates").mkdir()
    entries = []
    pack_version = "1.0.0"
    for item in templates:
        template = item["catalogMetadata"]["template"]
        template_id = template["id"]
        pack_version = template.get("packVersion", pack_version)
        package = output / "Templates" / f"{template_id}.mirel"
        shutil.copytree(resources / "Templates" / f"{template_id}.mirel", package)
        preview = output / "Previews" / f"{template_id}.png"
        shutil.copyfile(resources / "Devices" / item["previewURL"], preview)
        document = package / "project.json"
        entry = {
            "id": template_id,
            "name": template["name"],
            "previewPath": f"Previews/{preview.name}",
            "previewChecksum": digest(preview),
            "templatePath": f"Templates/{template_id}.mirel/project.json",
            "templateChecksum": digest(document),
            "templateByteCount": document.stat().st_size,
        }
        if template.get("localizedName"):
            entry["localizedName"] = template["localizedName"]
        entries.append(entry)
    manifest = {
        "schemaVersion": 3,
        "packID": "mirel.templates",
        "packVersion": pack_version,
        "licenseReference": "tools/templategen",
        "templates": entries,
    }
    (output / "catalog.json").write_text(
        json.dumps(manifest, indent=2, ensure_ascii=False, sort_keys=True) + "\n")
    print(f"{len(entries)} templates written to {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
