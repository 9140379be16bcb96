"""Meshes of our generic devices: rounded slabs with bevels, flat rounded panels and boxes.

Every function returns a Mesh (positions, normals, uvs, triangle indices) in model units
(centimetres); the generator places meshes under named nodes. Outlines run counter-clockwise
seen from +Z.
"""

import math


class Mesh:
    def __init__(self):
        self.positions = []
        self.normals = []
        self.uvs = []
        self.indices = []

    def add_vertex(self, position, normal, uv=(0.0, 0.0)):
        self.positions.append(tuple(float(c) for c in position))
        self.normals.append(tuple(float(c) for c in normal))
        self.uvs.append(tuple(float(c) for c in uv))
        return len(self.positions) - 1

    def extend(self, other):
        base = len(self.positions)
        self.positions += other.positions
        self.normals += other.normals
        self.uvs += other.uvs
        self.indices += [base + i for i in other.indices]
        return self

    def transformed(self, transform):
        """A copy with every point and normal passed through `transform` (a Transform)."""
        result = Mesh()
        result.positions = [transform.point(p) for p in self.positions]
        result.normals = [transform.direction(n) for n in self.normals]
        result.uvs = list(self.uvs)
        result.indices = list(self.indices)
        return result


class Transform:
    """A rotation about one axis (x, y or z, in radians) followed by a translation."""

    def __init__(self, translation=(0, 0, 0), axis=None, angle=0.0):
        self.translation = translation
        self.axis = axis
        self.cos = math.cos(angle)
        self.sin = math.sin(angle)

    def direction(self, v):
        x, y, z = v
        c, s = self.cos, self.sin
        if self.axis == "x":
            return (x, y * c - z * s, y * s + z * c)
        if self.axis == "y":
            return (x * c + z * s, y, -x * s + z * c)
        if self.axis == "z":
            return (x * c - y * s, x * s + y * c, z)
        return (x, y, z)

    def point(self, p):
        x, y, z = self.direction(p)
        tx, ty, tz = self.translation
        return (x + tx, y + ty, z + tz)


def rounded_outline(half_width, half_height, radius, segments=8):
    radius = max(1e-3, min(radius, half_width, half_height))
    corners = [
        (half_width - radius, half_height - radius, 0.0),
        (-(half_width - radius), half_height - radius, 0.5 * math.pi),
        (-(half_width - radius), -(half_height - radius), math.pi),
        (half_width - radius, -(half_height - radius), 1.5 * math.pi),
    ]
    points = []
    for cx, cy, start in corners:
        for step in range(segments + 1):
            angle = start + 0.5 * math.pi * step / segments
            points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return points


def _face_normal(a, b, c):
    ux, uy, uz = b[0] - a[0], b[1] - a[1], b[2] - a[2]
    vx, vy, vz = c[0] - a[0], c[1] - a[1], c[2] - a[2]
    return (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)


