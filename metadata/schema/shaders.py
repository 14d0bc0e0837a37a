"""Shader groups, their multi-platform sets, techniques and requirements, and
the console's shader technique with its passes, stages, coordinate
generators and indirect stages."""

from model import (Class, Enum, Property, INSERT_ONLY, ONLY_OWNER, RESIZABLE_ARRAY, WRITE_ONLY)

GROUP_HEADER = "render/shaders/shader_group.h"
SET_HEADER = "render/shaders/shader_set.h"
TECHNIQUE_HEADER = "render/shaders/shader_technique.h"
SHADER_HEADER = "render/shaders/shader.h"
WII_HEADER = "render/shaders/shader_technique_wii.h"

WII = "cHcShaderTechniqueWii"


def wii_enum(name, members):
    """An enum the console technique declares; members are "NAME value" words."""
    pairs = []
    for word in members.split(","):
        member, value = word.split()
        pairs.append((member, int(value)))
    return Enum(f"{WII}::{name}", WII_HEADER, pairs)


ENUMS = [
    wii_enum("eIndirectBias", "BIAS_NONE 0, BIAS_S 1, BIAS_T 2, BIAS_ST 3, BIAS_U 4, BIAS_SU 5, BIAS_TU 6, "
                              "BIAS_STU 7"),
    wii_enum("eColourInput", "COLOURINPUT_REGPREVRGB 0, COLOURINPUT_REGPREVALPHA 1, COLOURINPUT_REG0RGB 2, "
                             "COLOURINPUT_REG0ALPHA 3, COLOURINPUT_REG1RGB 4, COLOURINPUT_REG1ALPHA 5, "
                             "COLOURINPUT_REG2RGB 6, COLOURINPUT_REG2ALPHA 7, COLOURINPUT_TEXTURERGB 8, "
                             "COLOURINPUT_TEXTUREALPHA 9, COLOURINPUT_VERTEXRGB 10, COLOURINPUT_VERTEXALPHA 11, "
                             "COLOURINPUT_ONE 12, COLOURINPUT_HALF 13, COLOURINPUT_CONSTANTCOLOUR 14, "
                             "COLOURINPUT_ZERO 15"),
    wii_enum("eAlphaInput", "ALPHAINPUT_REGPREVALPHA 0, ALPHAINPUT_REG0ALPHA 1, ALPHAINPUT_REG1ALPHA 2, "
                            "ALPHAINPUT_REG2ALPHA 3, ALPHAINPUT_TEXTUREALPHA 4, ALPHAINPUT_VERTEXALPHA 5, "
                            "ALPHAINPUT_CONSTANTALPHA 6, ALPHAINPUT_ZERO 7"),
    wii_enum("eOutput", "OUTPUT_PREV 0, OUTPUT_REG0 1, OUTPUT_REG1 2, OUTPUT_REG2 3"),
    wii_enum("eLightingChannel", "CHANNEL_COLOUR0A0 4, CHANNEL_COLOUR1A1 5, CHANNEL_COLOUR_NULL 255"),
    wii_enum("eIndirectTextureFormat", "FORMAT_EIGHTBIT 0, FORMAT_FIVEBIT 1, FORMAT_FOURBIT 2, FORMAT_THREEBIT 3"),
    wii_enum("eScale", "SCALE_1 0, SCALE_2 1, SCALE_4 2, DIVIDE_2 3"),
    wii_enum("eBumpAlphaComponent", "BUMPALPHA_OFF 0, BUMPALPHA_S 1, BUMPALPHA_T 2, BUMPALPHA_U 3"),
    wii_enum("eTextureMatrixEffects", "TME_NOTHING 0, TME_NORMALS_TO_EYE_SPACE 1, TME_BINORMALS_TO_EYE_SPACE 2"),
    wii_enum("eBias", "BIAS_ZERO 0, BIAS_ADDHALF 1, BIAS_SUBHALF 2"),
    wii_enum("eVertexFormat", "VF_NONE 0, VF_POS 1, VF_POSTEX 2, VF_POSCOL 3, VF_POSCOLTEX 4, VF_POSNORMTEX 5, "
                              "VF_POSNORMCOLTEX 6, VF_POSNORMTEXWEIGHT 7, NUM_VERTEX_FORMATS 8"),
    wii_enum("eTexGenSource", "TEXGENSRC_POSITION 0, TEXGENSRC_NORMAL 1, TEXGENSRC_BINORMAL 2, "
                              "TEXGENSRC_TANGENT 3, TEXGENSRC_TEX0 4, TEXGENSRC_TEX1 5, TEXGENSRC_TEX2 6, "
                              "TEXGENSRC_TEX3 7, TEXGENSRC_TEX4 8, TEXGENSRC_TEX5 9, TEXGENSRC_TEX6 10, "
                              "TEXGENSRC_TEX7 11, TEXGENSRC_TEXCOORD0 12, TEXGENSRC_TEXCOORD1 13, "
                              "TEXGENSRC_TEXCOORD2 14, TEXGENSRC_TEXCOORD3 15, TEXGENSRC_TEXCOORD4 16, "
                              "TEXGENSRC_TEXCOORD5 17, TEXGENSRC_TEXCOORD6 18, TEXGENSRC_COLOUR0 19, "
                              "TEXGENSRC_COLOUR1 20"),
    wii_enum("eIndirectMatrixMode", "IMM_OFF 0, IMM_0SCALE0 1, IMM_1SCALE1 2, IMM_2SCALE2 3, IMM_SSCALE0 5, "
                                    "IMM_SSCALE1 6, IMM_SSCALE2 7, IMM_TSCALE0 9, IMM_TSCALE1 10, IMM_TSCALE2 11"),
    wii_enum("eTexGenMatrix", "TEXGENMTX_MATRIX0 30, TEXGENMTX_MATRIX1 33, TEXGENMTX_MATRIX2 36, "
                              "TEXGENMTX_MATRIX3 39, TEXGENMTX_MATRIX4 42, TEXGENMTX_MATRIX5 45, "
                              "TEXGENMTX_MATRIX6 48, TEXGENMTX_MATRIX7 51, TEXGENMTX_MATRIX8 54, "
                              "TEXGENMTX_MATRIX9 57, TEXGENMTX_IDENTITY 60"),
    wii_enum("eLogicMode", "CLEAR 0, SET 1, COPY 2, INVCOPY 3, NOOP 4, INV 5, AND 6, NAND 7, OR 8, NOR 9, "
                           "XOR 10, EQUIV 11, REVAND 12, INVAND 13, REVOR 14, INVOR 15"),
    wii_enum("eLightType", "LT_NONE 0, LT_POINT 1, LT_DIRECTIONAL 2, LT_SPOT 3"),
    wii_enum("eTexGenFunc", "TEXGENFUNC_MATRIX3X4 0, TEXGENFUNC_MATRIX2X4 1, TEXGENFUNC_BUMP0 2, "
                            "TEXGENFUNC_BUMP1 3, TEXGENFUNC_BUMP2 4, TEXGENFUNC_BUMP3 5, TEXGENFUNC_BUMP4 6, "
                            "TEXGENFUNC_BUMP5 7, TEXGENFUNC_BUMP6 8, TEXGENFUNC_BUMP7 9, TEXGENFUNC_COLOURRG 10"),
    wii_enum("eColourOp", "COLOUROP_PLUS 0, COLOUROP_MINUS 1, COLOUROP_GREATERTHANR 2, COLOUROP_EQUALR 3, "
                          "COLOUROP_GREATERTHANGR 4, COLOUROP_EQUALRG 5, COLOUROP_GREATERTHANBGR 6, "
                          "COLOUROP_EQUALBGR 7, COLOUROP_GREATERTHANRGB 8, COLOUROP_EQUALRGB 9"),
    wii_enum("eAlphaOp", "ALPHAOP_PLUS 0, ALPHAOP_MINUS 1, ALPHAOP_GREATERTHANR 2, ALPHAOP_EQUALR 3, "
                         "ALPHAOP_GREATERTHANGR 4, ALPHAOP_EQUALRG 5, ALPHAOP_GREATERTHANBGR 6, "
                         "ALPHAOP_EQUALBGR 7, ALPHAOP_GREATERTHANA 8, ALPHAOP_EQUALA 9"),
    wii_enum("eAlphaConstant", "ALPHACONST_ONE 0, ALPHACONST_SEVENEIGHTHS 1, ALPHACONST_SIXEIGHTHS 2, "
                               "ALPHACONST_FIVEEIGHTHS 3, ALPHACONST_FOUREIGHTHS 4, ALPHACONST_THREEEIGHTHS 5, "
                               "ALPHACONST_TWOEIGHTHS 6, ALPHACONST_ONEEIGHTHS 7, ALPHACONST_REG0R 16, "
                               "ALPHACONST_REG1R 17, ALPHACONST_REG2R 18, ALPHACONST_REG3R 19, "
                               "ALPHACONST_REG0G 20, ALPHACONST_REG1G 21, ALPHACONST_REG2G 22, "
                               "ALPHACONST_REG3G 23, ALPHACONST_REG0B 24, ALPHACONST_REG1B 25, "
                               "ALPHACONST_REG2B 26, ALPHACONST_REG3B 27, ALPHACONST_REG0A 28, "
                               "ALPHACONST_REG1A 29, ALPHACONST_REG2A 30, ALPHACONST_REG3A 31"),
    wii_enum("eIndirectScaleFactor", "SCALE_NONE 0, SCALE_ONEOVER2 1, SCALE_ONEOVER4 2, SCALE_ONEOVER8 3, "
                                     "SCALE_ONEOVER16 4, SCALE_ONEOVER32 5, SCALE_ONEOVER64 6, "
                                     "SCALE_ONEOVER128 7, SCALE_ONEOVER256 8"),
    wii_enum("eWrap", "WRAP_OFF 0, WRAP_256 1, WRAP_128 2, WRAP_64 3, WRAP_32 4, WRAP_16 5, ZERO 6"),
    wii_enum("eColourChannel", "CHANNEL_RED 0, CHANNEL_GREEN 1, CHANNEL_BLUE 2, CHANNEL_ALPHA 3"),
    wii_enum("eColourConstant", "COLOURCONST_ONE 0, COLOURCONST_SEVENEIGHTHS 1, COLOURCONST_SIXEIGHTHS 2, "
                                "COLOURCONST_FIVEEIGHTHS 3, COLOURCONST_FOUREIGHTHS 4, "
                                "COLOURCONST_THREEEIGHTHS 5, COLOURCONST_TWOEIGHTHS 6, "
                                "COLOURCONST_ONEEIGHTHS 7, COLOURCONST_REG0RGB 12, COLOURCONST_REG1RGB 13, "
                                "COLOURCONST_REG2RGB 14, COLOURCONST_REG3RGB 15, COLOURCONST_REG0RRR 16, "
                                "COLOURCONST_REG1RRR 17, COLOURCONST_REG2RRR 18, COLOURCONST_REG3RRR 19, "
                                "COLOURCONST_REG0GGG 20, COLOURCONST_REG1GGG 21, COLOURCONST_REG2GGG 22, "
                                "COLOURCONST_REG3GGG 23, COLOURCONST_REG0BBB 24, COLOURCONST_REG1BBB 25, "
                                "COLOURCONST_REG2BBB 26, COLOURCONST_REG3BBB 27, COLOURCONST_REG0AAA 28, "
                                "COLOURCONST_REG1AAA 29, COLOURCONST_REG2AAA 30, COLOURCONST_REG3AAA 31"),
    wii_enum("eBlendMode", "BLEND 0, LOGIC 1"),
]


