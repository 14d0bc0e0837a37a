// The generated records of the texture schema: registered once before the
// first look-up, every class, property and enum member found as the schema
// describes it, and values set and got through the thunks.

#include "metadata/draw_metadata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "reflection/types/builtin_types.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/metadata_setup.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_group.h"
#include "render/textures/video_ram_data.h"

namespace
{

// Looks the name up in the registry; a name that is not registered gives null, which is what the
// tests compare against.
sDeltaType* registered(const char* name)
{
    return cDeltaMetaDataRegistry::getRegistered().findType(cFxName<char>(name));
}

cDeltaClass classNamed(const char* name)
{
    return cDeltaClass(cFxName<char>(name));
}

// Counts every class record the enumerator visits, so a second registration that added records
// would show up as a larger count.
int countClasses()
{
    int count = 0;
    cDeltaTypeEnumerator classes;
    while (classes.moveNextClass())
        ++count;
    return count;
}

// Must show: the first look-up already finds the renderer's types, and a
// later registration call changes nothing.
TEST(DrawMetadataTest, TypesAreRegisteredOnceBeforeTheFirstLookUp)
{
    // The very first query already finds the record, and it is the same one the generated getter
    // returns, already resolved.
    sDeltaType* group = registered("cHcTextureGroup");
    ASSERT_EQ(group, getTypeMetaData_cHcTextureGroup());
    EXPECT_TRUE(group->mKind & kDeltaResolved);
    const int classes = countClasses();
    // Both the setup call and a fresh cDeltaSetupDrawMetaData must leave the class count and the
    // record pointer unchanged.
    setupDrawMetaData();
    cDeltaSetupDrawMetaData again;
    EXPECT_EQ(countClasses(), classes);
    EXPECT_EQ(registered("cHcTextureGroup"), group);
    // The built-in records are registered under their names as well.
    for (const char* name :
         {"sInt8", "sUInt16", "sUInt32", "sFloat64", "bool", "cDeltaString", "void", "cDeltaBlobOwner"})
        EXPECT_NE(registered(name), nullptr) << name;
}

// The type is the name as the registry spells it; the flags are compared with kDeltaResolved
// masked off.
struct sExpectedProperty
{
    const char* name;
    const char* type;
    std::uint32_t flags;
};

// Must show: every class and member of the texture schema, in the flattened
// order, with the form's flags and the value's type.
TEST(DrawMetadataTest, EveryClassAndPropertyOfTheTextureSchemaIsFound)
{
    const std::vector<sExpectedProperty> videoRam = {{"Format", "eHcImageFormat", 0}};
    // Each list begins with its base's properties, in the order the record flattens them. For
    // example cHcImageWii has 1 + 5 + 2 = 8 properties, while cHcPaletteWii adds none to
    // cHcPalette's 2.
    std::vector<sExpectedProperty> image = videoRam;
    image.insert(image.end(), {{"IsSwizzled", "bool", 0},
                               {"Width", "sUInt16", 0},
                               {"Height", "sUInt16", 0},
                               {"Depth", "sUInt16", 0},
                               {"CubeMap", "bool", 0}});
    std::vector<sExpectedProperty> imageWii = image;
    imageWii.insert(imageWii.end(), {{"IsTopMipLevel", "sUInt32", 0}, {"MipOffset", "sUInt32", 0}});
    std::vector<sExpectedProperty> palette = videoRam;
    palette.push_back({"NumEntries", "sUInt32", 0});
    const struct
    {
        const char* name;
        std::uint32_t flags;
        const char* base;
        std::vector<sExpectedProperty> properties;
    } cases[] = {
        {"cHcTextureGroup", 0, nullptr, {{"Texture", "cHcTexture*", 0x600}}},
        {"cHcTexture",
         0,
         nullptr,
         {{"Width", "sUInt32", 0},
          {"Height", "sUInt32", 0},
          {"Depth", "sUInt32", 0},
          {"CubeMap", "bool", 0},
          {"Name", "cDeltaString", 0},
          {"Data", "cHcTextureData*", 0x200}}},
        {"cHcTextureData", 0x1000, nullptr, {{"Mip", "cHcImage*", 0x600}, {"Palette", "cHcPalette*", 0x200}}},
        {"cHcVideoRAMData", 0x3000, "cDeltaBlobOwner", videoRam},
        {"cHcImage", 0x3000, "cHcVideoRAMData", image},
        {"cHcImageWii", 0x1000, "cHcImage", imageWii},
        {"cHcPalette", 0x3000, "cHcVideoRAMData", palette},
        {"cHcPaletteWii", 0x1000, "cHcPalette", palette},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cDeltaClass clazz = classNamed(c.name);
        ASSERT_TRUE(clazz.getExists());
        const sDeltaClass& record = *clazz.getRecord();
        EXPECT_STREQ(record.mName, c.name);
        EXPECT_EQ(record.mFlags & ~kDeltaResolved, c.flags);
        // mConstruct and mNew are null exactly when the flags include kDeltaClassAbstract, and
        // mCastMostDerived is set exactly when they include kDeltaClassPolymorphic.
        EXPECT_EQ(record.mConstruct == nullptr, (c.flags & kDeltaClassAbstract) != 0);
        EXPECT_EQ(record.mNew == nullptr, (c.flags & kDeltaClassAbstract) != 0);
        EXPECT_EQ(record.mCastMostDerived != nullptr, (c.flags & kDeltaClassPolymorphic) != 0);
        EXPECT_NE(record.mDelete, nullptr);
        // No class here has more than one base, so only mBases[0] is checked by name.
        ASSERT_EQ(record.mBaseCount, c.base != nullptr ? 1 : 0);
        if (c.base != nullptr)
        {
            EXPECT_STREQ(record.mBases[0].mBase.get()->mName, c.base);
        }
        ASSERT_EQ(record.mPropertyCount, static_cast<int>(c.properties.size()));
        for (int i = 0; i < record.mPropertyCount; ++i)
        {
            const sExpectedProperty& expected = c.properties[i];
            SCOPED_TRACE(expected.name);
            const cDeltaProperty property = clazz.findProperty(cFxName<char>(expected.name));
            ASSERT_TRUE(property.getExists());
            // Each property found by name must be the entry at the same index, which checks the
            // order as well as the names.
            EXPECT_EQ(property.getEntry(), &record.mProperties[i]);
            EXPECT_EQ(property.getFlags() & ~kDeltaResolved, expected.flags);
            EXPECT_EQ(property.getType().getName(), cFxName<char>(expected.type));
        }
    }
    // The pointer types that properties name are registered under those names with the pointer
    // kind.
    for (const char* pointer : {"cHcTexture*", "cHcImage*", "cHcPalette*", "cHcTextureData*"})
        EXPECT_EQ(cDeltaType(cFxName<char>(pointer)).getKind(), DELTA_KIND_POINTER) << pointer;
}

// Must show: the enum's members with their exact spellings and values, in
// declaration order.
TEST(DrawMetadataTest, ImageFormatMembersAreSpelledExactly)
{
    // Kept in declaration order with their values, so comparing the whole vector checks spelling,
    // value and order together.
    const std::vector<std::pair<std::string, int>> expected = {
        {"HC_IMAGE_FORMAT_UNSUPPORTED", -1},
        {"HC_IMAGE_FORMAT_COL565", 4},
        {"HC_IMAGE_FORMAT_COL888", -7},
        {"HC_IMAGE_FORMAT_COLA5551", 5},
        {"HC_IMAGE_FORMAT_COLA4444", -2},
        {"HC_IMAGE_FORMAT_COLA8888", 6},
        {"HC_IMAGE_FORMAT_PAL4", 8},
        {"HC_IMAGE_FORMAT_PAL8", 9},
        {"HC_IMAGE_FORMAT_COMPRESSED", 14},
        {"HC_IMAGE_FORMAT_COMPRESSED_EXPL_ALPHA", -5},
        {"HC_IMAGE_FORMAT_COMPRESSED_INTERP_ALPHA", -6},
        {"HC_IMAGE_FORMAT_ALPHA8", 1},
        {"HC_IMAGE_FORMAT_ALPHA_INTENSITY8", 3},
    };
    sDeltaType* type = registered("eHcImageFormat");
    ASSERT_NE(type, nullptr);
    // Only the kind bits are compared; other bits of mKind, such as kDeltaResolved, are masked
    // away.
    ASSERT_EQ(type->mKind & kDeltaKindMask, DELTA_KIND_ENUM);
    const sDeltaEnum& record = *type->mDetail.mEnum.get();
    EXPECT_STREQ(record.mName, "eHcImageFormat");
    EXPECT_EQ(record.mSize, 4);
    std::vector<std::pair<std::string, int>> members;
    for (int i = 0; i < record.mMemberCount; ++i)
    {
        members.emplace_back(record.mMembers[i].mName, record.mMembers[i].mValue);
        // Every member points back to its owning enum record.
        EXPECT_EQ(record.mMembers[i].mOwner, &record);
    }
    EXPECT_EQ(members, expected);
}

// Must show: values set through the thunks read back, inherited ones through
// the entry's cast.
TEST(DrawMetadataTest, ValuesSetThroughTheThunksReadBack)
{
    const cDeltaClass textureClass = classNamed("cHcTexture");
    // The object is created through the record's mNew and freed through its mDelete below.
    cHcTexture* texture = static_cast<cHcTexture*>(textureClass.getRecord()->mNew());
    ASSERT_NE(texture, nullptr);

    // Values pass through a 64-bit slot. It is zeroed before the get, so reading 300 back shows
    // the getter wrote it.
    std::uint64_t slot = 300;
    textureClass.findProperty(cFxName<char>("Width")).invokeSet(texture, &slot, 0);
    EXPECT_EQ(texture->getWidth(), 300u);
    slot = 0;
    textureClass.findProperty(cFxName<char>("Width")).invokeGet(texture, &slot, 0);
    EXPECT_EQ(slot, 300u);

    // The string is placement-constructed in aligned raw storage because the thunks take untyped
    // pointers. It is destroyed after the set and again after the get, so the get is expected to
    // leave a live string in that storage.
    alignas(cDeltaString) unsigned char text[sizeof(cDeltaString)];
    ::new (text) cDeltaString(u"Sky");
    textureClass.findProperty(cFxName<char>("Name")).invokeSet(texture, text, 0);
    reinterpret_cast<cDeltaString*>(text)->~cDeltaString();
    EXPECT_EQ(texture->getName(), cFxString<char>("Sky"));
    textureClass.findProperty(cFxName<char>("Name")).invokeGet(texture, text, 0);
    EXPECT_EQ(cFxString<char>(*reinterpret_cast<cDeltaString*>(text)), cFxString<char>("Sky"));
    reinterpret_cast<cDeltaString*>(text)->~cDeltaString();
    textureClass.getRecord()->mDelete(texture);

    const cDeltaClass imageClass = classNamed("cHcImageWii");
    // Format and Width are inherited properties of a stack object, reached through the entry's
    // cast to the declaring class.
    cHcImageWii image;
    // Passed through 32 bits, matching the enum's size of 4.
    std::int32_t format = HC_IMAGE_FORMAT_PAL8;
    imageClass.findProperty(cFxName<char>("Format")).invokeSet(&image, &format, 0);
    EXPECT_EQ(image.getFormat(), HC_IMAGE_FORMAT_PAL8);
    // sUInt16 65535 widens to 65535, not to -1.
    std::uint64_t wide = 0;
    // wide starts at 0, so its upper bytes must come out zero for the value to equal 65535.
    imageClass.findProperty(cFxName<char>("Width")).invokeGet(&image, &wide, 0);
    EXPECT_EQ(wide, 65535u);
    // A bool is set from a one-byte slot.
    std::uint8_t flag = 1;
    imageClass.findProperty(cFxName<char>("CubeMap")).invokeSet(&image, &flag, 0);
    EXPECT_TRUE(image.getCubeMap());
}

// Mend: the insert thunk of a full group refuses the texture with a message
// rather than writing past the list.
void showStop()
{
    // Writes the stop message to stderr, where EXPECT_EXIT's pattern looks for it. It is installed
    // as the tidy-up callback that the stop runs.
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

TEST(DrawMetadataDeathTest, InsertingIntoAFullGroupStops)
{
    // The loop runs from 0 through kMaxTextures inclusive, so the last of the kMaxTextures + 1
    // inserts, 513 for the 512 in the message, goes past capacity. The process must then exit with
    // 255 and that message. The same pointer is inserted each time.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &showStop;
            const cDeltaClass groupClass = classNamed("cHcTextureGroup");
            cHcTextureGroup group;
            cHcTexture texture;
            void* pointer = &texture;
            const cDeltaProperty list = groupClass.findProperty(cFxName<char>("Texture"));
            for (int i = 0; i <= cHcTextureGroup::kMaxTextures; ++i)
                list.invokeInsert(&group, &pointer, nullptr);
        },
        ::testing::ExitedWithCode(255), "A texture group holds at most 512 textures");
}

