"""Our scene resources (one per device and a few compositions) and project templates.

Positions and focus distances are written in entry units, ten times smaller than the document's
units; as a document unit is ten scene units, an entry unit is one scene unit, the unit of the
device models (one centimetre)."""

import math

CANVAS = {"width": 1920, "height": 1080, "frameRate": 30, "duration": 6,
          "colorSpace": "Display P3"}
FIELD_OF_VIEW = 31.890790939331055

TEMPLATES = [
    {"id": "template_project_launch", "name": "Product Launch",
     "localizedName": "产品发布", "deviceIDs": ["mirel.phone.standard"]},
    {"id": "template_project_workspace", "name": "Workspace",
     "localizedName": "工作台", "deviceIDs": ["mirel.laptop.fourteen", "mirel.tablet.eleven"]},
    {"id": "template_project_companion", "name": "Companion Apps",
     "localizedName": "配套应用", "deviceIDs": ["mirel.phone.compact", "mirel.watch.fortyfive"]},
]


def _round(value):
    return round(value, 6) + 0.0


def _euler_quaternion(x, y, z):
    """Quaternion of Rz(z) * Ry(y) * Rx(x), angles in degrees."""
    hx, hy, hz = (math.radians(a) / 2 for a in (x, y, z))
    cx, sx, cy, sy, cz, sz = (math.cos(hx), math.sin(hx), math.cos(hy), math.sin(hy),
                              math.cos(hz), math.sin(hz))
    return {"x": _round(sx * cy * cz - cx * sy * sz), "y": _round(cx * sy * cz + sx * cy * sz),
            "z": _round(cx * cy * sz - sx * sy * cz), "w": _round(cx * cy * cz + sx * sy * sz)}


def camera(distance, yaw, pitch, name="Main Camera", target=(0.0, 0.0)):
    """An orbit camera `distance` entry units from the origin, looking at it."""
    px = distance * math.cos(math.radians(pitch)) * math.sin(math.radians(yaw))
    py = -distance * math.sin(math.radians(pitch))
    pz = distance * math.cos(math.radians(pitch)) * math.cos(math.radians(yaw))
    return {"id": "camera_main", "name": name,
            "transform": {"position": {"x": _round(px), "y": _round(py), "z": _round(pz)},
                          "scale": {"x": 1, "y": 1, "z": 1},
                          "rotation": _euler_quaternion(pitch, yaw, 0)},
            "authoredOrbitEulerDegrees": {"x": pitch, "y": yaw, "z": 0},
            "fieldOfViewDegrees": FIELD_OF_VIEW}


def transform(x=0.0, y=0.0, z=0.0, yaw=0.0):
    return {"position": {"x": x, "y": y, "z": z}, "scale": {"x": 1, "y": 1, "z": 1},
            "rotation": _euler_quaternion(0, yaw, 0)}


def seed(distance, articulation_values=None, device_transform=None, sweep=20.0, pitch=-8.0):
    """A creation seed whose camera swings across the devices over the whole canvas."""
    record = {"canvas": dict(CANVAS), "camera": camera(distance, -sweep, pitch),
              "cameraAnimations": [{
                  "id": "clip_camera_intro", "name": "Original Camera Animation",
                  "startTime": 0, "endTime": CANVAS["duration"],
                  "startCamera": camera(distance, -sweep, pitch),
                  "endCamera": camera(distance * 0.9, sweep, pitch)}]}
    if device_transform is not None:
        record["deviceTransform"] = device_transform
    if articulation_values:
        record["deviceArticulationValues"] = articulation_values
    return record


def _distance(device):
    """The camera distance (entry units) of a device's own seed: 3.8 times its larger extent, so
    that the film frames the device together with a label above and below it at their default
    size, as the templates do, from the first frame to the last (the camera ends at 0.9 times
    this distance)."""
    extent = max(device["width"], device.get("depth", device["height"]))
    return round(extent * 3.8, 3)


def _articulation_defaults(device):
    from devices import articulations
    return {a["id"]: a["defaultValue"] for a in articulations(device)}


# Positions and camera distances in entry units (centimetres), yaw in degrees.
COMPOSITIONS = [
    ("mirel.composition.phone-trio", "Phone Trio", 40.8, [
        ("mirel.phone.compact", transform(-8.64, -0.96, -1.8, 18)),
        ("mirel.phone.standard", transform(0, 0, 0)),
        ("mirel.phone.max", transform(9.36, 0.72, -1.8, -18))]),
    ("mirel.composition.tablet-and-phone", "Tablet and Phone", 50.4, [
        ("mirel.tablet.eleven", transform(-4.2, 0, -1.2)),
        ("mirel.phone.standard", transform(10.2, -4.2, 1.8, -12))]),
    ("mirel.composition.desk", "Desk Setup", 74.4, [
        ("mirel.laptop.fourteen", transform(0, -7.2, -3.6)),
        ("mirel.tablet.thirteen", transform(-23.4, 0.6, -1.2, 20)),
        ("mirel.phone.max", transform(22.2, -3.6, 2.4, -20)),
        ("mirel.watch.fortyfive", transform(12.6, -9.0, 7.2, -10))]),
    ("mirel.composition.lineup", "Full Lineup", 79.2, [
        ("mirel.laptop.fourteen", transform(0, -8.4, -4.8)),
        ("mirel.tablet.eleven", transform(-24.0, 0, -1.2, 18)),
        ("mirel.phone.standard", transform(16.8, -3.0, 1.8, -15)),
        ("mirel.phone.compact", transform(25.2, -3.6, 0.6, -22)),
        ("mirel.watch.fortyfive", transform(-11.4, -9.6, 7.2, 10))]),
]


def scene_resources(devices):
    by_id = {d["id"]: d for d in devices}
    resources = []
    for device in devices:
        resources.append({
            "id": device["id"], "name": device["model"], "kind": "device",
            "deviceIDs": [device["id"]],
            "creationSeed": seed(_distance(device), _articulation_defaults(device))})
    for identifier, name, distance, placed in COMPOSITIONS:
        instances = [{"deviceID": device_id, "transform": placement,
                      "articulationValues": _articulation_defaults(by_id[device_id])}
                     for device_id, placement in placed]
        resources.append({
            "id": identifier, "name": name, "kind": "composition",
            "deviceIDs": [device_id for device_id, _ in placed], "instances": instances,
            "camera": camera(distance, -12.0, -8.0),
            "creationSeed": seed(distance, _articulation_defaults(by_id[placed[0][0]]),
                                 placed[0][1], sweep=12.0)})
    return resources
