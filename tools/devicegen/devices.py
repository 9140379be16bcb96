"""The devices we ship: generic designs of our own, built in centimetres (one model unit is one
centimetre, the scene's unit, so a phone is about 15 units tall). Screen sizes follow the pixel
ratio exactly."""

import math

from geometry import Mesh, Transform, disc, rounded_panel, rounded_slab
from glb import Document

MANUFACTURER = "Mirel"
PHONE_COLORS = [
    ("graphite", "Graphite", (0.20, 0.21, 0.23)),
    ("silver", "Silver", (0.84, 0.85, 0.87)),
    ("sage", "Sage", (0.55, 0.64, 0.55)),
    ("coral", "Coral", (0.93, 0.50, 0.45)),
]
TABLET_COLORS = [
    ("space", "Space", (0.30, 0.31, 0.33)),
    ("silver", "Silver", (0.84, 0.85, 0.87)),
    ("sky", "Sky", (0.60, 0.72, 0.85)),
]
LAPTOP_COLORS = [
    ("midnight", "Midnight", (0.15, 0.17, 0.22)),
    ("silver", "Silver", (0.84, 0.85, 0.87)),
    ("starlight", "Starlight", (0.90, 0.87, 0.80)),
]
WATCH_COLORS = [
    ("graphite", "Graphite", (0.20, 0.21, 0.23)),
    ("silver", "Silver", (0.84, 0.85, 0.87)),
    ("rose", "Rose", (0.90, 0.70, 0.70)),
]

LID_ANGLE_DEFAULT = 1.8326  # 105 degrees open
LID_ANGLE_MAXIMUM = 2.0944  # 120 degrees


def _device(identifier, model, family, year, kind, width, height, thickness, radius, bezel,
            pixels, colors, **extra):
    device = {
        "id": identifier, "folder": identifier, "model": model, "family": family,
        "year": year, "kind": kind, "width": width, "height": height, "thickness": thickness,
        "radius": radius, "bezel": bezel, "pixels": pixels,
        "colors": [{"id": i, "name": n, "rgb": rgb} for i, n, rgb in colors],
        "variants": [{"id": "default", "name": "Standard"}],
    }
    device.update(extra)
    screen_h = height - 2 * bezel
    device["screen"] = (screen_h * pixels[0] / pixels[1], screen_h)
    return device


def laptop(identifier, model, year, width, depth, pixels, colors):
    device = _device(identifier, model, "Laptop", year, "laptop", width, depth * 0.92, 0.6,
                     0.72, 0.84, pixels, colors, depth=depth)
    sw, sh = device["screen"]
    if sw > width - 1.2:
        raise ValueError("laptop screen wider than its lid")
    return device


DEVICES = [
    _device("mirel.phone.compact", "Compact Phone", "Phone", 2024, "phone", 6.72, 13.92, 0.78,
            1.08, 0.3, (1080, 2340), PHONE_COLORS, bump=(2.04, 2.04, 0.6, 1)),
    _device("mirel.phone.standard", "Standard Phone", "Phone", 2025, "phone", 7.2, 14.88, 0.816,
            1.32, 0.288, (1179, 2556), PHONE_COLORS, bump=(2.4, 2.4, 0.72, 2)),
    _device("mirel.phone.max", "Max Phone", "Phone", 2025, "phone", 7.92, 16.32, 0.84, 1.5,
            0.288, (1290, 2796), PHONE_COLORS, bump=(3.12, 3.12, 0.84, 3)),
    _device("mirel.tablet.eleven", "Tablet 11", "Tablet", 2024, "tablet", 16.8, 23.52, 0.6, 1.2,
            0.72, (1668, 2388), TABLET_COLORS, bump=(1.44, 1.44, 0.48, 1)),
    _device("mirel.tablet.thirteen", "Tablet 13", "Tablet", 2025, "tablet", 19.2, 25.68, 0.6,
            1.32, 0.78, (2048, 2732), TABLET_COLORS, bump=(1.68, 1.68, 0.54, 2)),
    laptop("mirel.laptop.fourteen", "Laptop 14", 2025, 31.2, 21.6, (3024, 1964), LAPTOP_COLORS),
    _device("mirel.watch.fortyfive", "Watch 45", "Watch", 2024, "watch", 4.32, 5.16, 1.08, 1.2,
            0.24, (396, 484), WATCH_COLORS),
]


