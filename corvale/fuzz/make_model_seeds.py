#!/usr/bin/env python3
"""Writes the seed corpora of the model fuzz programs (corvale/fuzz/corpus/gltf and
corpus/obj): small models of the kinds the readers know, made here."""
import base64
import json
import os
import struct

from seedwriters import png

HERE = os.path.dirname(os.path.abspath(__file__))


def write(kind, name, text):
    folder = os.path.join(HERE, "corpus", kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", newline="") as f:
        f.write(text)


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


def gltf_square(uri=None):
    blob = floats(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)        # positions, 0..47
    blob += floats(*([0, 0, 1] * 4))                         # normals, 48..95
    blob += struct.pack("<6H", 0, 1, 2, 0, 2, 3) + b"\0\0"   # indices, 96..107
    blob += floats(0, 1, 2)                                  # times, 108..119
    blob += floats(0, 0, 0, 1, 0, 0, 2, 0, 0)                # moves, 120..155
    blob += floats(*([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] * 2))  # matrices, 156..283
    data = uri or "data:application/octet-stream;base64," + base64.b64encode(blob).decode()
    views = [(0, 48), (48, 48), (96, 12), (108, 12), (120, 36), (156, 128)]
    doc = {
        "asset": {"version": "2.0"},
        "buffers": [{"uri": data, "byteLength": len(blob)}],
        "bufferViews": [{"buffer": 0, "byteOffset": o, "byteLength": n} for o, n in views],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
            {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"},
            {"bufferView": 3, "count": 3, "type": "SCALAR"},
            {"bufferView": 4, "count": 3, "type": "VEC3"},
            {"bufferView": 5, "count": 2, "type": "MAT4"},
        ],
        "materials": [{"name": "m", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 0.5]},
                       "doubleSided": True, "alphaMode": "BLEND", "emissiveFactor": [1, 1, 0]}],
        "meshes": [{"name": "square", "primitives": [
            {"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
        "nodes": [{"name": "a", "children": [1], "mesh": 0, "translation": [1, 2, 3]},
                  {"name": "b", "rotation": [0, 0, 0, 1], "scale": [2, 2, 2], "skin": 0},
                  {"name": "c", "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1], "mesh": 0}],
        "skins": [{"name": "s", "joints": [0, 1], "inverseBindMatrices": 5}],
        "animations": [{"name": "move", "samplers": [{"input": 3, "output": 4, "interpolation": "LINEAR"}],
                        "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}],
        "scenes": [{"name": "main", "nodes": [0, 2]}],
    }
    return json.dumps(doc, indent=1)


class Blob:
    """One buffer's bytes and the views over them, each block starting on 4 bytes."""

    def __init__(self):
        self.bytes = b""
        self.views = []

    def view(self, data):
        self.bytes += b"\0" * (-len(self.bytes) % 4)
        self.views.append({"buffer": 0, "byteOffset": len(self.bytes), "byteLength": len(data)})
        self.bytes += data
        return len(self.views) - 1

    def uri(self):
        return "data:application/octet-stream;base64," + base64.b64encode(self.bytes).decode()


def gltf_animated():
    """A skinned square with images (a data URI and a buffer view) and animations
    of every interpolation, with rotation, translation and scale channels, one of
    them with channels that end at different times."""
    data = Blob()
    view = data.view

    turn = [0, 0, 0, 1, 0, 0.7071, 0, 0.7071, 0, 1, 0, 0]      # three rotations
    accessors = [
        (view(floats(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)), 5126, 4, "VEC3"),
        (view(floats(*([0, 0, 1] * 4))), 5126, 4, "VEC3"),
        (view(floats(0, 0, 1, 0, 1, 1, 0, 1)), 5126, 4, "VEC2"),
        (view(struct.pack("<6H", 0, 1, 2, 0, 2, 3)), 5123, 6, "SCALAR"),
        (view(floats(0, 0.5, 1)), 5126, 3, "SCALAR"),                        # 4: times
        (view(floats(*turn)), 5126, 3, "VEC4"),                              # 5: rotations
        (view(floats(*sum(([0.1] * 4 + turn[4 * k:4 * k + 4] + [0.2] * 4 for k in range(3)), []))),
         5126, 9, "VEC4"),                                                   # 6: cubic rotations
        (view(floats(0, 0, 0, 1, 2, 3, 2, 0, 0)), 5126, 3, "VEC3"),           # 7: moves
        (view(floats(*sum(([0, 0, 0] + [k, k, k] + [0, 0, 0] for k in (1, 2, 1)), []))),
         5126, 9, "VEC3"),                                                   # 8: cubic scales
        (view(floats(*([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] * 2))), 5126, 2, "MAT4"),
        (view(floats(0, 2)), 5126, 2, "SCALAR"),                             # 10: times to 2 s
    ]
    image_view = view(png(2, 2, 3))
    sampler = lambda i, o, how: {"input": i, "output": o, "interpolation": how}
    channel = lambda s, node, path: {"sampler": s, "target": {"node": node, "path": path}}
    doc = {
        "asset": {"version": "2.0"},
        "buffers": [{"uri": data.uri(), "byteLength": len(data.bytes)}],
        "bufferViews": data.views,
        "accessors": [{"bufferView": v, "componentType": t, "count": n, "type": kind}
                      for v, t, n, kind in accessors],
        "images": [{"uri": "data:image/png;base64," + base64.b64encode(png(4, 4, 4)).decode()},
                   {"bufferView": image_view, "mimeType": "image/png"}],
        "textures": [{"source": 0}, {"source": 1}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                "metallicRoughnessTexture": {"index": 1}},
                       "normalTexture": {"index": 1}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
                                    "indices": 3, "material": 0}]}],
        "nodes": [{"name": "root", "children": [1], "mesh": 0, "skin": 0},
                  {"name": "tip", "translation": [0, 1, 0]}],
        "skins": [{"joints": [0, 1], "inverseBindMatrices": 9}],
        "animations": [
            {"name": "step", "samplers": [sampler(4, 5, "STEP")], "channels": [channel(0, 1, "rotation")]},
            {"name": "linear", "samplers": [sampler(4, 5, "LINEAR"), sampler(4, 7, "LINEAR")],
             "channels": [channel(0, 0, "rotation"), channel(1, 1, "translation")]},
            {"name": "cubic", "samplers": [sampler(4, 6, "CUBICSPLINE"), sampler(4, 8, "CUBICSPLINE")],
             "channels": [channel(0, 1, "rotation"), channel(1, 0, "scale"), channel(1, 1, "weights")]},
            {"name": "apart", "samplers": [sampler(4, 5, "LINEAR"), sampler(10, 7, "LINEAR")],
             "channels": [channel(0, 1, "rotation"), channel(1, 1, "translation")]},
        ],
        "scenes": [{"nodes": [0]}],
    }
    return json.dumps(doc, indent=1)


def gltf_sparse():
    """A skinned, animated square whose accessors have sparse blocks: positions
    and indices over their views, key times, outputs (floats and normalized
    shorts) and inverse bind matrices without views, read from zeros."""
    data = Blob()
    view = data.view

    def sparse(count, indices, index_type, values):
        return {"count": count, "indices": {"bufferView": indices, "componentType": index_type},
                "values": {"bufferView": values}}

    one = view(struct.pack("<B", 1))
    accessors = [
        {"bufferView": view(floats(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0)), "count": 4, "type": "VEC3",
         "sparse": sparse(2, view(struct.pack("<2H", 1, 3)), 5123, view(floats(1, 0, 0, 0, 1, 0)))},
        {"bufferView": view(struct.pack("<6H", 0, 1, 2, 0, 2, 2)), "componentType": 5123, "count": 6,
         "type": "SCALAR", "sparse": sparse(1, view(struct.pack("<I", 5)), 5125, view(struct.pack("<H", 3)))},
        {"count": 2, "type": "SCALAR", "sparse": sparse(1, one, 5121, view(floats(1)))},
        {"count": 2, "type": "VEC3", "sparse": sparse(1, one, 5121, view(floats(2, 0, 0)))},
        {"bufferView": view(struct.pack("<8h", 0, 0, 0, 32767, 0, 0, 23170, 23170)), "componentType": 5122,
         "normalized": True, "count": 2, "type": "VEC4"},
        {"count": 2, "type": "MAT4", "sparse": sparse(2, view(struct.pack("<2B", 0, 1)), 5121,
                                                       view(floats(*([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] * 2))))},
    ]
    sampler = lambda i, o: {"input": i, "output": o}
    channel = lambda s, node, path: {"sampler": s, "target": {"node": node, "path": path}}
    return json.dumps({
        "asset": {"version": "2.0"},
        "buffers": [{"uri": data.uri(), "byteLength": len(data.bytes)}],
        "bufferViews": data.views,
        "accessors": accessors,
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "nodes": [{"name": "root", "children": [1], "mesh": 0, "skin": 0}, {"name": "tip"}],
        "skins": [{"joints": [0, 1], "inverseBindMatrices": 5}],
        "animations": [{"name": "move", "samplers": [sampler(2, 3), sampler(2, 4)],
                        "channels": [channel(0, 0, "translation"), channel(1, 1, "rotation")]}],
        "scenes": [{"nodes": [0]}],
    }, indent=1)


def gltf_key_times():
    """A skinned triangle played by animations whose key times glTF does not
    allow: not finite (NaN, inf, inf, as assimp writes them), negative (keys at
    negative frames, as Blender writes them), falling and equal, and one that
    starts late; its joint weights sum to 0.8 (floats) and to 0.8 and 0
    (normalized bytes)."""
    data = Blob()
    view = data.view
    nan, inf = float("nan"), float("inf")
    accessors = [
        {"bufferView": view(floats(0, 0, 0, 1, 0, 0, 0, 1, 0)), "count": 3, "type": "VEC3"},
        {"bufferView": view(struct.pack("<12B", 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0)), "componentType": 5121,
         "count": 3, "type": "VEC4"},
        {"bufferView": view(floats(0.4, 0.4, 0, 0, 1, 0, 0, 0, 0.2, 0.6, 0, 0)), "count": 3, "type": "VEC4"},
        {"bufferView": view(struct.pack("<12B", 51, 153, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0)), "componentType": 5121,
         "normalized": True, "count": 3, "type": "VEC4"},
        {"bufferView": view(floats(nan, inf, inf)), "count": 3, "type": "SCALAR"},         # 4
        {"bufferView": view(floats(-0.5, 0.5, 1.5)), "count": 3, "type": "SCALAR"},        # 5
        {"bufferView": view(floats(0, 1, 1, 0.5)), "count": 4, "type": "SCALAR"},          # 6
        {"bufferView": view(floats(0.5, 1.5, -1)), "count": 3, "type": "SCALAR"},          # 7
        {"bufferView": view(floats(0, 0, 0, 1, 2, 3, 2, 0, 0, 0, 0, 0)), "count": 4, "type": "VEC3"},  # 8
        {"bufferView": view(floats(*([0, 0, 0, 1] * 4))), "count": 4, "type": "VEC4"},   # 9
    ]
    sampler = lambda i, o: {"input": i, "output": o}
    channel = lambda s, node, path: {"sampler": s, "target": {"node": node, "path": path}}
    animation = lambda name, times: {"name": name, "samplers": [sampler(times, 8), sampler(times, 9)],
                                     "channels": [channel(0, 1, "translation"), channel(1, 0, "rotation"),
                                                  channel(0, 1, "scale")]}
    return json.dumps({
        "asset": {"version": "2.0"},
        "buffers": [{"uri": data.uri(), "byteLength": len(data.bytes)}],
        "bufferViews": data.views,
        "accessors": accessors,
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 2}},
                                   {"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 3}}]}],
        "nodes": [{"name": "root", "children": [1]}, {"name": "tip", "translation": [0, 1, 0]},
                  {"name": "mesh", "mesh": 0, "skin": 0}],
        "skins": [{"joints": [0, 1]}],
        "animations": [animation("not finite", 4), animation("negative frames", 5), animation("falling", 6),
                       animation("late, then negative", 7)],
        "scenes": [{"nodes": [0, 2]}],
    }, indent=1)


def gltf_viewless():
    """Accessors without views: zeros for a triangle, a count past the memory
    limit, and sparse blocks that are refused (repeated indices, an index past
    the count)."""
    blob = struct.pack("<2H", 1, 1) + floats(*([1] * 6))
    return json.dumps({
        "buffers": [{"uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
        "bufferViews": [{"byteLength": 4}, {"byteOffset": 4, "byteLength": 24}],
        "accessors": [
            {"count": 3, "type": "VEC3"},
            {"count": 4000000000, "type": "MAT4"},
            {"count": 3, "type": "VEC3", "sparse": {"count": 2, "indices": {"bufferView": 0, "componentType": 5123},
                                                   "values": {"bufferView": 1}}},
            {"count": 1, "type": "VEC3", "sparse": {"count": 1, "indices": {"bufferView": 0, "componentType": 5123},
                                                   "values": {"bufferView": 1}}},
        ],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}, {"attributes": {"POSITION": 2}}]}],
        "nodes": [{"mesh": 0}],
    })


