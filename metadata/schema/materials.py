"""Materials (base, explicit-state, animated, collision) with their per-pass
platform data, the shader pass and texture stage states, the post-processing
material descriptors, the colour class, the display-mode reflector and the
enums they use."""

from model import (Class, Default, Enum, Property, CREATED_BY_COUNT, FIXED_ARRAY, ONLY_OWNER,
                   RESIZABLE_ARRAY, WRITE_ONLY)

BASE_HEADER = "render/materials/base_material.h"
EXPLICIT_HEADER = "render/materials/explicit_state_material.h"
ANIMATED_HEADER = "render/materials/animated_material.h"
DRAW_HEADER = "render/draw/draw_interface.h"
STAGE_HEADER = "render/materials/texture_stage_state.h"
PASS_STATE_HEADER = "render/shaders/shader_pass_state.h"
POST_HEADER = "render/viewports/post_processing_material.h"

EXPLICIT = "cHcExplicitStateMaterial"
ANIMATED = "cHcAnimatedMaterial"

ENUMS = [
    Enum("cHcBaseMaterial::eViewFacing", BASE_HEADER, [
        ("NOT_VIEW_FACING", 0), ("VIEW_FACING", 1), ("UPRIGHT_VIEW_FACING", 2),
    ]),
    Enum(f"{EXPLICIT}::eAlphaMode", EXPLICIT_HEADER, [
        ("ALPHA_MODE_NONE", 0), ("ALPHA_MODE_ADD", 1), ("ALPHA_MODE_BLEND", 2), ("ALPHA_MODE_ADD_FIRST", 3),
        ("ALPHA_MODE_BLEND_FIRST", 4), ("ALPHA_MODE_ADD_NO_ALPHA", 5), ("ALPHA_MODE_MOD2X", 6),
        ("ALPHA_MODE_BLEND_MOD2X", 7), ("ALPHA_MODE_ADD_MOD2X", 8), ("ALPHA_MODE_ADD_NO_ALPHA_MOD2X", 9),
        ("ALPHA_MODE_ADD_NO_TEXTURE_ALPHA_MOD2X", 10), ("ALPHA_MODE_SUBTRACT", 11), ("NUM_ALPHA_MODES", 12),
    ]),
    # Listed out of numeric order, and with HC_ZTEST_DEFAULT before
    # HC_ZTEST_LESSEQUAL: a value is written back by the first member that
    # has it.
    Enum("eHcZTestType", EXPLICIT_HEADER, [
        ("HC_ZTEST_NEVER", 0), ("HC_ZTEST_GREATER", 4), ("HC_ZTEST_GREATEREQUAL", 6), ("HC_ZTEST_ALWAYS", 7),
        ("HC_ZTEST_DEFAULT", 3), ("HC_ZTEST_LESS", 1), ("HC_ZTEST_LESSEQUAL", 3),
        ("HC_ZTEST_FORCE_DWORD", 2147483647),
    ]),
    Enum("eHcAlphaTestType", EXPLICIT_HEADER, [
        ("HC_ALPHATEST_NEVER", 0), ("HC_ALPHATEST_LESS", 1), ("HC_ALPHATEST_EQUAL", 2),
        ("HC_ALPHATEST_LESSEQUAL", 3), ("HC_ALPHATEST_GREATER", 4), ("HC_ALPHATEST_NOTEQUAL", 5),
        ("HC_ALPHATEST_GREATEREQUAL", 6), ("HC_ALPHATEST_ALWAYS", 7), ("HC_ALPHATEST_FORCE_DWORD", 2147483647),
    ]),
    Enum("eHcTextureAddrMode", DRAW_HEADER, [
        ("HC_TEXTURE_ADDR_MODE_WRAP", 1), ("HC_TEXTURE_ADDR_MODE_CLAMP", 0), ("HC_TEXTURE_ADDR_MODE_MIRROR", 2),
        ("HC_TEXTURE_ADDR_MODE_BORDER", -1), ("HC_TEXTUE_ADDR_MODE_DWORD", 2147483647),
    ]),
    Enum("eHcFilterMode", DRAW_HEADER, [
        ("HC_FILTER_MODE_DISABLE", -1), ("HC_FILTER_MODE_NEAREST_POINT", 0), ("HC_FILTER_MODE_LINEAR", 1),
        ("HC_FILTER_MODE_ANISOTROPIC", 5), ("HC_FILTER_FORCE_DWORD", 2147483647),
    ]),
    Enum("eFixedAlphaMode", DRAW_HEADER, [
        ("FIXED_ALPHA_MODE_DISABLE", 0), ("FIXED_ALPHA_MODE_BLEND", 1), ("FIXED_ALPHA_MODE_ADDITIVE", 2),
        ("FIXED_ALPHA_MODE_SUBTRACTIVE", 3), ("FIXED_ALPHA_MODE_BLEND_INVALPHA", 4),
        ("FIXED_ALPHA_MODE_BLEND_DESTALPHA", 5), ("FIXED_ALPHA_MODE_MUL_DESTALPHA", 6),
        ("FIXED_ALPHA_MODE_ADDITIVE_NO_ALPHA", 7), ("FIXED_ALPHA_MODE_ADD_DESTALPHA", 8),
        ("FIXED_ALPHA_MODE_JUST_WRITE_ALPHA", 9), ("NUM_FIXED_ALPHA_MODES", 10),
    ]),
    # Only the states a file can name; the draw interface knows more.
    Enum("eHcRenderState", DRAW_HEADER, [
        ("HC_RENDER_STATE_ZWRITE_ENABLED", 1), ("HC_RENDER_STATE_ALPHA_TEST_ENABLED", 2),
        ("HC_RENDER_STATE_COLOUR_WRITE_ENABLED", 6), ("HC_RENDER_STATE_ZTEST_TYPE", 7),
        ("HC_RENDER_STATE_ANTIALIASLINE", 8), ("HC_RENDER_STATE_FORCE_DWORD", 2147483647),
    ]),
    Enum("eHcTextureOp", STAGE_HEADER, [
        ("TEXTUREOP_MODULATE", 0), ("TEXTUREOP_MODULATE2X", 1), ("TEXTUREOP_SELECTARG1", 2),
        ("TEXTUREOP_SELECTARG2", 3), ("TEXTUREOP_FORCE_DWORD", 2147483647),
    ]),
    Enum("eHcTextureArg", STAGE_HEADER, [
        ("TEXTUREARG_TEXTURE", 0), ("TEXTUREARG_DIFFUSE", 1), ("TEXTUREARG_CURRENT", 2),
        ("TEXTUREARG_FORCE_DWORD", 2147483647),
    ]),
    Enum("cHcTextureStageState::eMaterialTexturePass", STAGE_HEADER, [
        ("MTP_UNTEXTURED", -2), ("MTP_DEFAULT", -1), ("MTP_0", 0), ("MTP_1", 1), ("MTP_2", 2), ("MTP_3", 3),
        ("MTP_4", 4), ("MTP_5", 5), ("MTP_6", 6), ("MTP_7", 7), ("NUM_MATERIAL_TEXTURE_PASSES", 8),
    ]),
    Enum("cHcDrawStatistics::eDisplayMode", "render/draw/draw_statistics.h", [
        ("DISPLAY_NORMAL", 0), ("DISPLAY_STRIPS", 1), ("DISPLAY_NODES", 2), ("DISPLAY_ROOMS", 3),
        ("DISPLAY_MATERIALS", 4), ("NUM_DISPLAY_MODES", 5),
    ]),
]


