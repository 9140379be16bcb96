#!/usr/bin/env python3
"""Writes the shipped device catalog: one folder per device (glTF model, manifest, asset-rights
record, preview), the routing and identity index, the scene resources with their previews and
the bundled resource catalog snapshot. The same input always gives the same bytes.

Usage: devicegen.py <output DeviceAssets folder> <templates folder>
                    [--renderer <mirel_devicepreview>] [--reference <committed DeviceAssets>]
                    [--template-renderer <mirel_templatepreview>]
       devicegen.py --models-only <output folder>
The templates folder holds the template packages ("<id>.mirel") made by tools/templategen;
their "project.json" digests go into the snapshot, so templategen runs first. templategen frames
each template's camera around the device models, so `--models-only` first writes just the
device folders (model, manifest, asset-rights record and a placeholder preview) and the routing
and identity index for it to measure. The device and scene-resource previews are rendered by our
engine's preview tool (see preview.py for where it is found and what --reference does); each
template preview is rendered from the template's own document by the offline renderer
(tools/templatepreview), so it shows the scene the created project opens with.
"""

import argparse
import hashlib
import json
import os
import subprocess
import struct
import sys
import zlib

from devices import (DEVICES, INTRINSIC_SHADOW_OPACITY, MANUFACTURER, articulations,
                     model_binary)
import preview
import scenes

RELEASE = "1.0.0"
RIGHTS_STATUS = "redistributable"
RIGHTS_SOURCE = "Mirel devicegen"
RECORDED_AT = "2026-12-01T00:00:00Z"
# A project document's positions are in document units; the scene (and the device models, built
# in centimetres) is ten times finer, and scene-resource entries ten times finer than a document.
ENTRY_UNITS_PER_DOCUMENT_UNIT = 10.0
SCENE_UNITS_PER_DOCUMENT_UNIT = 10.0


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


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def default_articulations(device):
    return {a["id"]: a["defaultValue"] for a in articulations(device)}


def model_path(root, device):
    return os.path.join(root, device["folder"], "model.glb")


def write_device(root, device, batch):
    folder = os.path.join(root, device["folder"])
    model = model_binary(device)
    write(os.path.join(folder, "model.glb"), model)
    batch.add_device(os.path.join(folder, "preview.png"), device, model_path(root, device),
                     default_articulations(device))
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
        "intrinsicShadowOpacity": INTRINSIC_SHADOW_OPACITY,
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
              "scope": "Model and materials made by the Mirel project's own generator "
                       "(tools/devicegen), preview rendered from that model by the project's "
                       "own engine (tools/devicepreview); redistributed with Mirel under the "
                       "project's licence.",
              "recordedAt": RECORDED_AT}
    write(os.path.join(folder, "license.json"), dump(rights))


def write_catalog_index(root):
    write(os.path.join(root, "CatalogIndex.json"), dump({
        "schemaVersion": {"major": 1, "minor": 2},
        "entries": [{"deviceID": d["id"], "folder": d["folder"], "isPublished": True,
                     "scope": "deviceScene"} for d in DEVICES]}))


def catalog_identities(resources):
    """The identity of every device, composition and template, in that order."""
    identities = [{"resourceCode": d["id"], "resourceType": "DEVICE",
                   "resourceRole": "STANDALONE_DEVICE", "scope": "deviceScene",
                   "displayName": d["model"], "sourceInternalName": d["model"],
                   "availability": "PUBLISHED", "legacyResourceCodes": []} for d in DEVICES]
    identities += [{"resourceCode": r["id"], "resourceType": "DEVICE",
                    "resourceRole": "COMPOSITION", "scope": "deviceComposition",
                    "displayName": r["name"], "availability": "PUBLISHED",
                    "legacyResourceCodes": []} for r in resources if r["kind"] != "device"]
    identities += [{"resourceCode": t["id"], "resourceType": "TEMPLATE",
                    "resourceRole": "TEMPLATE", "scope": "dashboardTemplate",
                    "displayName": t["name"], "availability": "PUBLISHED",
                    "legacyResourceCodes": []} for t in scenes.TEMPLATES]
    return identities


def placeholder_png():
    """A 1 x 1 grey PNG: the preview a measured-only catalog carries in place of a rendered one."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"\x00\x80\x80\x80")) + chunk(b"IEND", b""))


def write_identities(root, identities):
    write(os.path.join(root, "ResourceIdentities.json"), dump({
        "schemaVersion": {"major": 1, "minor": 1}, "resources": identities}))


def entry_position(position):
    """A scene-resource entry's position (entry units) in scene units."""
    return document_position({axis: position[axis] / ENTRY_UNITS_PER_DOCUMENT_UNIT
                              for axis in ("x", "y", "z")})


def document_position(position):
    """A project document's position (document units) in scene units."""
    return tuple(position[axis] * SCENE_UNITS_PER_DOCUMENT_UNIT for axis in ("x", "y", "z"))


def rotation(quaternion):
    return tuple(quaternion[axis] for axis in ("x", "y", "z", "w"))


def orbit_view(euler_degrees):
    """The preview's camera direction from an authored orbit (pitch x, yaw y, in degrees)."""
    return (euler_degrees["y"], -euler_degrees["x"])


