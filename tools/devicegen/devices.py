"""The devices we ship: generic designs of our own, built in centimetres (one model unit is one
centimetre, the scene's unit, so a phone is about 15 units tall). Screen sizes follow the pixel
ratio exactly."""

import math

from geometry import Mesh, Transform, disc, mirrored_y, quad, rounded_panel, rounded_slab, strap
from glb import Document
import shadows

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


# What a model marks for the scene-wide appearance (clay, colour override) lies in its material
# names: "_colorable" takes a colour variant or the override colour, "_clayable" turns to clay.
# The screen and the glass carry neither.
BODY = "Body_colorable_clayable"
BUTTONS = "Buttons_colorable_clayable"
BAND = "Band_colorable_clayable"
TRACKPAD = "Trackpad_colorable_clayable"
LENS = "Lens_clayable"
KEYS = "Keys_clayable"
# The reflection overlay on the screen glass, shown while glass reflections are on.
GLASS_REFLECTION = "Glass_Screen"
# Cover glass with an anti-reflective coating reflects about a fifth of bare glass's 4 %: the
# overlay's opacity scales its Fresnel reflection to that, so the room shows faintly over the
# picture instead of veiling it. Its roughness blurs the room, so a horizon never draws a hard
# edge across the screen.
GLASS_REFLECTION_OPACITY = 0.5
GLASS_REFLECTION_ROUGHNESS = 0.3
# Shadow variant nodes, one per shadow style, under the "Shadows" container.
SHADOW_VARIANTS = ("Flat_shadow", "Long_shadow", "Long_and_Smooth_shadow", "Standing_shadow")
# The variants' own opacity: a shadow weight of 1 draws them at this strength, and the heaviest
# weight (1.5) at full strength. The manifest's intrinsic shadow opacity dims the container.
SHADOW_VARIANT_OPACITY = 0.7
INTRINSIC_SHADOW_OPACITY = 0.8
# Cards lie this far off the surface they shadow, so they never fight the body for depth.
SHADOW_LIFT = 0.012


def _common_materials(doc, device):
    body = device["colors"][0]["rgb"]
    return {
        "body": doc.material(BODY, body, metallic=0.55, roughness=0.35),
        "buttons": doc.material(BUTTONS, body, metallic=0.7, roughness=0.3),
        # A display gives off its own light: its picture (the base colour) shows unshaded, and
        # the glass above it carries the reflections. Nothing else lies over the picture, so it
        # keeps its own colours.
        "screen": doc.material("Screen_primary", (0.02, 0.02, 0.025), roughness=0.25,
                               unlit=True),
        # Clear cover glass: no diffuse of its own, only the Fresnel reflection of the room.
        "reflection": doc.material(GLASS_REFLECTION, (1.0, 1.0, 1.0),
                                   roughness=GLASS_REFLECTION_ROUGHNESS, transmission=1.0),
        "lens": doc.material(LENS, (0.03, 0.03, 0.04), metallic=0.3, roughness=0.08),
    }


def _shadow_node(doc, name, shadow, place):
    """One shadow variant: a card over the shadow's extent, in the plane `place` turns it to,
    drawn unlit in black with the baked alpha."""
    bounds = shadow.extent()
    texture = doc.image_texture(name, shadows.image(shadow, bounds))
    material = doc.material("Shadow_" + name, (0.0, 0.0, 0.0), roughness=1.0, unlit=True,
                            texture=texture)
    card = place(quad(*bounds, 0.0))
    return doc.node(name, doc.mesh(name, card, material), opacity=SHADOW_VARIANT_OPACITY)


def _lying_shadows(doc, footprint, height, back, floor, standing):
    """The four variants of a device lying on its back (cards just behind the back face at z =
    `back`, facing the viewer) and the standing variant (a card on the floor at y = `floor`,
    facing up, with the given footprint across x and z). The light comes from above left in
    front, so long shadows fall to the lower right and a standing device's shadow falls behind
    it."""
    behind = lambda mesh: mesh.transformed(Transform((0, 0, back - SHADOW_LIFT)))
    on_floor = lambda mesh: mesh.transformed(Transform(axis="x", angle=-math.pi / 2)) \
        .transformed(Transform((0, floor + SHADOW_LIFT / 3, 0)))
    size = min(max(s.hw for s in footprint), max(s.hh for s in footprint))
    direction = (0.45, -0.89)
    variants = [
        ("Flat_shadow", shadows.Shadow(footprint, blur=0.08 * size + 0.05, grow=0.04), behind),
        ("Long_shadow", shadows.Shadow(footprint, blur=0.06 * size + 0.04, strength=0.9,
                                       sweep=(direction[0] * 0.2 * height,
                                              direction[1] * 0.2 * height),
                                       blur_end=0.16 * size + 0.1), behind),
        ("Long_and_Smooth_shadow",
         shadows.Shadow(footprint, blur=0.08 * size + 0.05, strength=0.85,
                        sweep=(direction[0] * 0.4 * height, direction[1] * 0.4 * height),
                        blur_end=0.3 * size + 0.2, fade=1.2), behind),
        ("Standing_shadow", shadows.Shadow(standing, blur=0.03 * size + 0.04,
                                           sweep=(0.0, 0.45 * height),
                                           blur_end=0.35 * size + 0.2, fade=1.3), on_floor),
    ]
    return [_shadow_node(doc, name, shadow, place) for name, shadow, place in variants]


