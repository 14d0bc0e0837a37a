// The generated records of the material schema: every class with its
// flattened properties and their thunks, the enums spelled exactly, the
// attributes, and materials, pass states and post-processing descriptors
// loaded from XML object streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/memory/temporary.h"
#include "metadata/draw_metadata.h"
#include "reflection/streams/serializer.h"
#include "reflection/streams/xml_stream.h"
#include "reflection/types/delta_attributes.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/metadata_registry.h"
#include "render/draw/draw_enum_reflector.h"
#include "render/materials/animated_material.h"
#include "render/materials/collision_material.h"
#include "render/materials/explicit_state_material.h"
#include "render/shaders/shader_pass_state.h"
#include "render/textures/texture.h"
#include "render/viewports/post_processing_material.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/reflection/memory_file.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Flag bits that the tables below expect in a property's flags. In every entry that has kArray,
// the hooks include a count thunk "c". kOwned appears only on pointer-typed properties, alone or
// together with kArray.
constexpr std::uint32_t kArray = 0x400;
constexpr std::uint32_t kOwned = 0x200;

// Wraps the plain name in a cFxName and makes a class handle from it. The schema test checks
// getExists before it reads the record, so a misspelt name fails there and not on a null record.
cDeltaClass classNamed(const char* name)
{
    return cDeltaClass(cFxName<char>(name));
}

// Finds a property by name on the named class. The loading tests call getRecord on the result and
// use it without a check, so they may pass only names that exist; attributeOf is the one caller
// that tests the record for null.
cDeltaProperty propertyOf(const char* className, const char* property)
{
    return classNamed(className).findProperty(cFxName<char>(property));
}

// --- Records ------------------------------------------------------------------------

// One property as the records give it. The hooks: g get, s set, c count,
// n set count.
struct sProperty
{
    // Class-qualified for nested types, exactly as getType().getName() reports it.
    const char* mName;
    const char* mType;
    // Compared after kDeltaResolved is masked out, so only kArray and kOwned belong here.
    std::uint32_t mFlags;
    // Letters in the fixed order g, s, c, n, because the comparison with hooksOf's result is plain
    // string equality.
    const char* mHooks;
};

// Appends one letter for each thunk the record has, always in the order get, set, count,
// set-count. For example, a per-texture array with get, set and count but no set-count gives
// "gsc", and a write-only colour gives "s".
std::string hooksOf(const sDeltaProperty& record)
{
    std::string hooks;
    hooks += record.mGet != nullptr ? "g" : "";
    hooks += record.mSet != nullptr ? "s" : "";
    hooks += record.mGetCount != nullptr ? "c" : "";
    hooks += record.mSetCount != nullptr ? "n" : "";
    return hooks;
}

// The base material's 16 properties in record order. The order matters because entry i is checked
// against the record's mProperties[i]. The collision material reuses this list unchanged, since it
// has no properties of its own.
const std::vector<sProperty> kBaseProperties = {
    {"ShaderName", "cDeltaString", 0, "gs"},
    {"TextureByName", "cDeltaString", kArray, "gscn"},
    {"Name", "cDeltaString", 0, "gs"},
    {"CollisionSurface", "cDeltaString", 0, "gs"},
    {"ViewFacing", "cHcBaseMaterial::eViewFacing", 0, "s"},
    {"Visible", "bool", 0, "gs"},
    {"Collidable", "bool", 0, "gs"},
    {"SuppressFog", "bool", 0, "gs"},
    {"HasCustomMaxVisibleDistance", "bool", 0, "gs"},
    {"SuppressClip", "bool", 0, "gs"},
    {"ZBias", "sUInt32", 0, "gs"},
    {"InstancedRendering", "bool", 0, "gs"},
    {"CustomMaxVisibleDistance", "sFloat32", 0, "gs"},
    {"VertexType", "cHcVertexType*", 0, "gs"},
    {"PassPlatformData", "cHcMaterialPassPlatformBase*", kArray | kOwned, "gscn"},
    {"ShaderByRef", "cHcShader*", kOwned, "s"},
};

// The explicit-state material's 24 own properties, which come after the base ones in its flattened
// record. The plain colours have only a set thunk, while their AsVec forms have get and set. The
// per-texture arrays have a count but no set-count thunk: their length follows the texture names,
// as PerTextureArraysFollowTheTextureNames shows.
const std::vector<sProperty> kExplicitOwnProperties = {
    {"Diffuse", "cHcColour", 0, "s"},
    {"Ambient", "cHcColour", 0, "s"},
    {"Emissive", "cHcColour", 0, "s"},
    {"SpecularColour", "cHcColour", 0, "s"},
    {"DiffuseAsVec", "cFxVector4", 0, "gs"},
    {"AmbientAsVec", "cFxVector4", 0, "gs"},
    {"EmissiveAsVec", "cFxVector4", 0, "gs"},
    {"SpecularColourAsVec", "cFxVector4", 0, "gs"},
    {"SpecularPower", "sFloat32", 0, "gs"},
    {"TextureAddrModeU", "eHcTextureAddrMode", kArray, "gsc"},
    {"TextureAddrModeV", "eHcTextureAddrMode", kArray, "gsc"},
    {"TextureAddrModeW", "eHcTextureAddrMode", kArray, "gsc"},
    {"MagFilter", "eHcFilterMode", kArray, "gsc"},
    {"MinFilter", "eHcFilterMode", kArray, "gsc"},
    {"MipFilter", "eHcFilterMode", kArray, "gsc"},
    {"MipLodBias", "sFloat32", kArray, "gsc"},
    {"ZWriteEnabled", "bool", 0, "gs"},
    {"ZTestType", "eHcZTestType", 0, "gs"},
    {"AlphaTestType", "eHcAlphaTestType", 0, "gs"},
    {"AlphaRef", "sUInt32", 0, "gs"},
    {"FrameAlphaMode", "cHcExplicitStateMaterial::eAlphaMode", 0, "gs"},
    {"BackFaceCulled", "bool", 0, "gs"},
    {"LightGlowFadeDistance", "sFloat32", 0, "gs"},
    {"VertexFormat", "sUInt32", 0, "s"},
};