def members(type, *names):
    return [Property(name, type, member=f"m{name}") for name in names]


def accessor(name, type, attribute=None):
    """A value read and written through getName / setName."""
    return Property(name, type, attribute=attribute, get=f"o->get{name}()", set=f"o->set{name}(v)")


def name_value(name, getter, setter):
    return Property(name, "cDeltaString", get=getter, set=f"o->{setter}(cFxName<char>(v))")


# The explicit-state material's colours, each reflected twice: set as a
# cHcColour, and got and set as a vector.
COLOURS = ("Diffuse", "Ambient", "Emissive", "SpecularColour")


def per_texture(name, type):
    """One element per texture slot in use: the texture count is the count."""
    return Property(name, type, form=FIXED_ARRAY, count="o->getTextureByNameCount()", get=f"o->get{name}(i)",
                    set=f"o->set{name}(i, v)")


BASE_PROPERTIES = [
    Property("ShaderName", "cDeltaString", get="o->getShaderName()", set="o->setShaderName(cFxName<char>(v))"),
    Property("TextureByName", "cDeltaString", form=RESIZABLE_ARRAY, count="o->getTextureByNameCount()",
             set_count="o->setTextureByNameCount(n)", get="o->getTextureByName(i)",
             set="o->setTextureByName(i, cFxName<char>(v))"),
    Property("Name", "cDeltaString", get="o->getName()", set="o->setName(cFxName<char>(v))"),
    Property("CollisionSurface", "cDeltaString", get="o->getCollisionSurface()",
             set="o->setCollisionSurface(cFxName<char>(v))"),
    Property("ViewFacing", "cHcBaseMaterial::eViewFacing", form=WRITE_ONLY, set="o->setViewFacing(v)"),
    accessor("Visible", "sDeltaBool", Default("bool", True)),
    accessor("Collidable", "sDeltaBool", Default("bool", True)),
    accessor("SuppressFog", "sDeltaBool", Default("bool", False)),
    accessor("HasCustomMaxVisibleDistance", "sDeltaBool", Default("bool", False)),
    accessor("SuppressClip", "sDeltaBool", Default("bool", False)),
    accessor("ZBias", "sUInt32", Default("unsigned int", 0)),
    accessor("InstancedRendering", "sDeltaBool", Default("bool", False)),
    accessor("CustomMaxVisibleDistance", "sFloat32", Default("float", 0.0)),
    accessor("VertexType", "cHcVertexType *"),
    Property("PassPlatformData", "cHcMaterialPassPlatformBase & ", form=RESIZABLE_ARRAY, owned=True,
             attribute=ONLY_OWNER, count="o->getPassPlatformDataCount()",
             set_count="o->setPassPlatformDataCount(n)", get="o->getPassPlatformData(i)",
             set="if (v != nullptr) o->setPassPlatformData(i, *v)"),
    Property("ShaderByRef", "cHcShader & ", form=WRITE_ONLY, owned=True, set="o->setShader(v)"),
]

