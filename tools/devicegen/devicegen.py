#!/usr/bin/env python3
"""Writes the shipped device catalog: one folder per device (glTF model, manifest, asset-rights
record, preview), the routing and identity index, the scene resources with their previews and
the bundled resource catalog snapshot. The same input always gives the same bytes.

Usage: devicegen.py <output DeviceAssets folder> <templates folder>
The templates folder holds the template packages ("<id>.mirel") made by tools/templategen;
their
"project.json" digests go into the snapshot, so templategen runs first.
"""

import hashlib
import json
import math
import os
import sys

from devices import DEVICES, MANUFACTURER, articulations, model_binary
import preview
import scenes

RELEASE = "1.0.0"
RIGHTS_STATUS = "redistributable"
RIGHTS_SOURCE = "Mirel devicegen"
RECORDED_AT = "2026-12-01T00:00:00Z"


def dump(value):
    return (json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False) + "\n").encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data)


def sha256(data):
    return "sha256:" + hashlib.sha256(data).hexdigest()


def summary(device):
    """The device as the catalog lists it (the scanner builds the same from the folder)."""
    return {
        "id": device["id"], "model": device["model"], "manufacturer": MANUFACTURER,
        "family": device["family"], "introducedYear": device["year"],
        "defaultVariant": device["variants"][0], "variants": device["variants"],
        "colors": [{"id": c["id"], "name": c["name"]} for c in device["colors"]],
        "articulations": [{k: a[k] for k in ("id", "name", "kind", "minimum", "maximum",
                                             "defaultValue")} for a in articulations(device)],
    }


def write_device(root, device):
    folder = os.path.join(root, device["folder"])
    model = model_binary(device)
    write(os.path.join(folder, "model.glb"), model)
    write(os.path.join(folder, "preview.png"), preview.device_preview(device))
    license_block = {"status": RIGHTS_STATUS, "source": RIGHTS_SOURCE,
                     "reference": "tools/devicegen/" + device["id"]}
    manifest = {
        "schemaVersion": {"major": 1, "minor": 0},
        "id": device["id"], "manufacturer": MANUFACTURER, "family": device["family"],
        "model": device["model"], "introducedYear": device["year"],
        "license": license_block,
        "modelResource": {"uri": "model.glb", "format": "gltfBinary",
                          "checksum": sha256(model), "developmentOnly": False},
        "modelAssetID": device["id"] + ".model.v1",
        "previewURI": "preview.png",
        "screenPlaceholderMode": "embedded",
        "intrinsicShadowOpacity": 0.3,
        "colors": [{"id": c["id"], "name": c["name"],
                    "color": {"red": c["rgb"][0], "green": c["rgb"][1], "blue": c["rgb"][2],
                              "alpha": 1.0}} for c in device["colors"]],
        "variants": device["variants"],
        "screenSurfaces": [{"id": "primary", "materialName": "Screen_primary",
                            "pixelSize": {"width": device["pixels"][0],
                                          "height": device["pixels"][1]},
                            "defaultOrientationDegrees": 0}],
        "articulations": articulations(device),
    }
    write(os.path.join(folder, "DeviceManifest.json"), dump(manifest))
    rights = {"schemaVersion": {"major": 1, "minor": 0}, "deviceID": device["id"],
              "status": RIGHTS_STATUS, "source": RIGHTS_SOURCE,
              "reference": license_block["reference"],
              "scope": "Model, materials and preview made by the Mirel project's own generator "
                       "(tools/devicegen); redistributed with Mirel under the project's licence.",
              "recordedAt": RECORDED_AT}
    write(os.path.join(folder, "license.json"), dump(rights))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, templates_root = sys.argv[1], sys.argv[2]
    by_id = {d["id"]: d for d in DEVICES}
    for device in DEVICES:
        write_device(root, device)
    write(os.path.join(root, "CatalogIndex.json"), dump({
        "schemaVersion": {"major": 1, "minor": 2},
        "entries": [{"deviceID": d["id"], "folder": d["folder"], "isPublished": True,
                     "scope": "deviceScene"} for d in DEVICES]}))

    items = []
    identities = [{"resourceCode": d["id"], "resourceType": "DEVICE",
                   "resourceRole": "STANDALONE_DEVICE", "scope": "deviceScene",
                   "displayName": d["model"], "sourceInternalName": d["model"],
                   "availability": "PUBLISHED", "legacyResourceCodes": []} for d in DEVICES]
    for resource in scenes.scene_resources(DEVICES):
        placed = [by_id[i] for i in resource["deviceIDs"]]
        image = (preview.device_preview(placed[0]) if resource["kind"] == "device"
                 else preview.composition_preview(placed))
        path = "Resources/%s/preview.png" % resource["id"]
        write(os.path.join(root, path), image)
        resource["previewPath"] = path
        resource["previewChecksum"] = sha256(image)
        descriptors = []
        for device in placed:
            if summary(device) not in descriptors:
                descriptors.append(summary(device))
        role = "standaloneDevice" if resource["kind"] == "device" else "composition"
        items.append({"resourceCode": resource["id"], "role": role, "releaseVersion": RELEASE,
                      "previewURL": path,
                      "catalogMetadata": {"schemaVersion": 1, "deviceDescriptors": descriptors,
                                          "sceneResource": resource}})
        if role == "composition":
            identities.append({"resourceCode": resource["id"], "resourceType": "DEVICE",
                               "resourceRole": "COMPOSITION", "scope": "deviceComposition",
                               "displayName": resource["name"], "availability": "PUBLISHED",
                               "legacyResourceCodes": []})
    for template in scenes.TEMPLATES:
        with open(os.path.join(templates_root, template["id"] + ".mirel", "project.json"),
                  "rb") as handle:
            payload = handle.read()
        path = "Templates/%s/preview.png" % template["id"]
        write(os.path.join(root, path),
              preview.composition_preview([by_id[i] for i in template["deviceIDs"]]))
        items.append({"resourceCode": template["id"], "role": "template",
                      "releaseVersion": RELEASE, "previewURL": path,
                      "catalogMetadata": {"schemaVersion": 1, "deviceDescriptors": [
                          summary(by_id[i]) for i in template["deviceIDs"]], "template": {
                          "id": template["id"], "name": template["name"],
                          "localizedName": template["localizedName"], "source": "Mirel",
                          "packID": "mirel.templates", "packVersion": RELEASE,
                          "licenseReference": "tools/templategen/" + template["id"],
                          "templateChecksum": sha256(payload)}}})
        identities.append({"resourceCode": template["id"], "resourceType": "TEMPLATE",
                           "resourceRole": "TEMPLATE", "scope": "dashboardTemplate",
                           "displayName": template["name"], "availability": "PUBLISHED",
                           "legacyResourceCodes": []})
    write(os.path.join(root, "ResourceIdentities.json"), dump({
        "schemaVersion": {"major": 1, "minor": 1}, "resources": identities}))
    write(os.path.join(root, "ResourceCatalog.json"), dump({
        "catalogRevision": 1, "serverTime": RECORDED_AT, "items": items}))


if __name__ == "__main__":
    main()