// The edge cases of the hooks: null storage and slots do nothing, a null
// object casts to null, and the blob-owner part lies away from the start.
TEST(DrawMetadataTest, NullStorageSlotsAndCastsAreHarmless)
{
    const sDeltaClass& image = *classNamed("cHcImageWii").getRecord();
    image.mConstruct(nullptr);
    image.mDelete(nullptr);
    const sDeltaProperty& width = *classNamed("cHcTexture").findProperty(cFxName<char>("Width")).getRecord();
    cHcTexture texture;
    width.mGet(&texture, nullptr, 0);
    width.mSet(&texture, nullptr, 0);
    // The default Width of 0 survives both calls, so the null slots were neither read nor written.
    EXPECT_EQ(texture.getWidth(), 0u);

    const sDeltaClass& videoRam = *classNamed("cHcVideoRAMData").getRecord();
    EXPECT_EQ(videoRam.mBases[0].mCastToBase(nullptr), nullptr);
    cHcImageWii object;
    // The cast must return the address of the cDeltaBlobOwner subobject, which differs from the
    // object's own address, so the hook has to adjust the pointer rather than pass it through.
    void* owner = videoRam.mBases[0].mCastToBase(static_cast<cHcVideoRAMData*>(&object));
    EXPECT_EQ(owner, static_cast<cDeltaBlobOwner*>(&object));
    EXPECT_NE(owner, static_cast<void*>(&object));
    EXPECT_EQ(image.mProperties[0].mCastToDeclaringClass(nullptr), nullptr);
    const std::type_info* dynamicType = nullptr;
    // From a base pointer the hook returns the full object's address and reports cHcImageWii as
    // its dynamic type.
    EXPECT_EQ(image.mCastMostDerived(static_cast<cHcImage*>(&object), dynamicType), &object);
    EXPECT_EQ(*dynamicType, typeid(cHcImageWii));
}

} // namespace