def _quaternion_about(axis, angle):
    s = math.sin(angle / 2)
    return [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2)]


def _common_materials(doc, device):
    body = device["colors"][0]["rgb"]
    return {
        "body": doc.material("Body_colorable", body, metallic=0.55, roughness=0.35),
        "buttons": doc.material("Buttons_colorable", body, metallic=0.7, roughness=0.3),
        "screen": doc.material("Screen_primary", (0.02, 0.02, 0.025), roughness=0.25),
        "glass": doc.material("Glass", (0.92, 0.95, 1.0), roughness=0.04, alpha=0.08),
        "lens": doc.material("Lens", (0.03, 0.03, 0.04), metallic=0.3, roughness=0.08),
        "shadow": doc.material("Shadow", (0.0, 0.0, 0.0), roughness=1.0, alpha=0.3),
    }


def _handheld(device):
    doc = Document()
    materials = _common_materials(doc, device)
    hw, hh = device["width"] / 2, device["height"] / 2
    t, r, bezel = device["thickness"], device["radius"], device["bezel"]
    children = []
    body = rounded_slab(hw, hh, r, t, bevel=min(0.216, t * 0.3))
    children.append(doc.node("Body", doc.mesh("Body", body, materials["body"])))
    sw, sh = device["screen"]
    screen = rounded_panel(sw / 2, sh / 2, max(0.06, r - bezel), t / 2 + 0.0096)
    children.append(doc.node("Screen", doc.mesh("Screen", screen, materials["screen"])))
    glass = rounded_panel(hw - 0.072, hh - 0.072, r - 0.072, t / 2 + 0.0192)
    children.append(doc.node("Glass", doc.mesh("Glass", glass, materials["glass"])))
    buttons = Mesh()
    side = Transform(axis="y", angle=math.pi / 2)
    if device["kind"] == "watch":
        crown = rounded_slab(0.336, 0.336, 0.324, 0.36, bevel=0.072)
        buttons.extend(crown.transformed(side).transformed(Transform((hw + 0.144, 0.6, 0))))
        band = doc.material("Band_colorable", device["colors"][0]["rgb"], roughness=0.8)
        strap = Mesh()
        for sign in (1, -1):
            piece = rounded_slab(hw * 0.72, 1.92, 0.36, t * 0.4, bevel=0.096)
            strap.extend(piece.transformed(Transform((0, sign * (hh + 1.68), -t * 0.15))))
        children.append(doc.node("Band", doc.mesh("Band", strap, band)))
    else:
        for y, length in ((hh * 0.45, 1.08), (hh * 0.25, 1.08)):
            key = rounded_slab(length / 2, 0.144, 0.132, 0.144, bevel=0.048)
            turned = key.transformed(Transform(axis="z", angle=math.pi / 2))
            buttons.extend(turned.transformed(side).transformed(Transform((-hw - 0.048, y, 0))))
        key = rounded_slab(0.84, 0.144, 0.132, 0.144, bevel=0.048)
        turned = key.transformed(Transform(axis="z", angle=math.pi / 2))
        buttons.extend(turned.transformed(side).transformed(Transform((hw + 0.048, hh * 0.35,
                                                                      0))))
        bw, bh, br, lenses = device["bump"]
        bump = rounded_slab(bw / 2, bh / 2, br, 0.192, bevel=0.072)
        bump_center = (-hw + bw / 2 + 0.6, hh - bh / 2 - 0.6, -t / 2 - 0.072)
        buttons.extend(bump.transformed(Transform(bump_center)))
        optics = Mesh()
        for index in range(lenses):
            angle = 2 * math.pi * index / max(1, lenses) + math.pi / 4
            offset = 0 if lenses == 1 else bw * 0.22
            optics.extend(disc(bw * (0.2 if lenses > 1 else 0.28), 0, facing=-1).transformed(
                Transform((bump_center[0] + offset * math.cos(angle),
                           bump_center[1] + offset * math.sin(angle), bump_center[2] - 0.0984))))
        children.append(doc.node("Lenses", doc.mesh("Lenses", optics, materials["lens"])))
    children.append(doc.node("Buttons", doc.mesh("Buttons", buttons, materials["buttons"])))
    shadow = rounded_panel(hw * 1.06, hh * 1.03, r, -t / 2 - 0.36)
    children.append(doc.node("Shadows", doc.mesh("Shadows", shadow, materials["shadow"])))
    root = doc.node(device["model"], children=children)
    return doc.encode([root])


