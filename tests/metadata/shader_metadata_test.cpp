// The generated records of the shader schema: every class with its
// properties in order, every enum of the console technique spelled exactly,
// and values through the thunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/draw_metadata.h"
#include "reflection/types/builtin_types.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/metadata_registry.h"
#include "render/shaders/shader_group.h"
#include "render/shaders/shader_set.h"
#include "render/shaders/shader_technique.h"
#include "render/shaders/shader_technique_wii.h"

namespace
{

// Property flag bits as the expected tables use them, compared with kDeltaResolved masked off.
// kArray marks a list form, and kOwned marks a pointer the object owns.
constexpr std::uint32_t kArray = 0x400;
constexpr std::uint32_t kOwned = 0x200;

// Nothing in this file registers records, so every lookup depends on the shader records already
// being in the registry when the tests run.
cDeltaClass classNamedInShaderMetadata(const char* name)
{
    return cDeltaClass(cFxName<char>(name));
}

// One expected property: its name, the registry name of its value type, and its flags without
// kDeltaResolved.
struct sProperty
{
    const char* name;
    const char* type;
    std::uint32_t flags;
};

// Prefix for types nested in the console technique class. Adjacent string literals join it to a
// short name at compile time, and it is undefined at the end of the file.
#define WII "cHcShaderTechniqueWii::"

// Must show: every class of the shader schema with its properties, in order,
// with the form's flags and the value's type.
TEST(ShaderMetadataTest, EveryClassAndPropertyIsFound)
{
    // The stage list is built in code because it is long. The eight channel properties come first,
    // and the rest are appended in declaration order, since the index check below depends on that
    // order.
    std::vector<sProperty> stage;
    for (const char* channel :
         {"TextureRedChannel", "TextureGreenChannel", "TextureBlueChannel", "TextureAlphaChannel",
          "VertexRedChannel", "VertexGreenChannel", "VertexBlueChannel", "VertexAlphaChannel"})
        stage.push_back({channel, WII "eColourChannel", 0});
    stage.insert(stage.end(), {{"TextureIndex", "sInt32", 0},
                               {"UVChannel", "sInt32", 0},
                               {"ReflectionMapped", "bool", 0},
                               {"AlphaInputA", WII "eAlphaInput", 0},
                               {"AlphaInputB", WII "eAlphaInput", 0},
                               {"AlphaInputC", WII "eAlphaInput", 0},
                               {"AlphaInputD", WII "eAlphaInput", 0},
                               {"AlphaOp", WII "eAlphaOp", 0},
                               {"AlphaBias", WII "eBias", 0},
                               {"AlphaScale", WII "eScale", 0},
                               {"AlphaConstant", WII "eAlphaConstant", 0},
                               {"AlphaOutput", WII "eOutput", 0},
                               {"ColourInputA", WII "eColourInput", 0},
                               {"ColourInputB", WII "eColourInput", 0},
                               {"ColourInputC", WII "eColourInput", 0},
                               {"ColourInputD", WII "eColourInput", 0},
                               {"ColourOp", WII "eColourOp", 0},
                               {"ColourScale", WII "eScale", 0},
                               {"ColourOutput", WII "eOutput", 0},
                               {"ColourBias", WII "eBias", 0},
                               {"ColourConstant", WII "eColourConstant", 0},
                               {"Clamp", "bool", 0},
                               {"IndirectTexture", "bool", 0},
                               {"IndirectTextureFormat", WII "eIndirectTextureFormat", 0},
                               {"IndirectBias", WII "eIndirectBias", 0},
                               {"IndirectScale", "sInt8", 0},
                               {"IndirectStage", "sInt8", 0},
                               {"IndirectMatrixMode", WII "eIndirectMatrixMode", 0},
                               {"IndirectSWrap", WII "eWrap", 0},
                               {"IndirectTWrap", WII "eWrap", 0},
                               {"IndirectBumpAlphaComponent", WII "eBumpAlphaComponent", 0},
                               {"IndirectAddPrevStageCoords", "bool", 0},
                               {"IndirectUseUnmodifiedCoordsForLOD", "bool", 0},
                               {"MaterialTexturePass", "cHcTextureStageState::eMaterialTexturePass", 0},
                               {"StageLightingChannel", WII "eLightingChannel", 0}});
    // Each case gives the class name, its flags without kDeltaResolved, its single base or null
    // for none, and its properties in record order. Light is a list of enum values, so it has
    // kArray without kOwned.
    const struct
    {
        const char* name;
        std::uint32_t flags;
        const char* base;
        std::vector<sProperty> properties;
    } cases[] = {
        {"cHcShaderGroup",
         kDeltaClassPolymorphic,
         nullptr,
         {{"Shader", "cHcMultiPlatformShaderSet*", kArray | kOwned},
          {"Fragment", "void*", kArray | kOwned},
          {"Pipeline", "void*", kArray | kOwned},
          {"SemanticSet", "void*", kArray | kOwned},
          {"ConstantSet", "void*", kArray | kOwned}}},
        {"cHcMultiPlatformShaderSet",
         kDeltaClassPolymorphic,
         nullptr,
         {{"Name", "cDeltaString", 0}, {"Item", "cHcPlatformTechniqueSet*", kArray | kOwned}}},
        {"cHcPlatformTechniqueSet",
         kDeltaClassPolymorphic,
         nullptr,
         {{"Platform", "cDeltaString", 0}, {"Item", "cHcShaderTechnique*", kArray | kOwned}}},
        {"cHcShaderTechnique",
         kDeltaClassPolymorphic,
         nullptr,
         {{"Requirement", "cHcTechniqueRequirement*", kArray | kOwned}, {"Shader", "cHcShader*", kOwned}}},
        {"cHcTechniqueRequirement",
         kDeltaClassPolymorphic,
         nullptr,
         {{"Name", "cDeltaString", 0}, {"MinNumber", "cDeltaString", 0}}},
        {"cHcShader", kDeltaClassPolymorphic | kDeltaClassAbstract, nullptr, {}},
        {"cHcShaderTechniqueWii",
         kDeltaClassPolymorphic,
         "cHcShader",
         {{"VertexFormat", WII "eVertexFormat", 0},
          {"PreferredVertexCreationFormat", WII "eVertexFormat", 0},
          {"LightingChannel", WII "eLightingChannel", 0},
          {"Pass", WII "cPass*", kArray | kOwned},
          {"LightType", WII "eLightType", 0},
          {"Light", WII "eLightType", kArray}}},
        {WII "cPass",
         0,
         nullptr,
         {{"BlendMode", WII "eBlendMode", 0},
          {"LogicMode", WII "eLogicMode", 0},
          {"ConstantColour0", "cHcColour", 0},
          {"ConstantColour1", "cHcColour", 0},
          {"ConstantColour2", "cHcColour", 0},
          {"ConstantColour3", "cHcColour", 0},
          {"NumTextures", "sUInt8", 0},
          {"Stage", WII "cStage*", kArray | kOwned},
          {"TexGen", WII "cTexGen*", kArray | kOwned},
          {"IndirectStage", WII "cIndirectStage*", kArray | kOwned},
          {"TextureMatrixEffect", WII "eTextureMatrixEffects", kArray},
          {"FrameAlphaMode", "eFixedAlphaMode", 0}}},
        {WII "cStage", 0, nullptr, stage},
        {WII "cTexGen",
         kDeltaClassPolymorphic,
         nullptr,
         {{"Func", WII "eTexGenFunc", 0},
          {"Source", WII "eTexGenSource", 0},
          {"Matrix", WII "eTexGenMatrix", 0}}},
        {WII "cIndirectStage",
         kDeltaClassPolymorphic,
         nullptr,
         {{"UVIndex", "sInt32", 0},
          {"TextureIndex", "sInt32", 0},
          {"SCoordScale", WII "eIndirectScaleFactor", 0},
          {"TCoordScale", WII "eIndirectScaleFactor", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cDeltaClass clazz = classNamedInShaderMetadata(c.name);
        // An assert rather than an expect, because the record is dereferenced next.
        ASSERT_TRUE(clazz.getExists());
        const sDeltaClass& record = *clazz.getRecord();
        EXPECT_STREQ(record.mName, c.name);
        EXPECT_EQ(record.mFlags & ~kDeltaResolved, c.flags);
        // The factory is null exactly for abstract classes; among these cases that is only
        // cHcShader.
        EXPECT_EQ(record.mNew == nullptr, (c.flags & kDeltaClassAbstract) != 0);
        // Every class here has at most one base, so the count is 1 when a base is named and 0 when
        // none is.
        ASSERT_EQ(record.mBaseCount, c.base != nullptr ? 1 : 0);
        if (c.base != nullptr)
        {
            EXPECT_STREQ(record.mBases[0].mBase.get()->mName, c.base);
        }
        // Asserting that the counts match first keeps c.properties[i] in range inside the loop.
        ASSERT_EQ(record.mPropertyCount, static_cast<int>(c.properties.size()));
        for (int i = 0; i < record.mPropertyCount; ++i)
        {
            const sProperty& expected = c.properties[i];
            SCOPED_TRACE(expected.name);
            const cDeltaProperty property = clazz.findProperty(cFxName<char>(expected.name));
            ASSERT_TRUE(property.getExists());
            // Finding by name must return the entry at index i, which checks the name and its
            // position at the same time.
            EXPECT_EQ(property.getEntry(), &record.mProperties[i]);
            EXPECT_EQ(property.getFlags() & ~kDeltaResolved, expected.flags);
            // The value type is compared by its registry name, so pointer forms are spelled with a
            // trailing star.
            EXPECT_EQ(property.getType().getName(), cFxName<char>(expected.type));
        }
    }
}

// Must show: the 25 enums of the console technique, each member spelled
// exactly, with its value, in declaration order.
TEST(ShaderMetadataTest, TechniqueEnumsAreSpelledExactly)
{
    // Each entry pairs an enum's short name with its members as the loop prints them: the name, a
    // space, the value, and a single space between members. The values are the stored ones, so
    // gaps such as 255 in eLightingChannel, or the skipped 4 and 8 in eIndirectMatrixMode, must
    // match exactly.
    const std::vector<std::pair<const char*, const char*>> enums = {
        {"eIndirectBias", "BIAS_NONE 0 BIAS_S 1 BIAS_T 2 BIAS_ST 3 BIAS_U 4 BIAS_SU 5 BIAS_TU 6 BIAS_STU 7"},
        {"eColourInput",
         "COLOURINPUT_REGPREVRGB 0 COLOURINPUT_REGPREVALPHA 1 COLOURINPUT_REG0RGB 2 COLOURINPUT_REG0ALPHA 3 "
         "COLOURINPUT_REG1RGB 4 COLOURINPUT_REG1ALPHA 5 COLOURINPUT_REG2RGB 6 COLOURINPUT_REG2ALPHA 7 "
         "COLOURINPUT_TEXTURERGB 8 COLOURINPUT_TEXTUREALPHA 9 COLOURINPUT_VERTEXRGB 10 "
         "COLOURINPUT_VERTEXALPHA 11 "
         "COLOURINPUT_ONE 12 COLOURINPUT_HALF 13 COLOURINPUT_CONSTANTCOLOUR 14 COLOURINPUT_ZERO 15"},
        {"eAlphaInput",
         "ALPHAINPUT_REGPREVALPHA 0 ALPHAINPUT_REG0ALPHA 1 ALPHAINPUT_REG1ALPHA 2 ALPHAINPUT_REG2ALPHA 3 "
         "ALPHAINPUT_TEXTUREALPHA 4 ALPHAINPUT_VERTEXALPHA 5 ALPHAINPUT_CONSTANTALPHA 6 ALPHAINPUT_ZERO 7"},
        {"eOutput", "OUTPUT_PREV 0 OUTPUT_REG0 1 OUTPUT_REG1 2 OUTPUT_REG2 3"},
        {"eLightingChannel", "CHANNEL_COLOUR0A0 4 CHANNEL_COLOUR1A1 5 CHANNEL_COLOUR_NULL 255"},
        {"eIndirectTextureFormat", "FORMAT_EIGHTBIT 0 FORMAT_FIVEBIT 1 FORMAT_FOURBIT 2 FORMAT_THREEBIT 3"},
        {"eScale", "SCALE_1 0 SCALE_2 1 SCALE_4 2 DIVIDE_2 3"},
        {"eBumpAlphaComponent", "BUMPALPHA_OFF 0 BUMPALPHA_S 1 BUMPALPHA_T 2 BUMPALPHA_U 3"},
        {"eTextureMatrixEffects", "TME_NOTHING 0 TME_NORMALS_TO_EYE_SPACE 1 TME_BINORMALS_TO_EYE_SPACE 2"},
        {"eBias", "BIAS_ZERO 0 BIAS_ADDHALF 1 BIAS_SUBHALF 2"},
        {"eVertexFormat",
         "VF_NONE 0 VF_POS 1 VF_POSTEX 2 VF_POSCOL 3 VF_POSCOLTEX 4 VF_POSNORMTEX 5 VF_POSNORMCOLTEX 6 "
         "VF_POSNORMTEXWEIGHT 7 NUM_VERTEX_FORMATS 8"},
        {"eTexGenSource",
         "TEXGENSRC_POSITION 0 TEXGENSRC_NORMAL 1 TEXGENSRC_BINORMAL 2 TEXGENSRC_TANGENT 3 TEXGENSRC_TEX0 4 "
         "TEXGENSRC_TEX1 5 TEXGENSRC_TEX2 6 TEXGENSRC_TEX3 7 TEXGENSRC_TEX4 8 TEXGENSRC_TEX5 9 "
         "TEXGENSRC_TEX6 10 "
         "TEXGENSRC_TEX7 11 TEXGENSRC_TEXCOORD0 12 TEXGENSRC_TEXCOORD1 13 TEXGENSRC_TEXCOORD2 14 "
         "TEXGENSRC_TEXCOORD3 15 TEXGENSRC_TEXCOORD4 16 TEXGENSRC_TEXCOORD5 17 TEXGENSRC_TEXCOORD6 18 "
         "TEXGENSRC_COLOUR0 19 TEXGENSRC_COLOUR1 20"},
        {"eIndirectMatrixMode",
         "IMM_OFF 0 IMM_0SCALE0 1 IMM_1SCALE1 2 IMM_2SCALE2 3 IMM_SSCALE0 5 IMM_SSCALE1 6 IMM_SSCALE2 7 "
         "IMM_TSCALE0 9 IMM_TSCALE1 10 IMM_TSCALE2 11"},
        {"eTexGenMatrix", "TEXGENMTX_MATRIX0 30 TEXGENMTX_MATRIX1 33 TEXGENMTX_MATRIX2 36 TEXGENMTX_MATRIX3 "
                          "39 TEXGENMTX_MATRIX4 42 "
                          "TEXGENMTX_MATRIX5 45 TEXGENMTX_MATRIX6 48 TEXGENMTX_MATRIX7 51 TEXGENMTX_MATRIX8 "
                          "54 TEXGENMTX_MATRIX9 57 "
                          "TEXGENMTX_IDENTITY 60"},
        {"eLogicMode",
         "CLEAR 0 SET 1 COPY 2 INVCOPY 3 NOOP 4 INV 5 AND 6 NAND 7 OR 8 NOR 9 XOR 10 EQUIV 11 REVAND 12 "
         "INVAND 13 REVOR 14 INVOR 15"},
        {"eLightType", "LT_NONE 0 LT_POINT 1 LT_DIRECTIONAL 2 LT_SPOT 3"},
        {"eTexGenFunc",
         "TEXGENFUNC_MATRIX3X4 0 TEXGENFUNC_MATRIX2X4 1 TEXGENFUNC_BUMP0 2 TEXGENFUNC_BUMP1 3 "
         "TEXGENFUNC_BUMP2 4 "
         "TEXGENFUNC_BUMP3 5 TEXGENFUNC_BUMP4 6 TEXGENFUNC_BUMP5 7 TEXGENFUNC_BUMP6 8 TEXGENFUNC_BUMP7 9 "
         "TEXGENFUNC_COLOURRG 10"},
        {"eColourOp",
         "COLOUROP_PLUS 0 COLOUROP_MINUS 1 COLOUROP_GREATERTHANR 2 COLOUROP_EQUALR 3 COLOUROP_GREATERTHANGR "
         "4 "
         "COLOUROP_EQUALRG 5 COLOUROP_GREATERTHANBGR 6 COLOUROP_EQUALBGR 7 COLOUROP_GREATERTHANRGB 8 "
         "COLOUROP_EQUALRGB 9"},
        {"eAlphaOp",
         "ALPHAOP_PLUS 0 ALPHAOP_MINUS 1 ALPHAOP_GREATERTHANR 2 ALPHAOP_EQUALR 3 ALPHAOP_GREATERTHANGR 4 "
         "ALPHAOP_EQUALRG 5 ALPHAOP_GREATERTHANBGR 6 ALPHAOP_EQUALBGR 7 ALPHAOP_GREATERTHANA 8 "
         "ALPHAOP_EQUALA 9"},
        {"eAlphaConstant",
         "ALPHACONST_ONE 0 ALPHACONST_SEVENEIGHTHS 1 ALPHACONST_SIXEIGHTHS 2 ALPHACONST_FIVEEIGHTHS 3 "
         "ALPHACONST_FOUREIGHTHS 4 ALPHACONST_THREEEIGHTHS 5 ALPHACONST_TWOEIGHTHS 6 ALPHACONST_ONEEIGHTHS 7 "
         "ALPHACONST_REG0R 16 ALPHACONST_REG1R 17 ALPHACONST_REG2R 18 ALPHACONST_REG3R 19 ALPHACONST_REG0G "
         "20 "
         "ALPHACONST_REG1G 21 ALPHACONST_REG2G 22 ALPHACONST_REG3G 23 ALPHACONST_REG0B 24 ALPHACONST_REG1B "
         "25 "
         "ALPHACONST_REG2B 26 ALPHACONST_REG3B 27 ALPHACONST_REG0A 28 ALPHACONST_REG1A 29 ALPHACONST_REG2A "
         "30 "
         "ALPHACONST_REG3A 31"},
        {"eIndirectScaleFactor", "SCALE_NONE 0 SCALE_ONEOVER2 1 SCALE_ONEOVER4 2 SCALE_ONEOVER8 3 "
                                 "SCALE_ONEOVER16 4 SCALE_ONEOVER32 5 "
                                 "SCALE_ONEOVER64 6 SCALE_ONEOVER128 7 SCALE_ONEOVER256 8"},
        {"eWrap", "WRAP_OFF 0 WRAP_256 1 WRAP_128 2 WRAP_64 3 WRAP_32 4 WRAP_16 5 ZERO 6"},
        {"eColourChannel", "CHANNEL_RED 0 CHANNEL_GREEN 1 CHANNEL_BLUE 2 CHANNEL_ALPHA 3"},
        {"eColourConstant",
         "COLOURCONST_ONE 0 COLOURCONST_SEVENEIGHTHS 1 COLOURCONST_SIXEIGHTHS 2 COLOURCONST_FIVEEIGHTHS 3 "
         "COLOURCONST_FOUREIGHTHS 4 COLOURCONST_THREEEIGHTHS 5 COLOURCONST_TWOEIGHTHS 6 "
         "COLOURCONST_ONEEIGHTHS 7 "
         "COLOURCONST_REG0RGB 12 COLOURCONST_REG1RGB 13 COLOURCONST_REG2RGB 14 COLOURCONST_REG3RGB 15 "
         "COLOURCONST_REG0RRR 16 COLOURCONST_REG1RRR 17 COLOURCONST_REG2RRR 18 COLOURCONST_REG3RRR 19 "
         "COLOURCONST_REG0GGG 20 COLOURCONST_REG1GGG 21 COLOURCONST_REG2GGG 22 COLOURCONST_REG3GGG 23 "
         "COLOURCONST_REG0BBB 24 COLOURCONST_REG1BBB 25 COLOURCONST_REG2BBB 26 COLOURCONST_REG3BBB 27 "
         "COLOURCONST_REG0AAA 28 COLOURCONST_REG1AAA 29 COLOURCONST_REG2AAA 30 COLOURCONST_REG3AAA 31"},
        {"eBlendMode", "BLEND 0 LOGIC 1"},
    };
    // Guards the table itself: a dropped or duplicated row changes the count even when every
    // remaining row would pass.
    ASSERT_EQ(enums.size(), 25u);
    for (const auto& [shortName, members] : enums)
    {
        // Enums are registered under their full nested name, so the short name gets the class
        // prefix. findType gives null for an unknown name, which is why the assert comes before
        // the dereference.
        const std::string name = std::string(WII) + shortName;
        SCOPED_TRACE(name);
        sDeltaType* type = cDeltaMetaDataRegistry::getRegistered().findType(cFxName<char>(name.c_str()));
        ASSERT_NE(type, nullptr);
        // The enum detail is read only after the kind is confirmed as an enum.
        ASSERT_EQ(type->mKind & kDeltaKindMask, DELTA_KIND_ENUM);
        const sDeltaEnum& record = *type->mDetail.mEnum.get();
        EXPECT_EQ(std::string(record.mName), name);
        // Rebuilds the spelling from the record. For eBlendMode this gives BLEND 0 LOGIC 1, so a
        // member that is out of order, misspelled or valued differently changes the string.
        std::ostringstream found;
        for (int i = 0; i < record.mMemberCount; ++i)
            found << (i > 0 ? " " : "") << record.mMembers[i].mName << ' ' << record.mMembers[i].mValue;
        EXPECT_EQ(found.str(), members);
    }
}

// Must show: values set through the thunks read back; the write-only vertex
// format leaves a read's slot untouched and reads back through the
// preferred vertex creation format.
TEST(ShaderMetadataTest, ValuesSetThroughTheThunksReadBack)
{
    // The slot starts at -7, a value no vertex format uses, so an untouched slot can be told apart
    // from a written one.
    const cDeltaClass wii = classNamedInShaderMetadata("cHcShaderTechniqueWii");
    cHcShaderTechniqueWii technique;
    std::int32_t format = cHcShaderTechniqueWii::VF_POSNORMTEX;
    wii.findProperty(cFxName<char>("VertexFormat")).invokeSet(&technique, &format, 0);
    std::int32_t slot = -7;
    wii.findProperty(cFxName<char>("VertexFormat")).invokeGet(&technique, &slot, 0);
    EXPECT_EQ(slot, -7);
    wii.findProperty(cFxName<char>("PreferredVertexCreationFormat")).invokeGet(&technique, &slot, 0);
    EXPECT_EQ(slot, cHcShaderTechniqueWii::VF_POSNORMTEX);

    const cDeltaClass stageClass = classNamedInShaderMetadata(WII "cStage");
    cHcShaderTechniqueWii::cStage stage;
    // The enum slot is 32-bit, and the result is checked on the member directly rather than
    // through a get.
    std::int32_t wrap = cHcShaderTechniqueWii::ZERO;
    stageClass.findProperty(cFxName<char>("IndirectTWrap")).invokeSet(&stage, &wrap, 0);
    EXPECT_EQ(stage.mIndirectTWrap, cHcShaderTechniqueWii::ZERO);
    // IndirectScale is an 8-bit signed value reached through a 64-bit slot. Zeroing the slot
    // before the get shows that -3 comes back from the field, sign-extended.
    std::int64_t scale = -3;
    stageClass.findProperty(cFxName<char>("IndirectScale")).invokeSet(&stage, &scale, 0);
    scale = 0;
    stageClass.findProperty(cFxName<char>("IndirectScale")).invokeGet(&stage, &scale, 0);
    EXPECT_EQ(scale, -3);

    cHcMultiPlatformShaderSet set;
    // A string property needs a constructed cDeltaString in the slot, placed here from a 16-bit
    // literal. It is destroyed right after the set, so the set must keep its own copy for getName
    // to read Water afterwards.
    alignas(cDeltaString) unsigned char text[sizeof(cDeltaString)];
    ::new (text) cDeltaString(u"Water");
    classNamedInShaderMetadata("cHcMultiPlatformShaderSet").findProperty(cFxName<char>("Name")).invokeSet(&set, text, 0);
    reinterpret_cast<cDeltaString*>(text)->~cDeltaString();
    EXPECT_EQ(set.getName(), cFxString<char>("Water"));
}

// Fragments and pipelines given by a file are not kept; semantic sets are,
// up to their capacity.
TEST(ShaderMetadataTest, FragmentAndPipelineInsertsKeepNothing)
{
    const cDeltaClass groupClass = classNamedInShaderMetadata("cHcShaderGroup");
    cHcShaderGroup group;
    int element = 0;
    // Each insert takes the address of a void* holding the element, here a local int, since only
    // the pointer value is handed over.
    void* pointer = &element;
    for (const char* list : {"Fragment", "Pipeline", "SemanticSet"})
        groupClass.findProperty(cFxName<char>(list)).invokeInsert(&group, &pointer, nullptr);
    // Fragment and Pipeline report zero after their inserts, while the semantic set holds the
    // exact pointer that was given.
    EXPECT_EQ(group.getFragmentCount(), 0);
    EXPECT_EQ(group.getPipelineCount(), 0);
    ASSERT_EQ(group.getSemanticSetCount(), 1);
    EXPECT_EQ(group.getSemanticSet(0), &element);
}

} // namespace

#undef WII