// Takes the first list by value, so the caller's table is left as it was and the copy is extended.
// Inherited properties come first, then the derived ones, which matches the flattened order.
std::vector<sProperty> joined(std::vector<sProperty> first, const std::vector<sProperty>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Must show: every class of the schema with its flattened properties in
// order, the form's flags and thunks and the value's type; 16 properties for
// the base and collision materials, 40 for the explicit-state material and 42
// for the animated one.
TEST(MaterialSchemaTest, EveryClassHasItsFlattenedProperties)
{
    // 16 base properties plus 24 own properties gives the 40 asserted below.
    const std::vector<sProperty> explicitState = joined(kBaseProperties, kExplicitOwnProperties);
    // The animated material adds two array properties after the 40. TextureAnimator is owned and
    // has no set thunk, so its hooks are "gcn".
    const std::vector<sProperty> animated =
        joined(explicitState,
               {{"UVController", "cHcAnimatedMaterial::cUVControllerDesc", kArray, "gscn"},
                {"TextureAnimator", "cHcAnimatedMaterial::cTextureAnimator*", kArray | kOwned, "gcn"}});
    // These checks test the tables themselves, so a miscounted table fails here with a clear
    // message, before any record is compared with it.
    ASSERT_EQ(kBaseProperties.size(), 16u);
    ASSERT_EQ(explicitState.size(), 40u);
    ASSERT_EQ(animated.size(), 42u);
    // Every polymorphic class in the cases below carries this bit; only cHcBaseMaterial adds
    // kDeltaClassAbstract.
    const std::uint32_t polymorphic = kDeltaClassPolymorphic;
    // One class per case. mBase is null for a class with no base, and an empty property list means
    // the record must have zero properties.
    const struct
    {
        const char* mName;
        std::uint32_t mFlags;
        const char* mBase;
        std::vector<sProperty> mProperties;
    } cases[] = {
        {"cHcBaseMaterial", polymorphic | kDeltaClassAbstract, nullptr, kBaseProperties},
        {"cHcExplicitStateMaterial", polymorphic, "cHcBaseMaterial", explicitState},
        {"cHcAnimatedMaterial", polymorphic, "cHcExplicitStateMaterial", animated},
        {"cHcAnimatedMaterial::cTextureAnimator",
         0,
         nullptr,
         {{"StageIndex", "sUInt32", 0, "gs"},
          {"FrameRate", "sFloat32", 0, "gs"},
          {"Frame", "cDeltaString", kArray, "gscn"}}},
        {"cHcAnimatedMaterial::cUVControllerDesc",
         0,
         nullptr,
         {{"UVChannel", "sUInt32", 0, "gs"},
          {"SpeedU", "sFloat32", 0, "gs"},
          {"SpeedV", "sFloat32", 0, "gs"}}},
        {"cHcCollisionMaterial", polymorphic, "cHcBaseMaterial", kBaseProperties},
        {"cHcMaterialPassPlatformBase", polymorphic, nullptr, {}},
        {"cHcMaterialPassWii",
         polymorphic,
         "cHcMaterialPassPlatformBase",
         {{"UScale", "sFloat32", 0, "gs"},
          {"VScale", "sFloat32", 0, "gs"},
          {"UOffset", "sFloat32", 0, "gs"},
          {"VOffset", "sFloat32", 0, "gs"}}},
        {"cHcShaderPassState",
         0,
         nullptr,
         {{"FrameAlphaMode", "eFixedAlphaMode", 0, "gs"},
          {"Stage", "cHcTextureStageState*", kArray | kOwned, "gcn"},
          {"RenderState", "cHcShaderPassState::cRenderState", kArray, "gscn"}}},
        {"cHcShaderPassState::cRenderState",
         0,
         nullptr,
         {{"Type", "eHcRenderState", 0, "gs"}, {"Value", "sUInt32", 0, "gs"}}},
        {"cHcTextureStageState",
         0,
         nullptr,
         {{"ColorOp", "eHcTextureOp", 0, "gs"},
          {"ColorArg1", "eHcTextureArg", 0, "gs"},
          {"ColorArg2", "eHcTextureArg", 0, "gs"},
          {"AlphaOp", "eHcTextureOp", 0, "gs"},
          {"AlphaArg1", "eHcTextureArg", 0, "gs"},
          {"AlphaArg2", "eHcTextureArg", 0, "gs"},
          {"MaterialTexturePass", "cHcTextureStageState::eMaterialTexturePass", 0, "gs"}}},
        {"cHcPostProcessingMaterialDescriptors",
         0,
         nullptr,
         {{"Material", "cHcPostProcessingMaterialDescriptor*", kArray | kOwned, "gcn"}}},
        {"cHcPostProcessingMaterialDescriptor",
         0,
         nullptr,
         {{"MaterialName", "cDeltaString", 0, "gs"},
          {"FloatParam", "sFloat32", kArray, "gscn"},
          {"VectorParam", "cFxVector4", kArray, "gscn"}}},
        {"cHcColour",
         0,
         nullptr,
         {{"Red", "sFloat32", 0, "gs"},
          {"Green", "sFloat32", 0, "gs"},
          {"Blue", "sFloat32", 0, "gs"},
          {"Alpha", "sFloat32", 0, "gs"}}},
        {"cHcDrawEnumReflector", 0, nullptr, {{"DisplayMode", "cHcDrawStatistics::eDisplayMode", 0, "gs"}}},
    };
    // Each case is traced by its class name, so a failure inside the property loop shows both the
    // class and the property.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // Looked up through the registry by name; ASSERT stops the case before getRecord is
        // dereferenced for a class that is absent.
        const cDeltaClass clazz = classNamed(c.mName);
        ASSERT_TRUE(clazz.getExists());
        const sDeltaClass& record = *clazz.getRecord();
        // kDeltaResolved is masked out so that only the bits the table declares are compared.
        EXPECT_EQ(record.mFlags & ~kDeltaResolved, c.mFlags);
        // Ties the factory to abstractness: the abstract class must have no mNew, and every other
        // class listed must have one.
        EXPECT_EQ(record.mNew == nullptr, (c.mFlags & kDeltaClassAbstract) != 0);
        // Each class here has at most one base. ASSERT rather than EXPECT, because the next line
        // reads mBases[0].
        ASSERT_EQ(record.mBaseCount, c.mBase != nullptr ? 1 : 0);
        if (c.mBase != nullptr)
        {
            // The base is compared by the name in its own record, not by pointer.
            EXPECT_STREQ(record.mBases[0].mBase.get()->mName, c.mBase);
        }
        // ASSERT, so a wrong count stops the case before the loop indexes c.mProperties past its
        // end.
        ASSERT_EQ(record.mPropertyCount, static_cast<int>(c.mProperties.size()));
        for (int i = 0; i < record.mPropertyCount; ++i)
        {
            const sProperty& expected = c.mProperties[i];
            SCOPED_TRACE(expected.mName);
            // Looks up by name and then demands the very entry at index i, which proves both that
            // the name exists and that it sits at the expected place in the flattened order.
            const cDeltaProperty property = clazz.findProperty(cFxName<char>(expected.mName));
            ASSERT_TRUE(property.getExists());
            EXPECT_EQ(property.getEntry(), &record.mProperties[i]);
            EXPECT_EQ(property.getFlags() & ~kDeltaResolved, expected.mFlags);
            EXPECT_EQ(property.getType().getName(), cFxName<char>(expected.mType));
            // hooksOf turns the record's thunk pointers into letters, so for example a missing
            // set-count thunk shows up as "gsc" against "gscn".
            EXPECT_EQ(hooksOf(*property.getRecord()), expected.mHooks);
        }
    }
}