EXPLICIT_PROPERTIES = [
    *[Property(name, "cHcColour", form=WRITE_ONLY, set=f"o->set{name}(v)") for name in COLOURS],
    *[accessor(f"{name}AsVec", "cFxVector4") for name in COLOURS],
    accessor("SpecularPower", "sFloat32"),
    per_texture("TextureAddrModeU", "eHcTextureAddrMode"),
    per_texture("TextureAddrModeV", "eHcTextureAddrMode"),
    per_texture("TextureAddrModeW", "eHcTextureAddrMode"),
    per_texture("MagFilter", "eHcFilterMode"),
    per_texture("MinFilter", "eHcFilterMode"),
    per_texture("MipFilter", "eHcFilterMode"),
    per_texture("MipLodBias", "sFloat32"),
    accessor("ZWriteEnabled", "sDeltaBool", Default("bool", True)),
    accessor("ZTestType", "eHcZTestType", Default("string", "HC_ZTEST_DEFAULT")),
    accessor("AlphaTestType", "eHcAlphaTestType", Default("string", "HC_ALPHATEST_ALWAYS")),
    accessor("AlphaRef", "sUInt32", Default("unsigned int", 0)),
    accessor("FrameAlphaMode", f"{EXPLICIT}::eAlphaMode", Default("string", "ALPHA_MODE_NONE")),
    accessor("BackFaceCulled", "sDeltaBool", Default("bool", False)),
    accessor("LightGlowFadeDistance", "sFloat32"),
    Property("VertexFormat", "sUInt32", form=WRITE_ONLY, set="o->setVertexFormat(v)"),
]

ANIMATED_PROPERTIES = [
    Property("UVController", f"{ANIMATED}::cUVControllerDesc", form=RESIZABLE_ARRAY,
             count="o->getUVControllerCount()", set_count="o->setUVControllerCount(n)",
             get="o->getUVController(i)", set="o->setUVController(i, v)"),
    Property("TextureAnimator", f"{ANIMATED}::cTextureAnimator & ", form=CREATED_BY_COUNT, owned=True,
             attribute=ONLY_OWNER, count="o->getTextureAnimatorCount()",
             set_count="o->setTextureAnimatorCount(n)", get="o->getTextureAnimator(i)"),
]


