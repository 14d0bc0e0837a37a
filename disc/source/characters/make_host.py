#!/usr/bin/env python3
"""Writes the host character's sources beside this script (or under the folder
given as the first argument): the model description host.txt, one animation
description per clip under anims/ and the flat colour images under
textures/. make_host.sh turns them into the disc's files with the asset tool.

The host is built from boxes, each bound rigidly to one transform. It faces
-z (towards a camera in front of it); its left is +x. Units are metres; the
root stands on the floor.

The face: the mouth is a box of mouth colour just in front of the face,
covered by two skin-coloured lips that meet over it. The upper lip hangs
from the head, the lower lip from the jaw. A viseme opens the mouth by
moving the jaw down and the upper lip up by its openness (0 closed, 1 the
widest, "AA"), which uncovers the mouth box between them. Each eyelid rests
inside the head behind its eye and comes forward over the eye white only
while "blink" plays.

Pure Python, so the same files come out everywhere; run it again to rewrite
them."""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import write_png  # noqa: E402

# Transforms, parents first: name, parent index, offset from the parent.
# The left eye's transform is turned half a turn about x (its local y and z
# point down and back): the host mirrors the yaw it gives that eye, so that
# both eyes turn the same way.
BONES = [
    ("J_Root_1", -1, (0.0, 0.0, 0.0)),
    ("J_Spine_1", 0, (0.0, 1.0, 0.0)),
    ("J_Neck_1", 1, (0.0, 0.8, 0.0)),
    ("J_Head_Facial_1", 2, (0.0, 0.15, 0.0)),
    ("J_Eyeball_Left_1", 3, (0.11, 0.32, -0.25)),
    ("J_Eyeball_Right_1", 3, (-0.11, 0.32, -0.25)),
    ("J_Eyelid_Left_1", 3, (0.11, 0.32, -0.25)),
    ("J_Eyelid_Right_1", 3, (-0.11, 0.32, -0.25)),
    ("J_Jaw_1", 3, (0.0, 0.15, -0.25)),
    ("J_Lip_Upper_1", 3, (0.0, 0.15, -0.25)),
    ("J_Lip_Lower_1", 8, (0.0, 0.0, 0.0)),
    ("J_Shadow_1", 0, (0.0, 0.01, 0.0)),
]
INDEX = {name: i for i, (name, _, _) in enumerate(BONES)}
HALF_TURN_X = (1.0, 0.0, 0.0, 0.0)
REST_ROTATION = {"J_Eyeball_Left_1": HALF_TURN_X}

# The flat colours, each a texture of the host's group (names unique among
# every loaded group, as textures are found by name).
COLOURS = [
    ("hostSkin", (236, 188, 150)),
    ("hostMouth", (150, 30, 40)),
    ("hostEyeWhite", (250, 250, 250)),
    ("hostLid", (90, 60, 150)),
    ("hostPupil", (30, 40, 60)),
    ("hostCloth", (40, 110, 170)),
]

# Boxes: transform, texture, minimum and maximum corner about the
# transform's origin, in the model's axes.
BOXES = [
    ("J_Root_1", "hostCloth", (-0.22, 0.0, -0.15), (0.22, 1.0, 0.15)),
    ("J_Spine_1", "hostCloth", (-0.35, 0.0, -0.2), (0.35, 0.8, 0.2)),
    ("J_Neck_1", "hostSkin", (-0.08, 0.0, -0.08), (0.08, 0.15, 0.08)),
    ("J_Head_Facial_1", "hostSkin", (-0.25, 0.0, -0.25), (0.25, 0.5, 0.25)),
    ("J_Head_Facial_1", "hostMouth", (-0.1, 0.08, -0.26), (0.1, 0.2, -0.245)),
    ("J_Eyeball_Left_1", "hostEyeWhite", (-0.06, -0.04, -0.03), (0.06, 0.04, 0.02)),
    ("J_Eyeball_Right_1", "hostEyeWhite", (-0.06, -0.04, -0.03), (0.06, 0.04, 0.02)),
    ("J_Eyeball_Left_1", "hostPupil", (-0.02, -0.02, -0.04), (0.02, 0.02, -0.03)),
    ("J_Eyeball_Right_1", "hostPupil", (-0.02, -0.02, -0.04), (0.02, 0.02, -0.03)),
    # At rest the lids lie behind the face (its front is 0.25 in front of
    # the head's centre, level with the eyes' centres).
    ("J_Eyelid_Left_1", "hostLid", (-0.065, -0.045, 0.01), (0.065, 0.045, 0.05)),
    ("J_Eyelid_Right_1", "hostLid", (-0.065, -0.045, 0.01), (0.065, 0.045, 0.05)),
    # Closed, the lips overlap by 0.01 over the mouth box (0.08 to 0.2 above
    # the head's base); the upper one is the nearer where they overlap.
    ("J_Lip_Upper_1", "hostSkin", (-0.11, -0.005, -0.03), (0.11, 0.06, -0.012)),
    ("J_Lip_Lower_1", "hostSkin", (-0.11, -0.075, -0.029), (0.11, 0.005, -0.012)),
]