// Must show: the enums of the schema, each member spelled exactly (the
// misspelt HC_TEXTUE_ADDR_MODE_DWORD included), with its value, in
// declaration order.
TEST(MaterialSchemaTest, EnumsAreSpelledExactlyInDeclarationOrder)
{
    // Each enum paired with its members as "NAME value" joined by single spaces, in declaration
    // order. Values need not be ascending or unique: eHcZTestType gives both HC_ZTEST_DEFAULT and
    // HC_ZTEST_LESSEQUAL the value 3.
    const std::vector<std::pair<const char*, const char*>> enums = {
        {"cHcBaseMaterial::eViewFacing", "NOT_VIEW_FACING 0 VIEW_FACING 1 UPRIGHT_VIEW_FACING 2"},
        {"cHcExplicitStateMaterial::eAlphaMode",
         "ALPHA_MODE_NONE 0 ALPHA_MODE_ADD 1 ALPHA_MODE_BLEND 2 ALPHA_MODE_ADD_FIRST 3 "
         "ALPHA_MODE_BLEND_FIRST 4 "
         "ALPHA_MODE_ADD_NO_ALPHA 5 ALPHA_MODE_MOD2X 6 ALPHA_MODE_BLEND_MOD2X 7 ALPHA_MODE_ADD_MOD2X 8 "
         "ALPHA_MODE_ADD_NO_ALPHA_MOD2X 9 ALPHA_MODE_ADD_NO_TEXTURE_ALPHA_MOD2X 10 ALPHA_MODE_SUBTRACT 11 "
         "NUM_ALPHA_MODES 12"},
        {"eHcZTestType",
         "HC_ZTEST_NEVER 0 HC_ZTEST_GREATER 4 HC_ZTEST_GREATEREQUAL 6 HC_ZTEST_ALWAYS 7 "
         "HC_ZTEST_DEFAULT 3 HC_ZTEST_LESS 1 HC_ZTEST_LESSEQUAL 3 HC_ZTEST_FORCE_DWORD 2147483647"},
        {"eHcAlphaTestType",
         "HC_ALPHATEST_NEVER 0 HC_ALPHATEST_LESS 1 HC_ALPHATEST_EQUAL 2 HC_ALPHATEST_LESSEQUAL 3 "
         "HC_ALPHATEST_GREATER 4 HC_ALPHATEST_NOTEQUAL 5 HC_ALPHATEST_GREATEREQUAL 6 HC_ALPHATEST_ALWAYS 7 "
         "HC_ALPHATEST_FORCE_DWORD 2147483647"},
        {"eHcTextureAddrMode", "HC_TEXTURE_ADDR_MODE_WRAP 1 HC_TEXTURE_ADDR_MODE_CLAMP 0 "
                               "HC_TEXTURE_ADDR_MODE_MIRROR 2 HC_TEXTURE_ADDR_MODE_BORDER -1 "
                               "HC_TEXTUE_ADDR_MODE_DWORD 2147483647"},
        {"eHcFilterMode", "HC_FILTER_MODE_DISABLE -1 HC_FILTER_MODE_NEAREST_POINT 0 HC_FILTER_MODE_LINEAR 1 "
                          "HC_FILTER_MODE_ANISOTROPIC 5 HC_FILTER_FORCE_DWORD 2147483647"},
        {"eFixedAlphaMode", "FIXED_ALPHA_MODE_DISABLE 0 FIXED_ALPHA_MODE_BLEND 1 FIXED_ALPHA_MODE_ADDITIVE 2 "
                            "FIXED_ALPHA_MODE_SUBTRACTIVE 3 FIXED_ALPHA_MODE_BLEND_INVALPHA 4 "
                            "FIXED_ALPHA_MODE_BLEND_DESTALPHA 5 "
                            "FIXED_ALPHA_MODE_MUL_DESTALPHA 6 FIXED_ALPHA_MODE_ADDITIVE_NO_ALPHA 7 "
                            "FIXED_ALPHA_MODE_ADD_DESTALPHA 8 "
                            "FIXED_ALPHA_MODE_JUST_WRITE_ALPHA 9 NUM_FIXED_ALPHA_MODES 10"},
        {"eHcRenderState", "HC_RENDER_STATE_ZWRITE_ENABLED 1 HC_RENDER_STATE_ALPHA_TEST_ENABLED 2 "
                           "HC_RENDER_STATE_COLOUR_WRITE_ENABLED 6 HC_RENDER_STATE_ZTEST_TYPE 7 "
                           "HC_RENDER_STATE_ANTIALIASLINE 8 "
                           "HC_RENDER_STATE_FORCE_DWORD 2147483647"},
        {"eHcTextureOp", "TEXTUREOP_MODULATE 0 TEXTUREOP_MODULATE2X 1 TEXTUREOP_SELECTARG1 2 "
                         "TEXTUREOP_SELECTARG2 3 TEXTUREOP_FORCE_DWORD 2147483647"},
        {"eHcTextureArg",
         "TEXTUREARG_TEXTURE 0 TEXTUREARG_DIFFUSE 1 TEXTUREARG_CURRENT 2 TEXTUREARG_FORCE_DWORD 2147483647"},
        {"cHcTextureStageState::eMaterialTexturePass",
         "MTP_UNTEXTURED -2 MTP_DEFAULT -1 MTP_0 0 MTP_1 1 MTP_2 2 MTP_3 3 MTP_4 4 MTP_5 5 MTP_6 6 MTP_7 7 "
         "NUM_MATERIAL_TEXTURE_PASSES 8"},
        {"cHcDrawStatistics::eDisplayMode", "DISPLAY_NORMAL 0 DISPLAY_STRIPS 1 DISPLAY_NODES 2 DISPLAY_ROOMS "
                                            "3 DISPLAY_MATERIALS 4 NUM_DISPLAY_MODES "
                                            "5"},
    };
    // Each enum is traced by name, so a mismatch shows which enum's string differs.
    for (const auto& [name, members] : enums)
    {
        SCOPED_TRACE(name);
        // Looked up as a type in the registered registry, not as a class. ASSERT stops before a
        // null type is dereferenced.
        sDeltaType* type = cDeltaMetaDataRegistry::getRegistered().findType(cFxName<char>(name));
        ASSERT_NE(type, nullptr);
        // The kind bits are masked so that only the enum kind is tested, whatever other bits mKind
        // carries.
        ASSERT_EQ(type->mKind & kDeltaKindMask, DELTA_KIND_ENUM);
        const sDeltaEnum& record = *type->mDetail.mEnum.get();
        EXPECT_STREQ(record.mName, name);
        std::ostringstream found;
        // Writes a space before every member but the first, so three members come out as "A 0 B 1
        // C 2", with no leading or trailing space to upset the exact comparison.
        for (int i = 0; i < record.mMemberCount; ++i)
            found << (i > 0 ? " " : "") << record.mMembers[i].mName << ' ' << record.mMembers[i].mValue;
        EXPECT_EQ(found.str(), members);
    }
}