def _watch_band(device):
    """The strap of a watch, laid out as on a table: from inside the case it bends down to the
    surface within a centimetre, then lies flat, narrowing to a rounded tip. Both halves are
    the same shape, one mirrored."""
    hh, t = device["height"] / 2, device["thickness"]
    half_width = device["width"] / 2 * 0.7
    strap_t = 0.3
    root_z, flat_z = -0.1, -t / 2 + strap_t / 2
    length = 4.2
    tip = half_width * 0.9
    stations = []
    steps = 28
    for step in range(steps + 1):
        s = length * (step / steps) ** 0.85
        bend = min(1.0, s / 1.3)
        z = root_z + (flat_z - root_z) * bend * bend * (3 - 2 * bend)
        taper = half_width * (1 - 0.12 * s / length)
        if s > length - tip:
            u = (s - (length - tip)) / tip
            taper *= math.sqrt(max(0.0, 1 - u * u))
        stations.append((hh - 0.45 + s, z, max(taper, 0.02)))
    upper = strap(stations, strap_t)
    band = Mesh()
    band.extend(upper)
    band.extend(mirrored_y(upper))
    return band, shadows.RoundedRect(0, 0, half_width, hh - 0.45 + length, half_width * 0.9), \
        hh - 0.45 + length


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
    reflection = rounded_panel(hw - 0.072, hh - 0.072, r - 0.072, t / 2 + 0.0252)
    children.append(doc.node(GLASS_REFLECTION, doc.mesh(GLASS_REFLECTION, reflection,
                                                        materials["reflection"]),
                             opacity=GLASS_REFLECTION_OPACITY))
    footprint = [shadows.RoundedRect(0, 0, hw, hh, r)]
    standing = [shadows.RoundedRect(0, 0, hw, t / 2, t / 2 * 0.9)]
    floor = -hh
    buttons = Mesh()
    side = Transform(axis="y", angle=math.pi / 2)
    if device["kind"] == "watch":
        crown = rounded_slab(0.336, 0.336, 0.324, 0.36, bevel=0.072)
        buttons.extend(crown.transformed(side).transformed(Transform((hw + 0.144, 0.6, 0))))
        band_material = doc.material(BAND, device["colors"][0]["rgb"], roughness=0.8)
        band, band_footprint, reach = _watch_band(device)
        children.append(doc.node("Band", doc.mesh("Band", band, band_material)))
        footprint.append(band_footprint)
        standing = [shadows.RoundedRect(0, 0, band_footprint.hw, 0.15, 0.14)]
        floor = -reach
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
    variants = _lying_shadows(doc, footprint, 2 * hh, -t / 2, floor, standing)
    children.append(doc.node("Shadows", children=variants))
    root = doc.node(device["model"], children=children)
    return doc.encode([root])


# Keyboard rows, in key widths (units of the key pitch); the first row is the short
# function row. Every row spans fourteen units.
KEY_ROWS = [
    [1.0] * 14,
    [1.0] * 14,
    [1.5] + [1.0] * 11 + [1.5],
    [1.75] + [1.0] * 10 + [2.25],
    [2.25] + [1.0] * 10 + [1.75],
    [1.0, 1.0, 1.0, 1.25, 4.5, 1.25, 1.0, 1.0, 1.0, 1.0],
]


def _keyboard(width, depth, top):
    """Key caps on a laptop deck: rounded keys with a small bevel standing on the deck at y =
    `top`, laid out in KEY_ROWS across `width` (x) and `depth` (z), centred on the origin.
    The arrow cluster's middle column holds two half-height keys."""
    pitch = width / 14
    row_depths = [0.6] + [1.0] * 5
    scale = depth / sum(row_depths)
    gap = pitch * 0.16
    keys = Mesh()
    flat = Transform(axis="x", angle=-math.pi / 2)
    z = -depth / 2
    for row, depth_units in zip(KEY_ROWS, row_depths):
        row_depth = depth_units * scale
        x = -width / 2
        for index, units in enumerate(row):
            key_width = units * pitch
            arrows = row is KEY_ROWS[-1] and index == len(row) - 2
            halves = ((z + row_depth * 0.25, row_depth / 2), (z + row_depth * 0.75,
                                                              row_depth / 2)) if arrows \
                else ((z + row_depth / 2, row_depth),)
            for centre_z, cap_depth in halves:
                cap = rounded_slab((key_width - gap) / 2, (cap_depth - gap) / 2,
                                   pitch * 0.1, 0.12, bevel=0.04, segments=2, bevel_steps=1,
                                   caps=(False, True))
                keys.extend(cap.transformed(flat).transformed(
                    Transform((x + key_width / 2, top + 0.06, centre_z))))
            x += key_width
        z += row_depth
    return keys


