"""Preview images, rendered by our engine: this module describes each picture (which models,
where they stand, where the camera looks from) and hands the whole batch to the preview
renderer, tools/devicepreview (`mirel_devicepreview`), which photographs it in a fixed studio
and writes an 8-bit RGB PNG.

llvmpipe compiles its shaders for the processor it runs on. The renderer holds it to one code
path (128-bit SSE4.1, fixed threads), which gives the same bytes on this project's machines, but
nothing promises it for every processor. So a check may pass the committed previews as
`reference`: a rendered preview that matches its committed counterpart within a small
per-pixel tolerance (`PIXEL_TOLERANCE`) is replaced by the committed bytes, so the checksums in
the catalog stay those of the committed files and every other file is still compared byte for
byte."""

import json
import os
import struct
import subprocess
import tempfile
import zlib

DEVICE_SIZE = (192, 192)
SCENE_SIZE = (256, 192)
# The three-quarter view of a single device: from the front right, a little above; a laptop
# is seen from higher up so its keyboard shows.
DEVICE_VIEW = (28.0, 10.0)
LAPTOP_VIEW = (28.0, 20.0)
# Largest difference of any channel of any pixel between a rendered preview and the committed
# one that still counts as the same picture, and the largest mean difference over all channels.
PIXEL_TOLERANCE = 3
MEAN_TOLERANCE = 0.05

RENDERER_NAME = "mirel_devicepreview"
RENDERER_ENVIRONMENT = "MIREL_DEVICEPREVIEW"


def find_renderer(explicit, repository):
    """The preview renderer: the given path, else $MIREL_DEVICEPREVIEW, else the one built in
    build/dev or build/release of the repository."""
    candidates = [explicit, os.environ.get(RENDERER_ENVIRONMENT)]
    candidates += [os.path.join(repository, "build", preset, "tools", "devicepreview",
                                RENDERER_NAME) for preset in ("dev", "release")]
    for candidate in candidates:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    raise SystemExit("devicegen: the preview renderer %s is not built; build the target %s "
                     "(cmake --build --preset dev --target %s) or pass --renderer"
                     % (RENDERER_NAME, RENDERER_NAME, RENDERER_NAME))


def find_tool(explicit, repository, folder, name):
    """A tool of ours: the given path, else the one built in build/dev or build/release."""
    candidates = [explicit] + [os.path.join(repository, "build", preset, "tools", folder, name)
                               for preset in ("dev", "release")]
    for candidate in candidates:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    raise SystemExit("devicegen: %s is not built; build the target %s "
                     "(cmake --build --preset dev --target %s)" % (name, name, name))


def hidden_nodes(device):
    # The shadows of a handheld device lie behind it as if it lay on its back, so a standing
    # one shows none. The laptop, standing on its feet, keeps its compact flat shadow on the
    # floor, so the framing stays on the laptop.
    if device["kind"] != "laptop":
        return ["Shadows"]
    return ["Long_shadow", "Long_and_Smooth_shadow", "Standing_shadow"]


def articulation_poses(device, values):
    """The articulation nodes turned to `values` (articulation identifier to radians)."""
    from devices import articulations
    poses = []
    for articulation in articulations(device):
        if articulation["id"] in values:
            axis = articulation["axis"]
            poses.append({"node": articulation["nodeName"],
                          "axis": [axis["x"], axis["y"], axis["z"]],
                          "radians": values[articulation["id"]]})
    return poses


class Placement:
    """One device model in a picture: position in scene units, rotation as a quaternion
    (x, y, z, w), articulation values by identifier."""

    def __init__(self, device, model_path, position=(0.0, 0.0, 0.0),
                 rotation=(0.0, 0.0, 0.0, 1.0), articulation_values=None):
        self.device = device
        self.model_path = model_path
        self.position = position
        self.rotation = rotation
        self.articulation_values = articulation_values or {}

    def job(self):
        return {"model": os.path.abspath(self.model_path), "position": list(self.position),
                "rotation": list(self.rotation),
                "articulations": articulation_poses(self.device, self.articulation_values),
                "hiddenNodes": hidden_nodes(self.device)}


class Batch:
    """The previews of one catalog, rendered together by one run of the renderer."""

    def __init__(self):
        self.jobs = []

    def add(self, output, placements, view, size):
        self.jobs.append({"output": os.path.abspath(output), "width": size[0],
                          "height": size[1], "yawDegrees": view[0],
                          "elevationDegrees": view[1],
                          "devices": [p.job() for p in placements]})

    def add_device(self, output, device, model_path, articulation_values):
        view = LAPTOP_VIEW if device["kind"] == "laptop" else DEVICE_VIEW
        self.add(output, [Placement(device, model_path,
                                    articulation_values=articulation_values)], view,
                 DEVICE_SIZE)

    def render(self, renderer):
        for job in self.jobs:
            os.makedirs(os.path.dirname(job["output"]), exist_ok=True)
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as handle:
            json.dump({"previews": self.jobs}, handle, indent=1)
            job_file = handle.name
        try:
            subprocess.run([renderer, job_file], check=True)
        except subprocess.CalledProcessError as error:
            raise SystemExit("devicegen: the preview renderer failed (exit status %d)"
                             % error.returncode)
        finally:
            os.unlink(job_file)

    def adopt_matching(self, output_root, reference_root):
        """Replaces every rendered preview that matches the reference catalog's file at the same
        place within the tolerance by that file's bytes; returns the paths that differed
        beyond it (those stay as rendered)."""
        differing = []
        for job in self.jobs:
            relative = os.path.relpath(job["output"], os.path.abspath(output_root))
            reference = os.path.join(reference_root, relative)
            if not os.path.isfile(reference):
                continue
            with open(job["output"], "rb") as handle:
                rendered = handle.read()
            with open(reference, "rb") as handle:
                committed = handle.read()
            if rendered == committed:
                continue
            if same_picture(rendered, committed):
                with open(job["output"], "wb") as handle:
                    handle.write(committed)
            else:
                differing.append(relative)
        return differing


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """Width, height and the RGB bytes of an 8-bit RGB or RGBA, non-interlaced PNG (alpha is
    dropped); ValueError for anything else."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    position, header, compressed = 8, None, bytearray()
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        position += 12 + length
    if header is None:
        raise ValueError("PNG without a header")
    width, height, depth, color_type, _, _, interlace = header
    if depth != 8 or color_type not in (2, 6) or interlace != 0:
        raise ValueError("unsupported PNG layout")
    channels = 3 if color_type == 2 else 4
    raw = zlib.decompress(bytes(compressed))
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError("PNG data of the wrong size")
    previous = bytearray(stride)
    pixels = bytearray()
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, corner)) & 0xFF
            elif kind != 0:
                raise ValueError("unknown PNG filter")
        pixels += line if channels == 3 else bytes(
            line[i] for i in range(stride) if i % 4 != 3)
        previous = line
    return width, height, bytes(pixels)


def same_picture(first, second):
    """Whether two PNGs show the same picture within the tolerance."""
    try:
        a, b = decode_png(first), decode_png(second)
    except (ValueError, zlib.error):
        return False
    if a[:2] != b[:2]:
        return False
    differences = [abs(x - y) for x, y in zip(a[2], b[2])]
    return (max(differences) <= PIXEL_TOLERANCE
            and sum(differences) / len(differences) <= MEAN_TOLERANCE)