def _normalized(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    if length == 0:
        return (0.0, 0.0, 1.0)
    return (v[0] / length, v[1] / length, v[2] / length)


def rounded_slab(half_width, half_height, radius, thickness, bevel, segments=8,
                 bevel_steps=3, caps=(True, True)):
    """A rounded rectangle extruded along Z and centred on z = 0, with rounded bevels.

    The side wall is smooth-shaded across the bevel rings; each cap is a flat fan."""
    bevel = min(bevel, thickness / 2 - 1e-4, radius * 0.9)
    half = thickness / 2
    profile = []
    for step in range(bevel_steps + 1):
        angle = 0.5 * math.pi * step / bevel_steps
        profile.append((bevel * (1 - math.sin(angle)), -half + bevel * (1 - math.cos(angle))))
    for step in range(bevel_steps + 1):
        angle = 0.5 * math.pi * step / bevel_steps
        profile.append((bevel * (1 - math.cos(angle)), half - bevel + bevel * math.sin(angle)))
    rings = [rounded_outline(half_width - inset, half_height - inset, radius - inset, segments)
             for inset, _ in profile]
    count = len(rings[0])
    mesh = Mesh()
    ring_start = []
    for ring, (_, z) in zip(rings, profile):
        ring_start.append(len(mesh.positions))
        for x, y in ring:
            mesh.add_vertex((x, y, z), (0, 0, 0),
                            (0.5 + x / (2 * half_width), 0.5 - y / (2 * half_height)))
    accumulated = [[0.0, 0.0, 0.0] for _ in mesh.positions]
    for k in range(len(rings) - 1):
        for i in range(count):
            j = (i + 1) % count
            v0, v1 = ring_start[k] + i, ring_start[k] + j
            v2, v3 = ring_start[k + 1] + j, ring_start[k + 1] + i
            for tri in ((v0, v1, v2), (v0, v2, v3)):
                n = _face_normal(*(mesh.positions[t] for t in tri))
                if n == (0.0, 0.0, 0.0):
                    continue
                mesh.indices += tri
                for t in tri:
                    for axis in range(3):
                        accumulated[t][axis] += n[axis]
    mesh.normals = [_normalized(n) for n in accumulated]
    if caps[1]:
        mesh.extend(flat_panel(rings[-1], profile[-1][1], half_width, half_height, facing=1))
    if caps[0]:
        mesh.extend(flat_panel(rings[0], profile[0][1], half_width, half_height, facing=-1))
    return mesh


def flat_panel(outline, z, half_width, half_height, facing=1):
    """A flat polygon (triangle fan) at height z facing +Z (facing 1) or -Z (facing -1), with
    UVs spanning the given half sizes (v grows downwards, as glTF samples images)."""
    mesh = Mesh()
    normal = (0.0, 0.0, float(facing))

    def uv(x, y):
        return (0.5 + x / (2 * half_width), 0.5 - y / (2 * half_height))

    center = mesh.add_vertex((0, 0, z), normal, uv(0, 0))
    first = len(mesh.positions)
    for x, y in outline:
        mesh.add_vertex((x, y, z), normal, uv(x, y))
    count = len(outline)
    for i in range(count):
        a, b = first + i, first + (i + 1) % count
        mesh.indices += (center, a, b) if facing > 0 else (center, b, a)
    return mesh


def rounded_panel(half_width, half_height, radius, z, segments=8, facing=1):
    return flat_panel(rounded_outline(half_width, half_height, radius, segments), z,
                      half_width, half_height, facing)


def disc(radius, z, segments=24, facing=1):
    outline = [(radius * math.cos(2 * math.pi * i / segments),
                radius * math.sin(2 * math.pi * i / segments)) for i in range(segments)]
    return flat_panel(outline, z, radius, radius, facing)


def quad(x0, x1, y0, y1, z, facing=1):
    """A flat rectangle at height z facing +Z (facing 1) or -Z, u along x and v down from y1."""
    mesh = Mesh()
    normal = (0.0, 0.0, float(facing))
    for x, y in ((x0, y0), (x1, y0), (x1, y1), (x0, y1)):
        mesh.add_vertex((x, y, z), normal, ((x - x0) / (x1 - x0), (y1 - y) / (y1 - y0)))
    mesh.indices += (0, 1, 2, 0, 2, 3) if facing > 0 else (0, 2, 1, 0, 3, 2)
    return mesh


def mirrored_y(mesh):
    """The mesh mirrored across y = 0, with its triangles turned so they still face outwards."""
    result = Mesh()
    result.positions = [(x, -y, z) for x, y, z in mesh.positions]
    result.normals = [(x, -y, z) for x, y, z in mesh.normals]
    result.uvs = list(mesh.uvs)
    for i in range(0, len(mesh.indices), 3):
        a, b, c = mesh.indices[i:i + 3]
        result.indices += (a, c, b)
    return result


def strap(stations, thickness, segments=3):
    """A strap swept along a path in the YZ plane: `stations` lists (y, z, half width) from its
    root to its tip; the cross-section is a rounded rectangle `thickness` deep, lying across x.
    Both ends are closed; the tip's last station may be narrow to round it off."""
    mesh = Mesh()
    ring_start = []
    count = 0
    length = 0.0
    for index, (y, z, half_width) in enumerate(stations):
        if index + 1 < len(stations):
            ty, tz = stations[index + 1][0] - y, stations[index + 1][1] - z
        else:
            ty, tz = y - stations[index - 1][0], z - stations[index - 1][1]
        if index > 0:
            length += math.hypot(y - stations[index - 1][0], z - stations[index - 1][1])
        norm = math.hypot(ty, tz)
        ny, nz = -tz / norm, ty / norm  # across the strap, towards its face
        outline = rounded_outline(max(half_width, thickness / 2), thickness / 2,
                                  thickness / 2 * 0.95, segments)
        ring_start.append(len(mesh.positions))
        for ox, oy in outline:
            mesh.add_vertex((ox, y + ny * oy, z + nz * oy), (0, 0, 0), (0.5 + ox / 4, length / 8))
        count = len(outline)
    accumulated = [[0.0, 0.0, 0.0] for _ in mesh.positions]
    for k in range(len(stations) - 1):
        for i in range(count):
            j = (i + 1) % count
            v0, v1 = ring_start[k] + i, ring_start[k] + j
            v2, v3 = ring_start[k + 1] + j, ring_start[k + 1] + i
            for tri in ((v0, v2, v1), (v0, v3, v2)):
                n = _face_normal(*(mesh.positions[t] for t in tri))
                if n == (0.0, 0.0, 0.0):
                    continue
                mesh.indices += tri
                for t in tri:
                    for axis in range(3):
                        accumulated[t][axis] += n[axis]
    mesh.normals = [_normalized(n) for n in accumulated]
    for ring, facing in ((0, -1), (len(stations) - 1, 1)):
        start = ring_start[ring]
        centre = [sum(mesh.positions[start + i][a] for i in range(count)) / count
                  for a in range(3)]
        y, z = stations[ring][0], stations[ring][1]
        other = stations[ring - facing] if 0 <= ring - facing < len(stations) else stations[ring]
        direction = _normalized((0.0, (y - other[0]), (z - other[1])))
        first = len(mesh.positions)
        mesh.add_vertex(centre, direction)
        for i in range(count):
            mesh.add_vertex(mesh.positions[start + i], direction)
        for i in range(count):
            a, b = first + 1 + i, first + 1 + (i + 1) % count
            mesh.indices += (first, b, a) if facing > 0 else (first, a, b)
    return mesh
