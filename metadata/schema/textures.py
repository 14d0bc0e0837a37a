"""Texture groups, textures, their data, mip images and palettes."""

from model import (Class, Enum, Property, CREATED_BY_COUNT, INSERT_ONLY)

HEADER = "render/textures/texture.h"
GROUP_HEADER = "render/textures/texture_group.h"
DATA_HEADER = "render/textures/texture_data.h"
RECORD_HEADER = "render/textures/video_ram_data.h"

ENUMS = [
    Enum("eHcImageFormat", "render/textures/image_format.h", [
        ("HC_IMAGE_FORMAT_UNSUPPORTED", -1),
        ("HC_IMAGE_FORMAT_COL565", 4),
        ("HC_IMAGE_FORMAT_COL888", -7),
        ("HC_IMAGE_FORMAT_COLA5551", 5),
        ("HC_IMAGE_FORMAT_COLA4444", -2),
        ("HC_IMAGE_FORMAT_COLA8888", 6),
        ("HC_IMAGE_FORMAT_PAL4", 8),
        ("HC_IMAGE_FORMAT_PAL8", 9),
        ("HC_IMAGE_FORMAT_COMPRESSED", 14),
        ("HC_IMAGE_FORMAT_COMPRESSED_EXPL_ALPHA", -5),
        ("HC_IMAGE_FORMAT_COMPRESSED_INTERP_ALPHA", -6),
        ("HC_IMAGE_FORMAT_ALPHA8", 1),
        ("HC_IMAGE_FORMAT_ALPHA_INTENSITY8", 3),
    ]),
]


def accessor(name, type):
    """A value property read and written through getName / setName."""
    return Property(name, type, get=f"o->get{name}()", set=f"o->set{name}(v)")


CLASSES = [
    Class("cHcTextureGroup", GROUP_HEADER, properties=[
        Property("Texture", "cHcTexture *", form=INSERT_ONLY, owned=True,
                 count="o->getTextureCount()", get="o->getTexture(i)", insert="o->insertTexture(v)"),
    ]),
    Class("cHcTexture", HEADER, properties=[
        accessor("Width", "sUInt32"),
        accessor("Height", "sUInt32"),
        accessor("Depth", "sUInt32"),
        accessor("CubeMap", "sDeltaBool"),
        Property("Name", "cDeltaString", get="o->getName()", set="o->setName(cFxName<char>(v))"),
        Property("Data", "cHcTextureData & ", owned=True, get="o->getData()", set="o->setDataPointer(v)"),
    ]),
    Class("cHcTextureData", DATA_HEADER, polymorphic=True, properties=[
        Property("Mip", "cHcImage & ", form=CREATED_BY_COUNT, owned=True,
                 count="o->getMipCount()", set_count="o->setMipCount(n)", get="&o->getMip(i)"),
        Property("Palette", "cHcPalette & ", owned=True, get="o->getPalette()", set="o->setPalette(v)"),
    ]),
    Class("cHcVideoRAMData", RECORD_HEADER, bases=["cDeltaBlobOwner"], concrete=False, polymorphic=True,
          properties=[accessor("Format", "eHcImageFormat")]),
    Class("cHcImage", RECORD_HEADER, bases=["cHcVideoRAMData"], concrete=False, polymorphic=True, properties=[
        accessor("IsSwizzled", "sDeltaBool"),
        accessor("Width", "sUInt16"),
        accessor("Height", "sUInt16"),
        accessor("Depth", "sUInt16"),
        accessor("CubeMap", "sDeltaBool"),
    ]),
    Class("cHcImageWii", RECORD_HEADER, bases=["cHcImage"], polymorphic=True, properties=[
        accessor("IsTopMipLevel", "sUInt32"),
        accessor("MipOffset", "sUInt32"),
    ]),
    Class("cHcPalette", RECORD_HEADER, bases=["cHcVideoRAMData"], concrete=False, polymorphic=True,
          properties=[accessor("NumEntries", "sUInt32")]),
    Class("cHcPaletteWii", RECORD_HEADER, bases=["cHcPalette"], polymorphic=True),
]