def _laptop(device):
    doc = Document()
    materials = _common_materials(doc, device)
    keys = doc.material("Keys", (0.05, 0.05, 0.06), roughness=0.7)
    w, d = device["width"], device["depth"]
    base_t, lid_t = 0.6, 0.264
    flat = Transform(axis="x", angle=-math.pi / 2)
    base = rounded_slab(w / 2, d / 2, 0.96, base_t, bevel=0.18).transformed(flat)
    base = base.transformed(Transform((0, -base_t / 2, 0)))
    deck = Mesh()
    deck.extend(rounded_panel(w * 0.4, d * 0.2, 0.24, 0.0072).transformed(flat).transformed(
        Transform((0, 0, -d * 0.12))))
    deck.extend(rounded_panel(w * 0.17, d * 0.14, 0.36, 0.0072).transformed(flat).transformed(
        Transform((0, 0, d * 0.3))))
    children = [doc.node("Base", doc.mesh("Base", base, materials["body"])),
                doc.node("Keyboard", doc.mesh("Keyboard", deck, keys))]
    lid_h = d * 0.92
    stand = Transform(axis="x", angle=math.pi / 2)
    place = Transform((0, lid_t / 2, lid_h / 2))
    shell = rounded_slab(w / 2, lid_h / 2, 0.72, lid_t, bevel=0.096)
    sw, sh = device["screen"]
    screen = rounded_panel(sw / 2, sh / 2, 0.24, lid_t / 2 + 0.0096)
    glass = rounded_panel(w / 2 - 0.12, lid_h / 2 - 0.12, 0.6, lid_t / 2 + 0.0192)
    lid_children = [
        doc.node("LidShell", doc.mesh("LidShell", shell.transformed(stand).transformed(place),
                                      materials["body"])),
        # The screen keeps its panel in its own XY plane (the node stands it up), as every
        # device's "Screen" node does: the label layout measures the screen in its own axes.
        doc.node("Screen", doc.mesh("Screen", screen, materials["screen"]),
                 translation=place.translation,
                 rotation=_quaternion_about((1, 0, 0), math.pi / 2)),
        doc.node("Glass", doc.mesh("Glass", glass.transformed(stand).transformed(place),
                                   materials["glass"])),
    ]
    lid = doc.node("Lid", children=lid_children, translation=(0, 0.048, -d / 2),
                   rotation=_quaternion_about((-1, 0, 0), LID_ANGLE_DEFAULT))
    children.append(lid)
    shadow = rounded_panel(w * 0.54, d * 0.54, 1.2, 0).transformed(flat).transformed(
        Transform((0, -base_t - 0.036, 0)))
    children.append(doc.node("Shadows", doc.mesh("Shadows", shadow, materials["shadow"])))
    # The buttons material is shared by every device; the laptop carries it on its feet.
    feet = Mesh()
    for x in (-w * 0.4, w * 0.4):
        for z in (-d * 0.4, d * 0.4):
            foot = rounded_slab(0.6, 0.6, 0.588, 0.072, bevel=0.024).transformed(flat)
            feet.extend(foot.transformed(Transform((x, -base_t - 0.036, z))))
    children.append(doc.node("Buttons", doc.mesh("Feet", feet, materials["buttons"])))
    root = doc.node(device["model"], children=children)
    return doc.encode([root])


def model_binary(device):
    return _laptop(device) if device["kind"] == "laptop" else _handheld(device)


def articulations(device):
    if device["kind"] != "laptop":
        return []
    return [{"id": "lid", "name": "Lid", "nodeName": "Lid", "kind": "rotationRadians",
             "axis": {"x": -1, "y": 0, "z": 0}, "minimum": 0, "maximum": LID_ANGLE_MAXIMUM,
             "defaultValue": LID_ANGLE_DEFAULT}]