// The attribute of a property, or null.
const cDeltaAttribute* attributeOf(const char* className, const char* property)
{
    // Returns null when the property has no record or no attribute function. The list is produced
    // by calling mAttributes. It returns the attribute only when the list holds exactly one, so a
    // property with two attributes reads as having none.
    const sDeltaProperty* record = propertyOf(className, property).getRecord();
    if (record == nullptr || record->mAttributes == nullptr)
        return nullptr;
    const sDeltaAttributeList* list = record->mAttributes();
    return list->mCount == 1 ? list->mAttributes[0] : nullptr;
}

// The dynamic_cast uses T exactly as deduced from the argument. Passing 0 instead of 0u would look
// for cDeltaDefaultValue<int>, and the ASSERT would fail even though a default exists.
template <class T> void expectDefault(const char* className, const char* property, const T& value)
{
    SCOPED_TRACE(property);
    const auto* attribute = dynamic_cast<const cDeltaDefaultValue<T>*>(attributeOf(className, property));
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->getDefaultValue(), value);
}

// The attributes record the defaults of the tables and the only owners; the
// enum defaults are member names.
TEST(MaterialSchemaTest, AttributesRecordTheDefaultsAndTheOnlyOwners)
{
    // Short names for the two classes that declare the flag properties tested below.
    const char* base = "cHcBaseMaterial";
    const char* state = "cHcExplicitStateMaterial";
    // The first letter picks the declaring class: only ZWriteEnabled starts with 'Z' and lives on
    // the explicit-state material; the others belong to the base.
    for (const char* flag : {"Visible", "Collidable", "ZWriteEnabled"})
        expectDefault(flag[0] == 'Z' ? state : base, flag, true);
    // Likewise only BackFaceCulled starts with 'B' and belongs to the explicit-state material.
    for (const char* flag : {"SuppressFog", "HasCustomMaxVisibleDistance", "SuppressClip",
                             "InstancedRendering", "BackFaceCulled"})
        expectDefault(flag[0] == 'B' ? state : base, flag, false);
    // The literal's type chooses the template argument: 0u for the sUInt32 properties, 0.0f for
    // the float one.
    expectDefault(base, "ZBias", 0u);
    expectDefault(state, "AlphaRef", 0u);
    expectDefault(base, "CustomMaxVisibleDistance", 0.0f);
    // Enum defaults are stored as char16_t strings holding the member's name, not its numeric
    // value.
    expectDefault(state, "ZTestType", cFxString<char16_t>(u"HC_ZTEST_DEFAULT"));
    expectDefault(state, "AlphaTestType", cFxString<char16_t>(u"HC_ALPHATEST_ALWAYS"));
    expectDefault(state, "FrameAlphaMode", cFxString<char16_t>(u"ALPHA_MODE_NONE"));
    // PassPlatformData and TextureAnimator, both owned arrays, carry a single cDeltaOnlyOwner
    // attribute.
    EXPECT_NE(dynamic_cast<const cDeltaOnlyOwner*>(attributeOf(base, "PassPlatformData")), nullptr);
    EXPECT_NE(dynamic_cast<const cDeltaOnlyOwner*>(attributeOf("cHcAnimatedMaterial", "TextureAnimator")),
              nullptr);
    // These two properties have no attribute at all, so attributeOf returns null through its
    // null-list or count check.
    EXPECT_EQ(attributeOf(state, "SpecularPower"), nullptr);
    EXPECT_EQ(attributeOf(base, "ShaderByRef"), nullptr);
}

// Must show: a value of two names is written back by the first of them:
// HC_ZTEST_LESSEQUAL read from a file is written as HC_ZTEST_DEFAULT.
TEST(MaterialSchemaTest, AValueOfTwoNamesIsWrittenByTheFirst)
{
    // The enum handle is reached through the type's name; ASSERT stops the test if the type has no
    // enum.
    const cDeltaEnum zTest = cDeltaType(cFxName<char>("eHcZTestType")).getEnum();
    ASSERT_TRUE(zTest.getExists());
    // Reading by name gives the value 3, which HC_ZTEST_LESSEQUAL shares with HC_ZTEST_DEFAULT.
    EXPECT_EQ(zTest.findMember(cFxName<char>("HC_ZTEST_LESSEQUAL")).getValue(), 3);
    // Looking up by value 3 yields HC_ZTEST_DEFAULT, the first of the two names in declaration
    // order. This is why the written file below shows that name.
    EXPECT_STREQ(zTest.findMember(HC_ZTEST_LESSEQUAL).getName(), "HC_ZTEST_DEFAULT");

    // The stream writes into an in-memory file, so the XML can be read back as bytes without
    // touching disk.
    cMemoryFile file;
    cDeltaXmlSerializationStream stream(file);
    stream.beginWriting();
    stream.writeBeginParentChunk(cFxName<char>("cHcExplicitStateMaterial"), 0, 1);
    // The value is built from the enum's type name and the member name LESSEQUAL, so the only way
    // DEFAULT appears in the output is through the value-to-name lookup.
    stream.writeValueChunk(cFxName<char>("ZTestType"),
                           texture_files::value("eHcZTestType", u"HC_ZTEST_LESSEQUAL"));
    stream.writeEndParentChunk(cFxName<char>("cHcExplicitStateMaterial"));
    stream.endWriting();
    // The whole XML is taken as text, and the element's content is searched for directly; the text
    // is printed if the search fails.
    const std::vector<unsigned char> bytes = file.getBytes();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(">HC_ZTEST_DEFAULT</ZTestType>"), std::string::npos) << text;
}