# How far the widest mouth moves the jaw down and the upper lip up.
JAW_DROP = 0.06
LIP_RAISE = 0.04
# How far a blink brings the lids forward: over the pupils.
LID_TRAVEL = 0.06

# The visemes the lip-sync plays, with their openness.
VISEMES = [
    ("AA", 1.0), ("AH", 0.8), ("OR", 0.6), ("OW", 0.6), ("OY", 0.6), ("EH", 0.6), ("IH", 0.4), ("AY", 0.7),
    ("EE", 0.3), ("ER", 0.4), ("L", 0.4), ("W", 0.3), ("M", 0.0), ("CONS", 0.2), ("CH", 0.3), ("F", 0.1),
    ("X", 0.0),
]

RATE = 30


def fmt(value):
    text = "%.6f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vec(values):
    return " ".join(fmt(v) for v in values)


def box_vertices(lo, hi):
    """Six faces of four corners, each face with the texture's corners,
    wound clockwise seen from outside (as the disc's cube)."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    faces = [
        [(x1, y0, z0), (x0, y0, z0), (x1, y1, z0), (x0, y1, z0)],  # front (-z)
        [(x0, y0, z1), (x1, y0, z1), (x0, y1, z1), (x1, y1, z1)],  # back (+z)
        [(x0, y0, z0), (x0, y0, z1), (x0, y1, z0), (x0, y1, z1)],  # left (-x)
        [(x1, y0, z1), (x1, y0, z0), (x1, y1, z1), (x1, y1, z0)],  # right (+x)
        [(x0, y1, z1), (x1, y1, z1), (x0, y1, z0), (x1, y1, z0)],  # top (+y)
        [(x0, y0, z0), (x1, y0, z0), (x0, y0, z1), (x1, y0, z1)],  # bottom (-y)
    ]
    uvs = [(1, 1), (0, 1), (1, 0), (0, 0)]
    return [(corner, uvs[k]) for face in faces for k, corner in enumerate(face)]


def model_description():
    lines = [
        "# The host character: boxes bound rigidly to its named transforms, in",
        "# flat colours drawn by the standard TexturedUnlit shader. Written by",
        "# make_host.py; made into Characters/host.GeoWii by make_host.sh.",
    ]
    textures = [name for name, _ in COLOURS]
    for name in textures:
        lines += [
            "Material cHcExplicitStateMaterial @%s {" % name,
            "  Name = %s" % name,
            "  ShaderName = TexturedUnlit",
            "  TextureByName = [%s]" % name,
            "  DiffuseAsVec = [1, 1, 1, 1]",
            "  AmbientAsVec = [1, 1, 1, 1]",
            "}",
        ]
    for name, _, (x, y, z) in BONES:
        axes = "1 0 0 0, 0 -1 0 0, 0 0 -1 0" if name in REST_ROTATION else "1 0 0 0, 0 1 0 0, 0 0 1 0"
        lines.append("SourceLToPTransform = [%s, %s 1]" % (axes, vec((x, y, z))))
    lines.append("TransformDependency = [%s]" % ", ".join(str(parent) for _, parent, _ in BONES))
    lines.append("TransformName = [%s]" % ", ".join(name for name, _, _ in BONES))
    lines.append("Root cHcSceneGraphNode {")
    for texture in textures:
        boxes = [b for b in BOXES if b[1] == texture]
        if not boxes:
            continue
        lines += ["  Child cHcSGNodeMaterial {", "    Material = @%s" % texture]
        for bone, _, lo, hi in boxes:
            if bone in REST_ROTATION:
                # Into the half-turned transform's own axes.
                lo, hi = (lo[0], -hi[1], -hi[2]), (hi[0], -lo[1], -lo[2])
            lines += [
                "    # %s" % bone,
                "    Child cHcGeometryNodeSameState {",
                "      PrimaryTransformID = %d" % INDEX[bone],
                "      PrimitiveSetByDesc cHcPrimitiveSetDescWii {",
                "        Format = [POSITION, COLOUR, TEXCOORD0]",
            ]
            for corner, uv in box_vertices(lo, hi):
                lines.append("        Vertex = [%s, 255 255 255 255, %s]" % (vec(corner), vec(uv)))
            lines += [
                "        Triangles = [0 2 1, 1 2 3, 4 6 5, 5 6 7]",
                "        Triangles = [8 10 9, 9 10 11, 12 14 13, 13 14 15]",
                "        Triangles = [16 18 17, 17 18 19, 20 22 21, 21 22 23]",
                "      }",
                "    }",
            ]
        lines.append("  }")
    lines.append("}")
    lines.append("RootMinExtents = [-0.35, 0, -0.3, 1]")
    lines.append("RootMaxExtents = [0.35, 2.45, 0.25, 1]")
    return "\n".join(lines) + "\n"


def quaternion(axis, angle):
    s = math.sin(angle / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))


IDENTITY = (0.0, 0.0, 0.0, 1.0)


def clip(name, duration, tracks, bones):
    """tracks: bone name -> function of time giving (offset added to the
    rest translation, rotation quaternion); bones without one hold still."""
    keys = int(round(duration * RATE)) + 1
    lines = ["name %s" % name, "duration %s" % fmt(duration)]
    for bone in bones:
        _, _, rest = BONES[INDEX[bone]]
        lines += ["bone %s" % bone, "rate %d" % RATE]
        track = tracks.get(bone)
        times = [k / RATE for k in range(keys)] if track else [0.0]
        for t in times:
            offset = track(t)[0] if track else (0.0, 0.0, 0.0)
            lines.append("t %s" % vec(rest[i] + offset[i] for i in range(3)))
        rest_rotation = REST_ROTATION.get(bone, IDENTITY)
        for t in times:
            lines.append("r %s" % vec(track(t)[1] if track else rest_rotation))
    return "\n".join(lines) + "\n"


ALL = [name for name, _, _ in BONES]
MOUTH = ["J_Jaw_1", "J_Lip_Upper_1", "J_Lip_Lower_1"]
LIDS = ["J_Eyelid_Left_1", "J_Eyelid_Right_1"]
X_AXIS, Y_AXIS, Z_AXIS = (1, 0, 0), (0, 1, 0), (0, 0, 1)
NONE = (0.0, 0.0, 0.0)


def wave(t, period):
    """0 at t = 0, 1 half a period later, 0 again after a whole one."""
    return (1 - math.cos(2 * math.pi * t / period)) / 2


def clips():
    out = {}
    out["bindpose"] = clip("bindpose", 1.0, {}, ALL)
    # The chest rises and falls once in three seconds.
    out["breathe"] = clip("breathe", 3.0, {"J_Spine_1": lambda t: ((0, 0.03 * wave(t, 3.0), 0), IDENTITY)}, ALL)
    # Two nods while the body turns a little one way and back.
    out["talkA"] = clip("talkA", 1.5, {
        "J_Head_Facial_1": lambda t: (NONE, quaternion(X_AXIS, 0.12 * wave(t, 0.75))),
        "J_Spine_1": lambda t: (NONE, quaternion(Y_AXIS, 0.08 * math.sin(2 * math.pi * t / 1.5))),
    }, ALL)
    # The head rocks from side to side.
    out["talk_Filler"] = clip("talk_Filler", 1.0, {
        "J_Head_Facial_1": lambda t: (NONE, quaternion(Z_AXIS, 0.06 * math.sin(2 * math.pi * t))),
    }, ALL)
    # A look to one side and back, leaning a little.
    out["idleA"] = clip("idleA", 2.5, {
        "J_Neck_1": lambda t: (NONE, quaternion(Y_AXIS, 0.35 * wave(t, 2.5))),
        "J_Spine_1": lambda t: (NONE, quaternion(X_AXIS, 0.04 * wave(t, 2.5))),
    }, ALL)
    # The lids come forward over the eyes and go back in a fifth of a second.
    # Held over the eyes for the middle three keys.
    lid = lambda t: ((0, 0, -LID_TRAVEL * min(1.0, 1.6 * wave(t, 0.2))), IDENTITY)  # noqa: E731
    out["blink"] = clip("blink", 0.2, {bone: lid for bone in LIDS}, LIDS)
    for viseme, openness in VISEMES:
        out["viseme_" + viseme] = clip("viseme_" + viseme, 1.0, {
            "J_Jaw_1": lambda t, o=openness: ((0, -JAW_DROP * o, 0), IDENTITY),
            "J_Lip_Upper_1": lambda t, o=openness: ((0, LIP_RAISE * o, 0), IDENTITY),
        }, MOUTH)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else here
    os.makedirs(os.path.join(out, "anims"), exist_ok=True)
    os.makedirs(os.path.join(out, "textures"), exist_ok=True)
    with open(os.path.join(out, "host.txt"), "w", newline="\n") as f:
        f.write(model_description())
    for name, text in clips().items():
        with open(os.path.join(out, "anims", name + ".txt"), "w", newline="\n") as f:
            f.write(text)
    for name, colour in COLOURS:
        write_png(os.path.join(out, "textures", name + ".png"), 8, 8, lambda x, y, c=colour: c, channels=3)


if __name__ == "__main__":
    main()