def gltf_repeated_image(count):
    """One PNG of 1024 x 1024 RGBA (4 MiB of pixels in a few KiB) in a buffer
    view that `count` images name: it is to be decoded once, not `count` times."""
    image = png(1024, 1024, 4)
    return json.dumps({
        "buffers": [{"uri": "data:application/octet-stream;base64," + base64.b64encode(image).decode()}],
        "bufferViews": [{"buffer": 0, "byteLength": len(image)}],
        "images": [{"bufferView": 0, "mimeType": "image/png"}] * count,
        "textures": [{"source": 0}, {"source": count - 1}],
    })


def gltf_deep_images():
    """Distinct 16-bit PNGs, which no texture takes: each is refused and keeps nothing."""
    blob, views = b"", []
    for k in range(8):
        image = png(64 + k, 64, 4, 16)
        blob += b"\0" * (-len(blob) % 4)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(image)})
        blob += image
    return json.dumps({
        "buffers": [{"uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
        "bufferViews": views,
        "images": [{"bufferView": k, "mimeType": "image/png"} for k in range(len(views))],
    })


def gltf_node_chain(count):
    """Nodes that each hold the next as their only child: deeper than the limit,
    to be cut while the links stay linear in the count."""
    return json.dumps({"nodes": [{"children": [k + 1]} for k in range(count - 1)] + [{}]},
                      separators=(",", ":"))


def gltf_escaped():
    """Names and a buffer file name written with JSON escapes (quotes, letters
    beyond ASCII, a surrogate pair), and a primitive without indices beside an
    indexed one."""
    doc = json.loads(gltf_square("data.bin"))
    doc["nodes"][0]["name"] = "W\u00fcrfel \"quoted\" \U0001F600"
    doc["materials"][0]["name"] = "back\\slash/\n"
    doc["meshes"][0]["primitives"].append({"attributes": {"POSITION": 0, "NORMAL": 1}})
    # json.dumps writes every such letter as an escape; the buffer's name too.
    return json.dumps(doc, indent=1).replace('"data.bin"', '".\\/d\\u0061ta.bin"')


def gltf_modes():
    """The square in every primitive mode, indexed and not, and in one mode no
    file may use; with the members the file-level lines and the per-file
    warnings read, extensions declared and carried or not among them."""
    doc = json.loads(gltf_square())
    primitives = []
    for mode in range(8):
        primitives.append({"attributes": {"POSITION": 0, "NORMAL": 1}, "mode": mode})
        primitives.append({"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 1, "JOINTS_1": 1},
                           "indices": 2, "mode": mode, "targets": [{"POSITION": 0}], "material": 0})
    doc["meshes"][0]["primitives"] = primitives
    doc["asset"]["minVersion"] = "2.1"
    doc["extensionsUsed"] = ["KHR_texture_transform", "EXT_texture_webp", "KHR_materials_volume", "FB_ngon_encoding"]
    doc["materials"][0]["extensions"] = {"KHR_materials_volume": {}}
    doc["materials"][0]["extras"] = {"extensions": {"KHR_texture_transform": {}}}
    doc["extensionsRequired"] = ["KHR_mesh_quantization", "EXT_texture_webp"]
    doc["cameras"] = [{"type": "perspective", "perspective": {"yfov": 1, "znear": 0.1}}]
    doc["nodes"][2]["camera"] = 0
    doc["materials"][0]["occlusionTexture"] = {"index": 0, "texCoord": 1}
    doc["materials"][0]["alphaCutoff"] = 0.5
    doc["samplers"] = [{"magFilter": 9728, "wrapS": 33071}]
    doc["scene"] = 0
    doc["animations"][0]["samplers"][0]["interpolation"] = "STEP"
    return json.dumps(doc, indent=1)


def gltf_nulls():
    """The animated model with null in every position: each element of every
    list once more for each value inside it (a member, an array element or a
    nested one) with that value null, each list with a null element after
    them, and extras that are null and hold nulls. The originals keep their
    indices, so the copies name the same elements."""
    doc = json.loads(gltf_animated())

    def places(value, path=()):
        if isinstance(value, dict):
            items = value.items()
        elif isinstance(value, list):
            items = enumerate(value)
        else:
            return
        for key, child in items:
            yield path + (key,)
            yield from places(child, path + (key,))

    def nulled(value, path):
        copy = json.loads(json.dumps(value))
        at = copy
        for key in path[:-1]:
            at = at[key]
        at[path[-1]] = None
        return copy

    for name, elements in list(doc.items()):
        if not isinstance(elements, list):
            continue
        copies = [nulled(element, path) for element in elements for path in places(element)]
        doc[name] = elements + copies + [None]
    doc["nodes"][0]["extras"] = None
    doc["nodes"][1]["extras"] = {"target": None, "list": [1, None, 3], "deep": {"a": [None, {"b": None}]}}
    doc["asset"]["extras"] = None
    return json.dumps(doc, indent=1)


def main():
    write("gltf", "square", gltf_square())
    write("gltf", "animated", gltf_animated())
    write("gltf", "buffer-file", gltf_square("data.bin"))
    write("gltf", "refused-file", gltf_square("../../etc/passwd"))
    write("gltf", "repeated-image-100", gltf_repeated_image(100))
    write("gltf", "repeated-image-150", gltf_repeated_image(150))
    write("gltf", "deep-images", gltf_deep_images())
    write("gltf", "node-chain", gltf_node_chain(600))
    # The fuzz program's one buffer file, named by 200 buffers: read once.
    write("gltf", "repeated-buffer", json.dumps({
        "buffers": [{"uri": "data.bin"}] * 200,
        "bufferViews": [{"buffer": 199, "byteLength": 64}],
    }))
    # The same file spelt 200 ways ("./data.bin", ".//data.bin", ...): read once,
    # and so is an image file spelt 20 ways; sources that fail, each repeated:
    # every buffer that names one logs its error.
    spellings = ["".join(("./", ".//", ".\\")[k // 3 ** d % 3] for d in range(5)) for k in range(200)]
    invalid = "data:application/octet-stream;base64,!!!!"
    write("gltf", "spelt-buffer", json.dumps({
        "buffers": [{"uri": s + "data.bin"} for s in spellings] + [{"uri": "nope.bin"}] * 3 + [{"uri": invalid}] * 3,
        "bufferViews": [{"buffer": 199, "byteLength": 64}],
        "images": [{"uri": s + "wall.png"} for s in spellings[:20]],
    }))
    write("gltf", "escaped", gltf_escaped())
    write("gltf", "sparse", gltf_sparse())
    write("gltf", "viewless", gltf_viewless())
    write("gltf", "key-times", gltf_key_times())
    write("gltf", "modes", gltf_modes())
    write("gltf", "nulls", gltf_nulls())
    # Every top-level member null, and the whole document.
    write("gltf", "null-members", json.dumps(dict.fromkeys(json.loads(gltf_animated()), None)))
    write("gltf", "null-document", "null")
    write("gltf", "hostile", json.dumps({
        "buffers": [{"uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAA=="}],
        "bufferViews": [{"byteOffset": 1, "byteLength": 4294967295}, {"byteLength": 16, "byteStride": 8}],
        "accessors": [{"bufferView": 1, "count": 4294967295, "type": "VEC2"},
                      {"bufferView": 1, "count": 2, "type": "VEC2", "byteOffset": 4}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 1}, "indices": 0}]}],
        "nodes": [{"children": [1]}, {"children": [0, 5]}, {"children": [2], "skin": 9}],
    }))
    write("obj", "square", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")
    write("obj", "groups", "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nusemtl x\nf 1 2 3\ng\nf -3//1 -2//1 -1//1\n"
                           "vn 0 0 1\n")
    # The most negative 64-bit index, with no vertex before it.
    write("obj", "most-negative-index", "f -9223372036854775808 1 1")
    # Thousands of groups of one name over one position: the table ends with one
    # group, and so does what the reader holds.
    write("obj", "many-group-lines", "v 0 0 0\n" + "g\n" * 3000)
    # Polygons of five to eight corners in each corner form, between a triangle
    # and a quad: each is skipped whole.
    write("obj", "polygons", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nvt 0 0\nvn 0 0 1\nf 1 2 3\n"
                             "f 1 2 3 4 5\nf 1/1 2/1 3/1 4/1 5/1 1/1\nf 1//1 2//1 3//1 4//1 5//1 1//1 2//1\n"
                             "f 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1 1/1/1 2/1/1 3/1/1\nf 1 2 3 4\n")
    write("obj", "malformed", "v 1 x 3\r\nvt 0.5\r\nf 1/1 2/2\r\nf 0 1 2\r\nf 1 2 3 4 5\r\nvn\t0\t0\t1\r\n")


if __name__ == "__main__":
    main()