// --- Loading ------------------------------------------------------------------------

// Deletes what a test loaded.
template <class T> struct sDelete
{
    // Plain delete of the loaded root, through the static type given as T.
    void operator()(T* object) const { delete object; }
};
// Each test's loaded root is freed when the tLoaded leaves scope, including when an ASSERT returns
// early.
template <class T> using tLoaded = std::unique_ptr<T, sDelete<T>>;

// Reads a whole file in binary from the test data folder's materials directory. If the file cannot
// be opened, the stream iterators start at end-of-stream and the vector is empty.
std::vector<unsigned char> fixture(const char* name)
{
    std::ifstream in(std::string(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER)) + "/materials/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps content in an XML declaration and a root element that carries the d namespace and
// d:version="1.0". For example, root "cHcDrawEnumReflector" with content "<X/>" gives the
// declaration line, then "<cHcDrawEnumReflector xmlns:d=...
// d:version=\"1.0\"><X/></cHcDrawEnumReflector>" and a newline.
std::vector<unsigned char> document(const std::string& root, const std::string& content)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root +
                             " xmlns:d=\"http://engine.invalid/Jvx/2003/Delta\" d:version=\"1.0\">" +
                             content + "</" + root + ">\n";
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Two textures, "Sky" and "Font", registered for the materials to find, and
// the pseudonym the draw start-up adds.
class MaterialLoadTest : public texture_files::TextureGroupTest
{
protected:
    // The base fixture's SetUp runs first. Then the texture group file is written and loaded, and
    // only after that are the two textures looked up, so that materials loaded by the tests can
    // resolve "Sky" and "Font".
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        texture_files::sTexture sky;
        sky.mName = "Sky";
        texture_files::sTexture font;
        font.mName = "Font";
        writeFile("textures/MaterialTextures.TgWii", texture_files::groupXml({sky, font}));
        // A failed group load stops SetUp here, before the lookups below.
        ASSERT_NE(load("textures/MaterialTextures"), nullptr);
        // Looked up by the lower-case names, while the group file names them "Sky" and "Font"; the
        // tests compare against these pointers.
        mSky = cHcTexture::find(cFxName<char>("sky"));
        mFont = cHcTexture::find(cFxName<char>("font"));
        ASSERT_NE(mSky, nullptr);
        ASSERT_NE(mFont, nullptr);
        cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
        // Pseudonyms are initialised with the main memory before the one alias is added.
        registry.initPseudonyms(*gHcMainMemory);
        // The alias that lets a file naming cHcMaterial build a cHcAnimatedMaterial, which
        // AFileNamingCHcMaterialBuildsAnAnimatedMaterial relies on.
        registry.addPseudonym(cFxName<char>("cHcMaterial"), cFxName<char>("cHcAnimatedMaterial"));
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order: the registry is shut down before the base fixture's
        // TearDown runs.
        cDeltaMetaDataRegistry::getRegistered().shutdown();
        TextureGroupTest::TearDown();
    }

    // The root object of the bytes, which the caller deletes.
    template <class T> tLoaded<T> loadRoot(const std::vector<unsigned char>& bytes)
    {
        // The serializer reads the bytes from an in-memory file. The root's data is cast to T
        // without a type check, so the tests check typeid themselves where the class matters.
        cMemoryFile file(bytes);
        cDeltaSerializer serializer;
        return tLoaded<T>(static_cast<T*>(serializer.load(file).getData()));
    }

    // Set in SetUp and compared with the textures that loaded materials and animators resolve.
    cHcTexture* mSky = nullptr;
    cHcTexture* mFont = nullptr;
};

// Calls the property's count thunk directly on the object. It may be used only for properties
// whose hooks include "c"; otherwise mGetCount is null.
int countOf(const char* className, const char* property, void* object)
{
    return propertyOf(className, property).getRecord()->mGetCount(object);
}

