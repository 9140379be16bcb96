"""A minimal, deterministic writer of glTF 2.0 binaries (.glb) for our device models."""

import json
import struct

FLOAT = 5126
UNSIGNED_SHORT = 5123
UNSIGNED_INT = 5125
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963


class Document:
    def __init__(self):
        self.binary = bytearray()
        self.gltf = {
            "asset": {"version": "2.0", "generator": "Mirel devicegen"},
            "scene": 0,
            "scenes": [{"name": "Device", "nodes": []}],
            "nodes": [],
            "meshes": [],
            "materials": [],
            "accessors": [],
            "bufferViews": [],
            "buffers": [],
        }
        self._material_index = {}

    def material(self, name, color, metallic=0.0, roughness=0.5, alpha=None, emissive=None,
                 double_sided=False, unlit=False, transmission=None, texture=None):
        """A metallic-roughness material; `texture` (from `image_texture`) multiplies the base
        colour, `unlit` draws the base colour as it stands (KHR_materials_unlit) and
        `transmission` makes a thin clear surface that keeps its reflection
        (KHR_materials_transmission)."""
        if name in self._material_index:
            return self._material_index[name]
        pbr = {"baseColorFactor": [round(c, 6) for c in color] + [1.0 if alpha is None
                                                                   else alpha],
               "metallicFactor": metallic, "roughnessFactor": roughness}
        if texture is not None:
            pbr["baseColorTexture"] = {"index": texture}
        material = {"name": name, "pbrMetallicRoughness": pbr}
        if alpha is not None or texture is not None or transmission is not None:
            material["alphaMode"] = "BLEND"
        if emissive is not None:
            material["emissiveFactor"] = [round(c, 6) for c in emissive]
        if double_sided:
            material["doubleSided"] = True
        extensions = {}
        if unlit:
            extensions["KHR_materials_unlit"] = {}
        if transmission is not None:
            extensions["KHR_materials_transmission"] = {"transmissionFactor": transmission}
        if extensions:
            material["extensions"] = extensions
            used = self.gltf.setdefault("extensionsUsed", [])
            used += [e for e in sorted(extensions) if e not in used]
            used.sort()
        self.gltf["materials"].append(material)
        self._material_index[name] = len(self.gltf["materials"]) - 1
        return self._material_index[name]

    def image_texture(self, name, png):
        """An embedded PNG image as a texture sampled with clamped edges and mipmaps."""
        view = self._view(png, None)
        self.gltf.setdefault("images", []).append({"name": name, "bufferView": view,
                                                    "mimeType": "image/png"})
        samplers = self.gltf.setdefault("samplers", [])
        if not samplers:
            samplers.append({"magFilter": 9729, "minFilter": 9987, "wrapS": 33071,
                             "wrapT": 33071})
        self.gltf.setdefault("textures", []).append(
            {"sampler": 0, "source": len(self.gltf["images"]) - 1})
        return len(self.gltf["textures"]) - 1

    def _view(self, data, target):
        while len(self.binary) % 4:
            self.binary.append(0)
        offset = len(self.binary)
        self.binary += data
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(data)}
        if target is not None:
            view["target"] = target
        self.gltf["bufferViews"].append(view)
        return len(self.gltf["bufferViews"]) - 1

    def _accessor(self, values, kind, width):
        flat = [round(c, 6) for v in values for c in v]
        view = self._view(struct.pack("<%df" % len(flat), *flat), ARRAY_BUFFER)
        accessor = {"bufferView": view, "componentType": FLOAT, "count": len(values),
                    "type": kind}
        if kind == "VEC3" and width == 3:
            columns = list(zip(*[[round(c, 6) for c in v] for v in values]))
            accessor["min"] = [min(c) for c in columns]
            accessor["max"] = [max(c) for c in columns]
        self.gltf["accessors"].append(accessor)
        return len(self.gltf["accessors"]) - 1

    def mesh(self, name, mesh, material):
        if len(mesh.positions) < 65536:
            data = struct.pack("<%dH" % len(mesh.indices), *mesh.indices)
            component = UNSIGNED_SHORT
        else:
            data = struct.pack("<%dI" % len(mesh.indices), *mesh.indices)
            component = UNSIGNED_INT
        positions = self._accessor(mesh.positions, "VEC3", 3)
        normals = self._accessor(mesh.normals, "VEC3", 0)
        uvs = self._accessor(mesh.uvs, "VEC2", 2)
        view = self._view(data, ELEMENT_ARRAY_BUFFER)
        self.gltf["accessors"].append({"bufferView": view, "componentType": component,
                                       "count": len(mesh.indices), "type": "SCALAR"})
        indices = len(self.gltf["accessors"]) - 1
        self.gltf["meshes"].append({"name": name, "primitives": [{
            "attributes": {"POSITION": positions, "NORMAL": normals, "TEXCOORD_0": uvs},
            "indices": indices, "material": material}]})
        return len(self.gltf["meshes"]) - 1

    def node(self, name, mesh=None, children=None, translation=None, rotation=None,
             opacity=None):
        """A node; `opacity` (below 1) travels in its extras, which our loader reads."""
        node = {"name": name}
        if opacity is not None:
            node["extras"] = {"opacity": opacity}
        if mesh is not None:
            node["mesh"] = mesh
        if children:
            node["children"] = children
        if translation is not None and any(abs(c) > 0 for c in translation):
            node["translation"] = [round(c, 6) for c in translation]
        if rotation is not None:
            node["rotation"] = [round(c, 9) for c in rotation]
        self.gltf["nodes"].append(node)
        return len(self.gltf["nodes"]) - 1

    def encode(self, roots):
        self.gltf["scenes"][0]["nodes"] = roots
        while len(self.binary) % 4:
            self.binary.append(0)
        self.gltf["buffers"] = [{"byteLength": len(self.binary)}]
        text = json.dumps(self.gltf, separators=(",", ":"), sort_keys=True).encode("utf-8")
        while len(text) % 4:
            text += b" "
        total = 12 + 8 + len(text) + 8 + len(self.binary)
        return (struct.pack("<III", 0x46546C67, 2, total)
                + struct.pack("<II", len(text), 0x4E4F534A) + text
                + struct.pack("<II", len(self.binary), 0x004E4942) + bytes(self.binary))