CLASSES = [
    Class("cHcBaseMaterial", BASE_HEADER, concrete=False, polymorphic=True, properties=BASE_PROPERTIES),
    Class(EXPLICIT, EXPLICIT_HEADER, bases=["cHcBaseMaterial"], polymorphic=True,
          properties=EXPLICIT_PROPERTIES),
    Class(ANIMATED, ANIMATED_HEADER, bases=[EXPLICIT], polymorphic=True, properties=ANIMATED_PROPERTIES),
    Class(f"{ANIMATED}::cTextureAnimator", ANIMATED_HEADER, properties=[
        accessor("StageIndex", "sUInt32"),
        accessor("FrameRate", "sFloat32"),
        Property("Frame", "cDeltaString", form=RESIZABLE_ARRAY, count="o->getFrameCount()",
                 set_count="o->setFrameCount(n)", get="o->getFrame(i)", set="o->setFrame(i, cFxName<char>(v))"),
    ]),
    Class(f"{ANIMATED}::cUVControllerDesc", ANIMATED_HEADER, properties=[
        *members("sUInt32", "UVChannel"),
        *members("sFloat32", "SpeedU", "SpeedV"),
    ]),
    Class("cHcCollisionMaterial", "render/materials/collision_material.h", bases=["cHcBaseMaterial"],
          polymorphic=True),
    Class("cHcMaterialPassPlatformBase", BASE_HEADER, polymorphic=True),
    Class("cHcMaterialPassWii", BASE_HEADER, bases=["cHcMaterialPassPlatformBase"], polymorphic=True,
          properties=members("sFloat32", "UScale", "VScale", "UOffset", "VOffset")),
    Class("cHcShaderPassState", PASS_STATE_HEADER, properties=[
        *members("eFixedAlphaMode", "FrameAlphaMode"),
        Property("Stage", "cHcTextureStageState & ", form=CREATED_BY_COUNT, owned=True,
                 count="o->getStageCount()", set_count="o->setStageCount(n)", get="o->getStage(i)"),
        Property("RenderState", "cHcShaderPassState::cRenderState", form=RESIZABLE_ARRAY,
                 count="o->getRenderStateCount()", set_count="o->setRenderStateCount(n)",
                 get="o->getRenderState(i)", set="o->setRenderState(i, v)"),
    ]),
    Class("cHcShaderPassState::cRenderState", PASS_STATE_HEADER, properties=[
        *members("eHcRenderState", "Type"),
        *members("sUInt32", "Value"),
    ]),
    Class("cHcTextureStageState", STAGE_HEADER, properties=[
        *members("eHcTextureOp", "ColorOp"),
        *members("eHcTextureArg", "ColorArg1", "ColorArg2"),
        *members("eHcTextureOp", "AlphaOp"),
        *members("eHcTextureArg", "AlphaArg1", "AlphaArg2"),
        *members("cHcTextureStageState::eMaterialTexturePass", "MaterialTexturePass"),
    ]),
    Class("cHcPostProcessingMaterialDescriptors", POST_HEADER, properties=[
        Property("Material", "cHcPostProcessingMaterialDescriptor & ", form=CREATED_BY_COUNT, owned=True,
                 count="o->getMaterialCount()", set_count="o->setMaterialCount(n)", get="o->getMaterial(i)"),
    ]),
    Class("cHcPostProcessingMaterialDescriptor", POST_HEADER, properties=[
        Property("MaterialName", "cDeltaString", get="o->getMaterialName()",
                 set="o->setMaterialName(cFxString<char>(v))"),
        Property("FloatParam", "sFloat32", form=RESIZABLE_ARRAY, count="o->getFloatParamCount()",
                 set_count="o->setFloatParamCount(n)", get="o->getFloatParam(i)", set="o->setFloatParam(i, v)"),
        # Setting the count creates the vectors; each is then stored by value,
        # as a vector read from a file is not filled in place.
        Property("VectorParam", "cFxVector4", form=RESIZABLE_ARRAY, count="o->getVectorParamCount()",
                 set_count="o->setVectorParamCount(n)", get="o->getVectorParam(i)",
                 set="o->setVectorParam(i, v)"),
    ]),
    Class("cHcColour", "render/draw/colour.h", properties=[
        Property("Red", "sFloat32", member="mR"),
        Property("Green", "sFloat32", member="mG"),
        Property("Blue", "sFloat32", member="mB"),
        Property("Alpha", "sFloat32", member="mA"),
    ]),
    Class("cHcDrawEnumReflector", "render/draw/draw_enum_reflector.h", properties=[
        *members("cHcDrawStatistics::eDisplayMode", "DisplayMode"),
    ]),
]