// Must show: an explicit-state material loads from its XML object stream
// with two textures by name and two-element per-texture arrays; what the
// file leaves out keeps the constructor's values.
ENGINE_TEST_SUITE_STARTS_THREADS(MaterialLoadTest);
// The fixture file names two textures and gives two elements for each per-texture array.
TEST_F(MaterialLoadTest, AnExplicitStateMaterialLoadsWithTwoTextures)
{
    tLoaded<cHcExplicitStateMaterial> material =
        loadRoot<cHcExplicitStateMaterial>(fixture("explicit_state_material.xml"));
    ASSERT_NE(material, nullptr);
    // typeid of the dereferenced object checks the dynamic type, so a derived class would fail the
    // test.
    EXPECT_EQ(typeid(*material), typeid(cHcExplicitStateMaterial));
    EXPECT_EQ(material->mName, cFxName<char>("Crate"));
    ASSERT_EQ(material->getTextureByNameCount(), 2);
    EXPECT_EQ(material->getTexture(0), mSky);
    EXPECT_EQ(material->getTexture(1), mFont);
    EXPECT_EQ(material->getCollisionSurfaceId(), 4u); // WOOD
    EXPECT_EQ(material->mViewFacing, cHcBaseMaterial::UPRIGHT_VIEW_FACING);
    EXPECT_TRUE(material->getVisible());
    EXPECT_FALSE(material->getCollidable());
    EXPECT_TRUE(material->getSuppressFog());
    EXPECT_EQ(material->mZBias, 2u);
    EXPECT_EQ(material->mCustomMaxVisibleDistance, 150.0f);
    // One pass-platform element, read through the owned array as the Wii pass type with its four
    // scale and offset fields.
    ASSERT_EQ(material->getPassPlatformDataCount(), 1);
    EXPECT_EQ(material->mPassPlatformData[0].mUScale, 0.5f);
    EXPECT_EQ(material->mPassPlatformData[0].mVScale, 2.0f);
    EXPECT_EQ(material->mPassPlatformData[0].mUOffset, 0.25f);
    EXPECT_EQ(material->mPassPlatformData[0].mVOffset, 0.75f);
    // The file's pass data was a temporary of the load and is gone.
    EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);

    // The emissive colour is absent from the file, so it keeps its default-constructed colour.
    EXPECT_EQ(material->mDiffuse, cHcColour(1.0f, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(material->mAmbient, cHcColour(0.125f, 0.25f, 0.375f, 1.0f));
    EXPECT_EQ(material->mEmissive, cHcColour());
    EXPECT_EQ(material->mSpecularPower, 8.0f);
    // Each of the seven per-texture arrays has exactly two elements, one per texture name.
    for (const char* perTexture : {"TextureAddrModeU", "TextureAddrModeV", "TextureAddrModeW", "MagFilter",
                                   "MinFilter", "MipFilter", "MipLodBias"})
        EXPECT_EQ(countOf("cHcExplicitStateMaterial", perTexture, material.get()), 2) << perTexture;
    EXPECT_EQ(material->getTextureAddrModeU(0), HC_TEXTURE_ADDR_MODE_CLAMP);
    EXPECT_EQ(material->getTextureAddrModeU(1), HC_TEXTURE_ADDR_MODE_MIRROR);
    EXPECT_EQ(material->getTextureAddrModeV(0), HC_TEXTURE_ADDR_MODE_BORDER);
    EXPECT_EQ(material->getTextureAddrModeV(1), HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material->getTextureAddrModeW(1), HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material->getMagFilter(0), HC_FILTER_MODE_NEAREST_POINT);
    EXPECT_EQ(material->getMagFilter(1), HC_FILTER_MODE_ANISOTROPIC);
    EXPECT_EQ(material->getMinFilter(0), HC_FILTER_MODE_DISABLE);
    EXPECT_EQ(material->getMinFilter(1), HC_FILTER_MODE_LINEAR);
    EXPECT_EQ(material->getMipFilter(1), HC_FILTER_MODE_NEAREST_POINT);
    // Negative biases survive the load, as slot 0's -0.5 shows.
    EXPECT_EQ(material->getMipLodBias(0), -0.5f);
    EXPECT_EQ(material->getMipLodBias(1), 1.5f);

    // The file clears ZWriteEnabled, whose attribute default is true.
    EXPECT_FALSE(material->mZWriteEnabled);
    // Not in the file: the constructor's HC_ZTEST_LESSEQUAL stays.
    EXPECT_EQ(material->mZTestType, HC_ZTEST_LESSEQUAL);
    EXPECT_EQ(material->mAlphaTestType, HC_ALPHATEST_GREATEREQUAL);
    EXPECT_EQ(material->mAlphaRef, 128u);
    EXPECT_EQ(material->mAlphaMode, cHcExplicitStateMaterial::ALPHA_MODE_BLEND);
    EXPECT_TRUE(material->mBackFaceCulled);
    EXPECT_EQ(material->mLightGlowFadeDistance, 12.0f);
}

// Must show: a file naming the class "cHcMaterial" builds an animated
// material, with its textures, per-texture arrays, UV controllers and
// texture animators.
TEST_F(MaterialLoadTest, AFileNamingCHcMaterialBuildsAnAnimatedMaterial)
{
    // Loaded through the base type, because the file's root class is the pseudonym and the
    // concrete type is checked below.
    tLoaded<cHcBaseMaterial> loaded = loadRoot<cHcBaseMaterial>(fixture("animated_material.xml"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(typeid(*loaded), typeid(cHcAnimatedMaterial));
    // The static_cast is valid only after the typeid assertion above.
    auto* material = static_cast<cHcAnimatedMaterial*>(loaded.get());
    EXPECT_EQ(material->mName, cFxName<char>("Water"));
    ASSERT_EQ(material->getTextureByNameCount(), 2);
    EXPECT_EQ(material->getTexture(0), mFont);
    EXPECT_EQ(material->getTexture(1), mSky);
    EXPECT_EQ(material->getCollisionSurfaceId(), 10u); // WATER
    // A subset of the per-texture arrays, checked on the animated material's own record; each has
    // two elements, matching the two names.
    for (const char* perTexture : {"TextureAddrModeU", "MagFilter", "MipFilter", "MipLodBias"})
        EXPECT_EQ(countOf("cHcAnimatedMaterial", perTexture, material), 2) << perTexture;
    EXPECT_EQ(material->getTextureAddrModeU(0), HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material->getTextureAddrModeU(1), HC_TEXTURE_ADDR_MODE_CLAMP);
    EXPECT_EQ(material->getMipFilter(0), HC_FILTER_MODE_LINEAR);
    EXPECT_EQ(material->getMipFilter(1), HC_FILTER_MODE_DISABLE);
    EXPECT_EQ(material->mZTestType, HC_ZTEST_ALWAYS);
    EXPECT_EQ(material->mAlphaMode, cHcExplicitStateMaterial::ALPHA_MODE_ADD);

    // The first controller's speeds and active flag, and the second controller's channel and
    // speed, all come from the file.
    ASSERT_EQ(material->getUVControllerCount(), 2);
    EXPECT_EQ(material->mUVControllers[0].mSpeedU, 0.25f);
    EXPECT_EQ(material->mUVControllers[0].mSpeedV, -0.5f);
    EXPECT_TRUE(material->mUVControllers[0].mActive);
    EXPECT_EQ(material->mUVControllers[1].mUVChannel, 1u);
    EXPECT_EQ(material->mUVControllers[1].mSpeedU, 0.125f);
    // The one owned animator drives stage 1 at two frames per second, and its frame names resolve
    // to the registered textures.
    ASSERT_EQ(material->getTextureAnimatorCount(), 1);
    const cHcAnimatedMaterial::cTextureAnimator& animator = material->mTextureAnimators[0];
    EXPECT_EQ(animator.mStageIndex, 1u);
    EXPECT_EQ(animator.mFrameRate, 2.0f);
    ASSERT_EQ(animator.getFrameCount(), 2);
    EXPECT_EQ(animator.getFrameTexture(0), mSky);
    EXPECT_EQ(animator.getFrameTexture(1), mFont);
    // The frame's stored name is compared as "font", the lower-case name used for the lookup in
    // SetUp.
    EXPECT_EQ(animator.getFrame(1), cFxName<char>("font"));
}

// Must show: the per-texture arrays have one element per texture name of
// the file: three names give three, none gives empty arrays (and elements a
// file gives beyond them are dropped).
TEST_F(MaterialLoadTest, PerTextureArraysFollowTheTextureNames)
{
    // Up to three names, with "Sky" repeated, so duplicate names are allowed.
    const char* const names[] = {"Sky", "Font", "Sky"};
    // Two passes: three names fill three slots, and zero names leave every per-texture array
    // empty.
    for (int count : {3, 0})
    {
        SCOPED_TRACE(count);
        // A material without textures has no TextureByName element.
        std::string textures;
        // Builds one typed TextureByName element per name; with count 0 the string stays empty.
        for (int i = 0; i < count; ++i)
            textures +=
                std::string("<TextureByName d:type=\"cDeltaString\">") + names[i] + "</TextureByName>";
        // The outer wrapper is added only when there are names, so the zero case has no
        // TextureByName element at all.
        if (count > 0)
            textures = "<TextureByName>" + textures + "</TextureByName>";
        // Always three MipLodBias and three MagFilter elements, whatever the count. With three
        // names all are kept; with zero names all are dropped.
        std::string biases = "<MipLodBias>";
        for (int i = 0; i < 3; ++i)
            biases += "<MipLodBias d:type=\"sFloat32\">" + std::to_string(i + 1) + "</MipLodBias>";
        biases += "</MipLodBias><MagFilter>";
        for (int i = 0; i < 3; ++i)
            biases += "<MagFilter d:type=\"eHcFilterMode\">HC_FILTER_MODE_ANISOTROPIC</MagFilter>";
        biases += "</MagFilter>";
        tLoaded<cHcExplicitStateMaterial> material =
            loadRoot<cHcExplicitStateMaterial>(document("cHcExplicitStateMaterial", textures + biases));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->getTextureByNameCount(), count);
        for (const char* perTexture : {"TextureAddrModeU", "TextureAddrModeV", "TextureAddrModeW",
                                       "MagFilter", "MinFilter", "MipFilter", "MipLodBias"})
            EXPECT_EQ(countOf("cHcExplicitStateMaterial", perTexture, material.get()), count) << perTexture;
        // Every slot is checked. Slots below count hold the file's values, for example 1, 2, 3 and
        // anisotropic when count is 3; the rest keep the 0 bias and the LINEAR filter the tests
        // expect from a material the file does not reach.
        for (int i = 0; i < cHcBaseMaterial::kMaxTextures; ++i)
        {
            EXPECT_EQ(material->mMipLodBias[i], i < count ? float(i + 1) : 0.0f) << i;
            EXPECT_EQ(material->mMagFilter[i], i < count ? HC_FILTER_MODE_ANISOTROPIC : HC_FILTER_MODE_LINEAR)
                << i;
        }
    }
}

// A file naming more textures than a material has slots loads the first
// eight, with a message; the per-texture arrays stop at eight as well.
TEST_F(MaterialLoadTest, TexturesBeyondTheEightSlotsAreRefused)
{
    // Nine names and nine biases, one more than the eight slots.
    std::string names;
    std::string biases;
    for (int i = 0; i < 9; ++i)
    {
        names += "<TextureByName d:type=\"cDeltaString\">Sky</TextureByName>";
        biases += "<MipLodBias d:type=\"sFloat32\">0.5</MipLodBias>";
    }
    tLoaded<cHcExplicitStateMaterial> material;
    {
        // Captures debug messages for the load; the block ends the capture before the material is
        // checked.
        cDebugCapture capture;
        // Name comes last in the content, so the message about the textures is issued while the
        // material's name is still empty.
        material = loadRoot<cHcExplicitStateMaterial>(document(
            "cHcExplicitStateMaterial", "<TextureByName>" + names + "</TextureByName><MipLodBias>" + biases +
                                            "</MipLodBias><Name d:type=\"cDeltaString\">Tiles</Name>"));
        // The file gives the names before the material's name.
        EXPECT_NE(std::string(capture.last()).find("Material \"\" cannot have 9 textures: it keeps 8"),
                  std::string::npos)
            << capture.last();
    }
    ASSERT_NE(material, nullptr);
    // The first eight names are kept and the ninth is dropped.
    ASSERT_EQ(material->getTextureByNameCount(), 8);
    EXPECT_EQ(material->getTexture(7), mSky);
    // The bias array also stops at eight, and its eighth element is still the file's 0.5.
    EXPECT_EQ(countOf("cHcExplicitStateMaterial", "MipLodBias", material.get()), 8);
    EXPECT_EQ(material->getMipLodBias(7), 0.5f);
    // Refusing the ninth texture does not stop the load: the name that follows is still read.
    EXPECT_EQ(material->mName, cFxName<char>("Tiles"));
}

// Must show: ViewFacing and ShaderByRef can only be set: reading them leaves
// the value slot as it was.
TEST_F(MaterialLoadTest, WriteOnlyPropertiesLeaveAReadSlotUntouched)
{
    // A default-constructed material, never loaded; the thunks are called on it directly.
    cHcAnimatedMaterial material;
    // A 32-bit slot holding the enum value for the ViewFacing thunk.
    std::int32_t facing = cHcBaseMaterial::VIEW_FACING;
    propertyOf("cHcAnimatedMaterial", "ViewFacing").invokeSet(&material, &facing, 0);
    EXPECT_EQ(material.mViewFacing, cHcBaseMaterial::VIEW_FACING);
    // A sentinel value; because ViewFacing has only a set thunk, the get leaves -7 in place.
    std::int32_t slot = -7;
    propertyOf("cHcAnimatedMaterial", "ViewFacing").invokeGet(&material, &slot, 0);
    EXPECT_EQ(slot, -7);

    // The pointer slot holds a sentinel address, and the get thunk for the set-only ShaderByRef
    // must leave it unchanged.
    void* shaderSlot = &slot;
    propertyOf("cHcExplicitStateMaterial", "ShaderByRef").invokeGet(&material, &shaderSlot, 0);
    EXPECT_EQ(shaderSlot, &slot);
    // VertexFormat has only a set thunk in the table, so the get leaves 5 in format, and the set
    // must not crash on a default material.
    std::uint64_t format = 5;
    const cDeltaProperty vertexFormat = propertyOf("cHcExplicitStateMaterial", "VertexFormat");
    vertexFormat.invokeSet(&material, &format, 0);
    vertexFormat.invokeGet(&material, &format, 0);
    EXPECT_EQ(format, 5u);
}

// The colours read back as vectors, and a vector sets the colour.
TEST_F(MaterialLoadTest, ColoursReadBackAsVectors)
{
    // Emissive can only be set, so its value is read back through EmissiveAsVec.
    cHcExplicitStateMaterial material;
    cHcColour red(1.0f, 0.0f, 0.0f, 0.5f);
    propertyOf("cHcExplicitStateMaterial", "Emissive").invokeSet(&material, &red, 0);
    cFxVector4 vector;
    propertyOf("cHcExplicitStateMaterial", "EmissiveAsVec").invokeGet(&material, &vector, 0);
    // x carries red and w carries alpha, as the 1.0 and 0.5 show.
    EXPECT_EQ(vector.x, 1.0f);
    EXPECT_EQ(vector.w, 0.5f);
    const cFxVector4 green(0.0f, 1.0f, 0.0f, 1.0f);
    // The const_cast is needed only because invokeSet takes a non-const pointer; setting the
    // vector form updates the colour field.
    propertyOf("cHcExplicitStateMaterial", "SpecularColourAsVec")
        .invokeSet(&material, const_cast<cFxVector4*>(&green), 0);
    EXPECT_EQ(material.mSpecularColour, cHcColour(0.0f, 1.0f, 0.0f, 1.0f));
}

// A collision material has the base material's properties and nothing else.
TEST_F(MaterialLoadTest, ACollisionMaterialLoadsTheBaseProperties)
{
    // Only base-material properties appear in the document; Visible given as 0 clears the default
    // true.
    tLoaded<cHcCollisionMaterial> material = loadRoot<cHcCollisionMaterial>(
        document("cHcCollisionMaterial", "<Name d:type=\"cDeltaString\">Floor</Name>"
                                         "<CollisionSurface d:type=\"cDeltaString\">ICE</CollisionSurface>"
                                         "<Visible d:type=\"bool\">0</Visible>"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(typeid(*material), typeid(cHcCollisionMaterial));
    EXPECT_EQ(material->mName, cFxName<char>("Floor"));
    // The surface named ICE in the file is read back as id 16.
    EXPECT_EQ(material->getCollisionSurfaceId(), 16u);
    EXPECT_FALSE(material->getVisible());
}

// The root-only classes load from their own files: a shader pass state with
// its stages and render states, the post-processing descriptors and the
// display-mode reflector.
TEST_F(MaterialLoadTest, RootOnlyClassesLoadFromTheirFiles)
{
    // Nested objects appear as elements named after their class. A nested class writes "::" as
    // "-", as in cHcShaderPassState-cRenderState. The second stage gives MTP_7 typed as
    // cDeltaString, and it is still read as the enum member.
    tLoaded<cHcShaderPassState> pass = loadRoot<cHcShaderPassState>(document(
        "cHcShaderPassState",
        "<FrameAlphaMode d:type=\"eFixedAlphaMode\">FIXED_ALPHA_MODE_SUBTRACTIVE</FrameAlphaMode>"
        "<Stage><cHcTextureStageState><ColorOp d:type=\"eHcTextureOp\">TEXTUREOP_MODULATE2X</ColorOp>"
        "<AlphaArg2 d:type=\"eHcTextureArg\">TEXTUREARG_CURRENT</AlphaArg2>"
        "<MaterialTexturePass d:type=\"cHcTextureStageState::eMaterialTexturePass\">MTP_UNTEXTURED"
        "</MaterialTexturePass></cHcTextureStageState>"
        "<cHcTextureStageState><MaterialTexturePass d:type=\"cDeltaString\">MTP_7</MaterialTexturePass>"
        "</cHcTextureStageState></Stage>"
        "<RenderState><cHcShaderPassState-cRenderState><Type d:type=\"eHcRenderState\">"
        "HC_RENDER_STATE_ZTEST_TYPE</Type><Value "
        "d:type=\"sUInt32\">7</Value></cHcShaderPassState-cRenderState>"
        "</RenderState>"));
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->mFrameAlphaMode, FIXED_ALPHA_MODE_SUBTRACTIVE);
    ASSERT_EQ(pass->getStageCount(), 2);
    EXPECT_EQ(pass->getStage(0)->mColorOp, TEXTUREOP_MODULATE2X);
    EXPECT_EQ(pass->getStage(0)->mAlphaArg2, TEXTUREARG_CURRENT);
    EXPECT_EQ(pass->getStage(0)->mMaterialTexturePass, cHcTextureStageState::MTP_UNTEXTURED);
    EXPECT_EQ(pass->getStage(1)->mMaterialTexturePass, cHcTextureStageState::MTP_7);
    ASSERT_EQ(pass->getRenderStateCount(), 1);
    EXPECT_EQ(pass->getRenderState(0).mType, HC_RENDER_STATE_ZTEST_TYPE);
    EXPECT_EQ(pass->getRenderState(0).mValue, 7u);

    // One descriptor holding two float parameters and one four-element vector, given as the string
    // "1 2 3 4".
    tLoaded<cHcPostProcessingMaterialDescriptors> descriptors =
        loadRoot<cHcPostProcessingMaterialDescriptors>(document(
            "cHcPostProcessingMaterialDescriptors",
            "<Material><cHcPostProcessingMaterialDescriptor>"
            "<MaterialName d:type=\"cDeltaString\">Bloom</MaterialName>"
            "<FloatParam><FloatParam d:type=\"sFloat32\">0.5</FloatParam>"
            "<FloatParam d:type=\"sFloat32\">2</FloatParam></FloatParam>"
            "<VectorParam><VectorParam d:numElements=\"4\" d:elementType=\"sFloat32\" d:precision=\"string\">"
            "1 2 3 4</VectorParam></VectorParam>"
            "</cHcPostProcessingMaterialDescriptor></Material>"));
    ASSERT_NE(descriptors, nullptr);
    ASSERT_EQ(descriptors->getMaterialCount(), 1);
    const cHcPostProcessingMaterialDescriptor& bloom = *descriptors->getMaterial(0);
    EXPECT_EQ(bloom.getMaterialName(), cFxString<char>("Bloom"));
    ASSERT_EQ(bloom.getFloatParamCount(), 2);
    EXPECT_EQ(bloom.getFloatParam(1), 2.0f);
    ASSERT_EQ(bloom.getVectorParamCount(), 1);
    // The third component of "1 2 3 4" lands in z.
    EXPECT_EQ(bloom.getVectorParam(0).z, 3.0f);

    // The display-mode reflector loads from a document whose root is its own class, with its one
    // enum property.
    tLoaded<cHcDrawEnumReflector> reflector = loadRoot<cHcDrawEnumReflector>(
        document("cHcDrawEnumReflector",
                 "<DisplayMode d:type=\"cHcDrawStatistics::eDisplayMode\">DISPLAY_MATERIALS</DisplayMode>"));
    ASSERT_NE(reflector, nullptr);
    EXPECT_EQ(reflector->mDisplayMode, cHcDrawStatistics::DISPLAY_MATERIALS);
}

} // namespace