def template_project(templates_root, template):
    return read(os.path.join(templates_root, template["id"] + ".mirel", "project.json"))


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("output")
    parser.add_argument("templates", nargs="?")
    parser.add_argument("--renderer")
    parser.add_argument("--reference")
    parser.add_argument("--template-renderer")
    parser.add_argument("--models-only", action="store_true")
    arguments = parser.parse_args()
    if arguments.models_only:
        for device in DEVICES:
            write_device(arguments.output, device, preview.Batch())
            write(os.path.join(arguments.output, device["folder"], "preview.png"),
                  placeholder_png())
        write_catalog_index(arguments.output)
        write_identities(arguments.output, catalog_identities(scenes.scene_resources(DEVICES)))
        return
    if arguments.templates is None:
        parser.error("the templates folder is required")
    root, templates_root = arguments.output, arguments.templates
    renderer = preview.find_renderer(
        arguments.renderer, os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(__file__)))))
    by_id = {d["id"]: d for d in DEVICES}
    batch = preview.Batch()
    for device in DEVICES:
        write_device(root, device, batch)
    resources = scenes.scene_resources(DEVICES)
    for resource in resources:
        resource["previewPath"] = "Resources/%s/preview.png" % resource["id"]
        if resource["kind"] != "device":
            placements = [preview.Placement(by_id[i["deviceID"]],
                                            model_path(root, by_id[i["deviceID"]]),
                                            entry_position(i["transform"]["position"]),
                                            rotation(i["transform"]["rotation"]),
                                            i["articulationValues"])
                          for i in resource["instances"]]
            batch.add(os.path.join(root, resource["previewPath"]), placements,
                      orbit_view(resource["camera"]["authoredOrbitEulerDegrees"]),
                      preview.SCENE_SIZE)
    projects = {}
    for template in scenes.TEMPLATES:
        projects[template["id"]] = template_project(templates_root, template)
    batch.render(renderer)
    if arguments.reference:
        for path in batch.adopt_matching(root, arguments.reference):
            print("devicegen: %s differs from the committed preview beyond the tolerance" % path,
                  file=sys.stderr)

    write_catalog_index(root)

    items = []
    identities = catalog_identities(resources)
    for resource in resources:
        placed = [by_id[i] for i in resource["deviceIDs"]]
        path = resource["previewPath"]
        if resource["kind"] == "device":
            # A single device's scene shows the device's own preview.
            write(os.path.join(root, path),
                  read(os.path.join(root, placed[0]["folder"], "preview.png")))
        resource["previewChecksum"] = sha256(read(os.path.join(root, path)))
        descriptors = []
        for device in placed:
            if summary(device) not in descriptors:
                descriptors.append(summary(device))
        role = "standaloneDevice" if resource["kind"] == "device" else "composition"
        items.append({"resourceCode": resource["id"], "role": role, "releaseVersion": RELEASE,
                      "previewURL": path,
                      "catalogMetadata": {"schemaVersion": 1, "deviceDescriptors": descriptors,
                                          "sceneResource": resource}})
    for template in scenes.TEMPLATES:
        path = "Templates/%s/preview.png" % template["id"]
        items.append({"resourceCode": template["id"], "role": "template",
                      "releaseVersion": RELEASE, "previewURL": path,
                      "catalogMetadata": {"schemaVersion": 1, "deviceDescriptors": [
                          summary(by_id[i]) for i in template["deviceIDs"]], "template": {
                          "id": template["id"], "name": template["name"],
                          "localizedName": template["localizedName"], "source": "Mirel",
                          "packID": "mirel.templates", "packVersion": RELEASE,
                          "licenseReference": "tools/templategen/" + template["id"],
                          "templateChecksum": sha256(projects[template["id"]])}}})
    write_identities(root, identities)
    write(os.path.join(root, "ResourceCatalog.json"), dump({
        "catalogRevision": 1, "serverTime": RECORDED_AT, "items": items}))
    render_template_previews(arguments, root, templates_root)


def render_template_previews(arguments, root, templates_root):
    """Renders Templates/<id>/preview.png from each template's document with the catalog just
    written; with --reference, a preview within the tolerance of the committed one keeps the
    committed bytes."""
    repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    renderer = preview.find_tool(arguments.template_renderer, repository, "templatepreview",
                                 "mirel_templatepreview")
    output = os.path.join(root, "Templates")
    subprocess.run([renderer, os.path.dirname(os.path.abspath(templates_root)),
                    os.path.abspath(root), os.path.abspath(output)],
                   check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if not arguments.reference:
        return
    for template in scenes.TEMPLATES:
        relative = os.path.join("Templates", template["id"], "preview.png")
        reference = os.path.join(arguments.reference, relative)
        if not os.path.isfile(reference):
            continue
        rendered, committed = read(os.path.join(root, relative)), read(reference)
        if rendered != committed and preview.same_picture(rendered, committed):
            write(os.path.join(root, relative), committed)
        elif rendered != committed:
            print("devicegen: %s differs from the committed preview beyond the tolerance"
                  % relative, file=sys.stderr)


if __name__ == "__main__":
    main()