def _laptop(device):
    doc = Document()
    materials = _common_materials(doc, device)
    keys = doc.material(KEYS, (0.05, 0.05, 0.06), roughness=0.7)
    trackpad = doc.material(TRACKPAD, device["colors"][0]["rgb"], metallic=0.3, roughness=0.55)
    w, d = device["width"], device["depth"]
    base_t, lid_t = 0.6, 0.264
    flat = Transform(axis="x", angle=-math.pi / 2)
    base = rounded_slab(w / 2, d / 2, 0.96, base_t, bevel=0.18).transformed(flat)
    base = base.transformed(Transform((0, -base_t / 2, 0)))
    # A dark well under the keys, then the caps standing in it.
    deck = Mesh()
    deck.extend(rounded_panel(w * 0.4, d * 0.2, 0.24, 0.0072).transformed(flat).transformed(
        Transform((0, 0, -d * 0.12))))
    deck.extend(_keyboard(w * 0.8 - 0.4, d * 0.4 - 0.4, 0.0072).transformed(
        Transform((0, 0, -d * 0.12))))
    pad = rounded_panel(w * 0.17, d * 0.14, 0.36, 0.0072).transformed(flat).transformed(
        Transform((0, 0, d * 0.3)))
    children = [doc.node("Base", doc.mesh("Base", base, materials["body"])),
                doc.node("Keyboard", doc.mesh("Keyboard", deck, keys)),
                doc.node("Trackpad", doc.mesh("Trackpad", pad, trackpad))]
    lid_h = d * 0.92
    stand = Transform(axis="x", angle=math.pi / 2)
    place = Transform((0, lid_t / 2, lid_h / 2))
    shell = rounded_slab(w / 2, lid_h / 2, 0.72, lid_t, bevel=0.096)
    sw, sh = device["screen"]
    screen = rounded_panel(sw / 2, sh / 2, 0.24, lid_t / 2 + 0.0096)
    reflection = rounded_panel(w / 2 - 0.12, lid_h / 2 - 0.12, 0.6, lid_t / 2 + 0.0252)
    lid_children = [
        doc.node("LidShell", doc.mesh("LidShell", shell.transformed(stand).transformed(place),
                                      materials["body"])),
        # The screen keeps its panel in its own XY plane (the node stands it up), as every
        # device's "Screen" node does: the label layout measures the screen in its own axes.
        doc.node("Screen", doc.mesh("Screen", screen, materials["screen"]),
                 translation=place.translation,
                 rotation=_quaternion_about((1, 0, 0), math.pi / 2)),
        doc.node(GLASS_REFLECTION, doc.mesh(GLASS_REFLECTION,
                                            reflection.transformed(stand).transformed(place),
                                            materials["reflection"]),
                 opacity=GLASS_REFLECTION_OPACITY),
    ]
    # The hinge sits on the flat of the deck, in front of the base's rounded back edge, and a
    # little into it: the lid's bottom meets the deck with no slit between them, which a low
    # camera would otherwise look through to the background (a bright line over a checkerboard).
    lid = doc.node("Lid", children=lid_children, translation=(0, -0.012, -d / 2 + 0.2),
                   rotation=_quaternion_about((-1, 0, 0), LID_ANGLE_DEFAULT))
    children.append(lid)
    # The laptop stands on its feet: every shadow lies on the floor under them, in x and
    # -z (the card's second axis runs to the back). Long shadows fall to the back right; the
    # standing variant adds the shadow the open lid casts behind the laptop.
    floor = -base_t - 0.072
    on_floor = lambda mesh: mesh.transformed(flat).transformed(
        Transform((0, floor + SHADOW_LIFT / 3, 0)))
    footprint = [shadows.RoundedRect(0, 0, w / 2, d / 2, 0.96)]
    lid_reach = lid_h * math.sin(LID_ANGLE_DEFAULT - math.pi / 2)
    lid_print = shadows.RoundedRect(0, d / 2 + lid_reach / 2, w / 2 - 0.3, lid_reach / 2 + 0.3,
                                    0.6)
    direction = (0.75, 0.66)
    variants = [
        ("Flat_shadow", shadows.Shadow(footprint, blur=0.45, grow=0.1)),
        ("Long_shadow", shadows.Shadow(footprint, blur=0.4, strength=0.9,
                                       sweep=(direction[0] * 0.22 * w, direction[1] * 0.22 * w),
                                       blur_end=1.4)),
        ("Long_and_Smooth_shadow",
         shadows.Shadow(footprint, blur=0.6, strength=0.85,
                        sweep=(direction[0] * 0.42 * w, direction[1] * 0.42 * w),
                        blur_end=4.5, fade=1.6)),
        ("Standing_shadow", shadows.Shadow(footprint + [lid_print], blur=0.4,
                                           sweep=(0.0, 0.35 * lid_h), blur_end=3.0, fade=1.3)),
    ]
    children.append(doc.node("Shadows", children=[
        _shadow_node(doc, name, shadow, on_floor) for name, shadow in variants]))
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
