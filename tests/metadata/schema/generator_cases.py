"""Test classes for the generator: one of each construct the asset schemas use."""

from model import (Class, Conversion, Default, Enum, Property, CREATED_BY_COUNT, DEFAULT_NULL_REFERENCE,
                   FIXED_ARRAY, INSERT_ONLY, ONLY_OWNER, READ_ONLY, RESIZABLE_ARRAY, WRITE_ONLY)

H = "tests/metadata/generator_cases.h"

ENUMS = [Enum("eGenMode", H, [("GEN_MODE_OFF", 0), ("GEN_MODE_ON", 3), ("GEN_MODE_BACK", -2)])]

CLASSES = [
    Class("cGenVector3", H, vector_elements=3, construct_args="0.0f, 0.0f, 0.0f"),
    Class("cGenWrapper", H, conversions=[Conversion("operator const class cGenVector3 &", "cGenVector3")]),
    Class("cGenValues", H, properties=[
        Property("Small", "sInt8", member="mSmall"),
        Property("Short", "sInt16", member="mShort", attribute=Default("short", -1)),
        Property("UShort", "sUInt16", member="mUShort"),
        Property("Long", "sInt64", member="mLong"),
        Property("Float", "sFloat32", member="mFloat", attribute=Default("float", 0.5)),
        Property("Double", "sFloat64", member="mDouble"),
        Property("Flag", "sDeltaBool", member="mFlag", attribute=Default("bool", True)),
        Property("Text", "cDeltaString", get="o->mText", set="o->mText = cFxString<char>(v)"),
        Property("Name", "cDeltaString", get="o->mName", set="o->mName = cFxName<char>(v)"),
        Property("Mode", "eGenMode", member="mMode", attribute=Default("string", "GEN_MODE_ON")),
        Property("Point", "cGenVector3", member="mPoint", address=True),
        Property("Fixed", "sInt32", form=READ_ONLY, get="o->getFixed()"),
        Property("Hidden", "sInt32", form=WRITE_ONLY, set="o->setHidden(v)"),
        Property("Triple", "sInt32", form=FIXED_ARRAY, member="mTriple", count="cGenValues::kFixedCount"),
        Property("List", "sInt32", form=RESIZABLE_ARRAY, member="mList", count="o->mListCount",
                 set_count="o->setListCount(n)", address=True),
    ]),
    Class("cGenShape", H, concrete=False, polymorphic=True, properties=[
        Property("Id", "sInt32", member="mId"),
    ]),
    Class("cGenSquare", H, bases=["cGenShape"], polymorphic=True, properties=[
        Property("Side", "sInt32", member="mSide"),
    ]),
    Class("cGenPicture", H, bases=["cGenSquare", "cDeltaBlobOwner"], polymorphic=True),
    Class("cGenHolder", H, properties=[
        Property("Shape", "cGenShape *", form=INSERT_ONLY, owned=True, count="o->mShapeCount",
                 get="o->mShapes[i]", insert="o->insertShape(v)", attribute=ONLY_OWNER),
        Property("Owned", "cGenShape *", owned=True, member="mOwned"),
        Property("Target", "cGenShape & ", member="mTarget", attribute=DEFAULT_NULL_REFERENCE),
        Property("Values", "cGenValues & ", form=CREATED_BY_COUNT, owned=True, count="o->mValueCount",
                 set_count="o->mValueCount = n", get="&o->mValues[i]"),
    ]),
]