def untyped_list(name, stored=True):
    """A list of untyped elements; fragments and pipelines are not kept."""
    return Property(name, "void *", form=INSERT_ONLY, owned=True, count=f"o->get{name}Count()",
                    get=f"o->get{name}(i)", insert=f"o->insert{name}(v)")


def accessor(name, type):
    return Property(name, type, get=f"o->get{name}()", set=f"o->set{name}(v)")


def members(type, *names):
    return [Property(name, type, member=f"m{name}") for name in names]


def object_table(name, type):
    """An owned resizable array of objects the owner copies by value."""
    return Property(name, f"{WII}::{type} & ", form=RESIZABLE_ARRAY, owned=True, attribute=ONLY_OWNER,
                    count=f"o->get{name}Count()", set_count=f"o->set{name}Count(n)",
                    get=f"const_cast<{WII}::{type}*>(o->get{name}(i))",
                    set=f"if (v != nullptr) o->set{name}(i, *v)")


def colour(index):
    return Property(f"ConstantColour{index}", "cHcColour", get=f"o->mConstantColour[{index}]",
                    set=f"o->mConstantColour[{index}] = v")


CLASSES = [
    Class("cHcShaderGroup", GROUP_HEADER, polymorphic=True, properties=[
        Property("Shader", "cHcMultiPlatformShaderSet *", form=INSERT_ONLY, owned=True,
                 count="o->getShaderCount()", get="o->getShader(i)", insert="o->insertShader(v)"),
        untyped_list("Fragment"),
        untyped_list("Pipeline"),
        untyped_list("SemanticSet"),
        untyped_list("ConstantSet"),
    ]),
    Class("cHcMultiPlatformShaderSet", SET_HEADER, polymorphic=True, properties=[
        Property("Name", "cDeltaString", get="o->getName()", set="o->setName(cFxString<char>(v))"),
        Property("Item", "cHcPlatformTechniqueSet *", form=INSERT_ONLY, owned=True,
                 count="o->getItemCount()", get="o->getItem(i)", insert="o->insertItem(v)"),
    ]),
    Class("cHcPlatformTechniqueSet", SET_HEADER, polymorphic=True, properties=[
        Property("Platform", "cDeltaString", get="o->getPlatform()", set="o->setPlatform(cFxString<char>(v))"),
        Property("Item", "cHcShaderTechnique *", form=INSERT_ONLY, owned=True,
                 count="o->getItemCount()", get="o->getItem(i)", insert="o->insertItem(v)"),
    ]),
    Class("cHcShaderTechnique", TECHNIQUE_HEADER, polymorphic=True, properties=[
        Property("Requirement", "cHcTechniqueRequirement *", form=INSERT_ONLY, owned=True,
                 count="o->getRequirementCount()", get="o->getRequirement(i)",
                 insert="o->insertRequirement(v)"),
        Property("Shader", "cHcShader *", owned=True, get="o->getShader()", set="o->setShader(v)"),
    ]),
    Class("cHcTechniqueRequirement", TECHNIQUE_HEADER, polymorphic=True, properties=[
        Property("Name", "cDeltaString", get="o->mName", set="o->mName = cFxString<char>(v)"),
        Property("MinNumber", "cDeltaString", get="o->mMinNumber", set="o->mMinNumber = cFxString<char>(v)"),
    ]),
    Class("cHcShader", SHADER_HEADER, concrete=False, polymorphic=True),
    Class(WII, WII_HEADER, bases=["cHcShader"], polymorphic=True, properties=[
        Property("VertexFormat", f"{WII}::eVertexFormat", form=WRITE_ONLY, set="o->setVertexFormat(v)"),
        Property("PreferredVertexCreationFormat", f"{WII}::eVertexFormat", get="o->getVertexFormat()",
                 set="o->setVertexFormat(v)"),
        accessor("LightingChannel", f"{WII}::eLightingChannel"),
        Property("Pass", f"{WII}::cPass & ", form=RESIZABLE_ARRAY, owned=True, attribute=ONLY_OWNER,
                 count="o->getNumPasses()", set_count="o->setPassCount(n)", get="o->getPass(i)",
                 set="o->setPass(i, v)"),
        accessor("LightType", f"{WII}::eLightType"),
        Property("Light", f"{WII}::eLightType", form=RESIZABLE_ARRAY, count="o->getLightCount()",
                 set_count="o->setLightCount(n)", get="o->getLight(i)", set="o->setLight(i, v)"),
    ]),
    Class(f"{WII}::cPass", WII_HEADER, properties=[
        *members(f"{WII}::eBlendMode", "BlendMode"),
        *members(f"{WII}::eLogicMode", "LogicMode"),
        colour(0), colour(1), colour(2), colour(3),
        *members("sUInt8", "NumTextures"),
        Property("Stage", f"{WII}::cStage & ", form=RESIZABLE_ARRAY, owned=True, attribute=ONLY_OWNER,
                 count="o->getStageCount()", set_count="o->setStageCount(n)", get="o->getStage(i)",
                 set="o->setStage(i, v)"),
        object_table("TexGen", "cTexGen"),
        object_table("IndirectStage", "cIndirectStage"),
        Property("TextureMatrixEffect", f"{WII}::eTextureMatrixEffects", form=RESIZABLE_ARRAY,
                 count="o->getTextureMatrixEffectCount()", set_count="o->setTextureMatrixEffectCount(n)",
                 get="o->getTextureMatrixEffect(i)", set="o->setTextureMatrixEffect(i, v)"),
        *members("eFixedAlphaMode", "FrameAlphaMode"),
    ]),
    Class(f"{WII}::cStage", WII_HEADER, properties=[
        *members(f"{WII}::eColourChannel", "TextureRedChannel", "TextureGreenChannel", "TextureBlueChannel",
                 "TextureAlphaChannel", "VertexRedChannel", "VertexGreenChannel", "VertexBlueChannel",
                 "VertexAlphaChannel"),
        *members("sInt32", "TextureIndex", "UVChannel"),
        *members("sDeltaBool", "ReflectionMapped"),
        *members(f"{WII}::eAlphaInput", "AlphaInputA", "AlphaInputB", "AlphaInputC", "AlphaInputD"),
        *members(f"{WII}::eAlphaOp", "AlphaOp"),
        *members(f"{WII}::eBias", "AlphaBias"),
        *members(f"{WII}::eScale", "AlphaScale"),
        *members(f"{WII}::eAlphaConstant", "AlphaConstant"),
        *members(f"{WII}::eOutput", "AlphaOutput"),
        *members(f"{WII}::eColourInput", "ColourInputA", "ColourInputB", "ColourInputC", "ColourInputD"),
        *members(f"{WII}::eColourOp", "ColourOp"),
        *members(f"{WII}::eScale", "ColourScale"),
        *members(f"{WII}::eOutput", "ColourOutput"),
        *members(f"{WII}::eBias", "ColourBias"),
        *members(f"{WII}::eColourConstant", "ColourConstant"),
        *members("sDeltaBool", "Clamp", "IndirectTexture"),
        *members(f"{WII}::eIndirectTextureFormat", "IndirectTextureFormat"),
        *members(f"{WII}::eIndirectBias", "IndirectBias"),
        *members("sInt8", "IndirectScale", "IndirectStage"),
        *members(f"{WII}::eIndirectMatrixMode", "IndirectMatrixMode"),
        *members(f"{WII}::eWrap", "IndirectSWrap", "IndirectTWrap"),
        *members(f"{WII}::eBumpAlphaComponent", "IndirectBumpAlphaComponent"),
        *members("sDeltaBool", "IndirectAddPrevStageCoords", "IndirectUseUnmodifiedCoordsForLOD"),
        *members("cHcTextureStageState::eMaterialTexturePass", "MaterialTexturePass"),
        *members(f"{WII}::eLightingChannel", "StageLightingChannel"),
    ]),
    Class(f"{WII}::cTexGen", WII_HEADER, polymorphic=True, properties=[
        *members(f"{WII}::eTexGenFunc", "Func"),
        *members(f"{WII}::eTexGenSource", "Source"),
        *members(f"{WII}::eTexGenMatrix", "Matrix"),
    ]),
    Class(f"{WII}::cIndirectStage", WII_HEADER, polymorphic=True, properties=[
        *members("sInt32", "UVIndex", "TextureIndex"),
        *members(f"{WII}::eIndirectScaleFactor", "SCoordScale", "TCoordScale"),
    ]),
]
