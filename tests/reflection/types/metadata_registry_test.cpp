/*
 * Tests cDeltaMetaDataRegistry: set-up of the library records, resolution of getter references
 * into record pointers, class lookup by typeid, the bucket hash, the class enumerator and the
 * pseudonym table. The registry is one program-wide object reached through getRegistered, and the
 * type records are in it before any test body runs. The pseudonym tests share a fixture that
 * empties the table before and after each test. The table outlives single tests, and it needs
 * initPseudonyms with a heap before addPseudonym stores anything.
 */
#include "reflection/types/metadata_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/base.h"
#include "foundation/memory/memory_config.h"
#include "reflection/values/blob_owner.h"
#include "reflection/types/builtin_types.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_setup.h"
#include "tests/reflection/test_records.h"

namespace
{

using test_records::typeNamed;

cDeltaMetaDataRegistry& registry()
{
    return cDeltaMetaDataRegistry::getRegistered();
}

cFxMemoryHeap& mainHeap()
{
    // gHcMainMemory is cast to the heap type that initPseudonyms takes for its nodes.
    return *static_cast<cFxMemoryHeap*>(gHcMainMemory);
}

// A record linked into its bucket twice would make its chain come back to it.
bool chainReturnsTo(const sDeltaType* record)
{
    // The step cap ends the walk on a chain that loops without passing through record again.
    int steps = 0;
    for (const sDeltaType* next = record->mNext; next != nullptr && steps < 100000;
         next = next->mNext, ++steps)
    {
        if (next == record)
            return true;
    }
    return false;
}

// Looked up while this file's statics are initialised, before main and in
// whatever order the object files come: the lookup itself runs the set-up.
const bool gFoundDuringStaticInitialisation = typeNamed("cTestMoreDerived").getExists();

TEST(MetaDataRegistry, LookupsDuringStaticInitialisationFindEveryRecord)
{
    // The flag was computed before main, so a true value shows that a lookup made during static
    // initialisation already found the test records.
    EXPECT_TRUE(gFoundDuringStaticInitialisation);
}

TEST(MetaDataRegistry, SetupRegistersTheFourteenLibraryRecordsOnceEachResolved)
{
    // Three calls in a row: set-up must not duplicate records or link them into their buckets
    // again.
    setupDeltaMetaData();
    setupDeltaMetaData();
    setupDeltaMetaData();

    struct Builtin
    {
        const char* name;
        sDeltaType* (*getter)();
    };
    const Builtin builtins[] = {
        {"sInt8", &getTypeMetaData_sInt8},       {"sInt16", &getTypeMetaData_sInt16},
        {"sInt32", &getTypeMetaData_sInt32},     {"sInt64", &getTypeMetaData_sInt64},
        {"sUInt8", &getTypeMetaData_sUInt8},     {"sUInt16", &getTypeMetaData_sUInt16},
        {"sUInt32", &getTypeMetaData_sUInt32},   {"sUInt64", &getTypeMetaData_sUInt64},
        {"sFloat32", &getTypeMetaData_sFloat32}, {"sFloat64", &getTypeMetaData_sFloat64},
        {"bool", &getTypeMetaData_bool},         {"cDeltaString", &getTypeMetaData_cDeltaString},
        {"void", &getTypeMetaData_void},         {"cDeltaBlobOwner", &getTypeMetaData_cDeltaBlobOwner},
    };
    for (const Builtin& builtin : builtins)
    {
        SCOPED_TRACE(builtin.name);
        sDeltaType* record = builtin.getter();
        EXPECT_EQ(registry().findType(cFxName<char>(builtin.name)), record);
        EXPECT_NE(record->mKind & kDeltaResolved, 0u);
        // A record linked twice into its bucket would reach itself again along its chain.
        EXPECT_FALSE(chainReturnsTo(record));
        // Registering again returns the same record and links nothing.
        EXPECT_EQ(&registry().registerMetaData(*record), record);
        EXPECT_FALSE(chainReturnsTo(record));
    }
    const sDeltaClass* blobOwner = getMetaData_cDeltaBlobOwner();
    EXPECT_NE(blobOwner->mFlags & kDeltaResolved, 0u);
    EXPECT_EQ(blobOwner->mFlags & 0xF000u, 0xB000u);
}

TEST(MetaDataRegistry, ResolutionReplacesGettersByRecords)
{
    const sDeltaClass* derived = test_records::getMetaData_cTestDerived();
    ASSERT_NE(derived->mFlags & kDeltaResolved, 0u);
    // After resolution the class record holds direct pointers: its type, each entry's owner back
    // to the class, the base record, and the property's type and name.
    EXPECT_EQ(derived->mType.get(), test_records::getTypeMetaData_cTestDerived());
    EXPECT_EQ(derived->mBases[1].mOwner, derived);
    EXPECT_STREQ(derived->mBases[1].mBase.get()->mName, "cTestBaseB");
    EXPECT_EQ(derived->mProperties[2].mOwner, derived);
    EXPECT_EQ(derived->mProperties[2].mProperty.get()->mType.get(), getTypeMetaData_sInt32());
    EXPECT_EQ(std::string(derived->mProperties[2].mName.get().getCStr()), "Value");

    const sDeltaEnum* mode = test_records::getMetaData_eTestMode();
    EXPECT_NE(mode->mFlags & kDeltaResolved, 0u);
    EXPECT_EQ(mode->mType.get(), test_records::getTypeMetaData_eTestMode());
    // Enum member entries likewise point back to their owning enum record.
    EXPECT_EQ(mode->mMembers[3].mOwner, mode);
}

TEST(MetaDataRegistry, FindClassFindsAClassRegisteredOnlyThroughItsPointerType)
{
    // The class has no type record under its own name, yet typeid lookup reaches its class record
    // through the pointer type.
    EXPECT_FALSE(typeNamed("cTestOnlyByPointer").getExists());
    EXPECT_TRUE(typeNamed("cTestOnlyByPointer*").getExists());
    const sDeltaClass* found = registry().findClass(typeid(test_records::cTestOnlyByPointer));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->mName, "cTestOnlyByPointer");
    EXPECT_EQ(cDeltaClass(typeid(test_records::cTestOnlyByPointer)).getRecord(), found);
    // int has no class record, so the typeid lookup returns null.
    EXPECT_EQ(registry().findClass(typeid(int)), nullptr);
}

TEST(MetaDataRegistry, BucketHashIsTimes37PlusSignedCharacterLow12Bits)
{
    // The hash multiplies by 37 and adds each character as signed, keeping the low 12 bits (0 to
    // 4095): "ab" gives 97*37+98 = 3687, and an empty name gives 0.
    EXPECT_EQ(cDeltaMetaDataRegistry::getBucket("", 0), 0);
    EXPECT_EQ(cDeltaMetaDataRegistry::getBucket("ab", 2), (97 * 37 + 98) & 0xFFF);
    // Characters above 127 count as negative.
    const char high[] = {'a', static_cast<char>(0xE9)};
    // 0xE9 read as a signed char is -23, so the hash is 3589 - 23 = 3566.
    EXPECT_EQ(cDeltaMetaDataRegistry::getBucket(high, 2), static_cast<int>((97u * 37u - 23u) & 0xFFFu));
}

TEST(TypeEnumerator, VisitsEachClassOnceSkipsOtherKindsAndStaysAtTheEnd)
{
    std::map<std::string, int> visits;
    cDeltaTypeEnumerator enumerator;
    // moveNextClass steps only over class-kind records, passing over enums, vector-like types,
    // pointers and other built-ins, and returns false when none are left.
    while (enumerator.moveNextClass())
    {
        const cDeltaType current = enumerator.getCurrent();
        EXPECT_EQ(current.getKind(), DELTA_KIND_CLASS);
        ++visits[current.getName().getCStr()];
    }
    for (const char* name : test_records::kTestClassNames)
        EXPECT_EQ(visits[name], 1) << name;
    // The library's cDeltaBlobOwner is visited along with the test classes.
    EXPECT_EQ(visits["cDeltaBlobOwner"], 1);
    for (const char* skipped : {"cFxVector2", "cFxVector4", "cFxMatrix4x4", "eTestMode", "sInt32",
                                "cTestBaseB*", "cTestOnlyByPointer"})
        EXPECT_EQ(visits.count(skipped), 0u) << skipped;

    // Past the end, further calls keep returning false and getCurrent stays a null handle.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(enumerator.moveNextClass());
    EXPECT_FALSE(enumerator.getCurrent().getExists());
}

// Pseudonym state is shared by the whole program: each test starts from a
// shut-down table and leaves one.
class Pseudonyms : public ::testing::Test
{
protected:
    // Shutting down in both SetUp and TearDown keeps each test's pseudonyms from leaking into
    // another, whatever order the tests run in.
    void SetUp() override { registry().shutdown(); }
    void TearDown() override { registry().shutdown(); }

    static cDeltaType lookUp(const char* pseudonym)
    {
        return registry().findTypeForPseudonym(cFxName<char>(pseudonym));
    }
};

TEST_F(Pseudonyms, NullBeforeInitThenTheCurrentTypeOnceAdded)
{
    const cFxName<char> pseudonym(test_records::kTestPseudonym);
    registry().addPseudonym(pseudonym, cFxName<char>(test_records::kTestPseudonymTarget));
    EXPECT_FALSE(lookUp(test_records::kTestPseudonym).getExists()); // no node heap: nothing was added

    // Initialising alone adds no entries; only the following addPseudonym maps the old name to the
    // current cTestValue type.
    registry().initPseudonyms(mainHeap());
    EXPECT_FALSE(lookUp(test_records::kTestPseudonym).getExists());
    registry().addPseudonym(pseudonym, cFxName<char>(test_records::kTestPseudonymTarget));
    EXPECT_EQ(lookUp(test_records::kTestPseudonym), typeNamed("cTestValue"));
    // A pseudonym is no type name.
    EXPECT_EQ(registry().findType(pseudonym), nullptr);
}

TEST_F(Pseudonyms, ALaterEntryHidesAnEarlierAndAnUnknownClassGivesNull)
{
    registry().initPseudonyms(mainHeap());
    const cFxName<char> pseudonym(test_records::kTestPseudonym);
    registry().addPseudonym(pseudonym, cFxName<char>("cTestValue"));
    // A second mapping for the same pseudonym wins the lookup.
    registry().addPseudonym(pseudonym, cFxName<char>("cTestBaseB"));
    EXPECT_EQ(lookUp(test_records::kTestPseudonym), typeNamed("cTestBaseB"));

    // A pseudonym whose target class was never registered resolves to a null handle.
    registry().addPseudonym(cFxName<char>("cTestGone"), cFxName<char>("cTestNeverRegistered"));
    EXPECT_FALSE(lookUp("cTestGone").getExists());
}

TEST_F(Pseudonyms, ShutdownEmptiesThePseudonymsAndKeepsTypesAndClasses)
{
    registry().initPseudonyms(mainHeap());
    registry().addPseudonym(cFxName<char>(test_records::kTestPseudonym), cFxName<char>("cTestValue"));
    // shutdown clears only pseudonyms; type and class lookups still succeed afterwards.
    registry().shutdown();
    EXPECT_FALSE(lookUp(test_records::kTestPseudonym).getExists());
    EXPECT_EQ(typeNamed("cTestValue").getRecord(), test_records::getTypeMetaData_cTestValue());
    EXPECT_NE(registry().findClass(typeid(test_records::cTestValue)), nullptr);
}

TEST_F(Pseudonyms, TheEngineBaseShutdownHookShutsThemDown)
{
    // Installed when the registry came into being; hcBaseShutdown calls it.
    ASSERT_NE(gHcMetaDataRegistryShutdown, nullptr);
    registry().initPseudonyms(mainHeap());
    registry().addPseudonym(cFxName<char>(test_records::kTestPseudonym), cFxName<char>("cTestValue"));
    // Calling the hook directly clears the pseudonym table, as registry().shutdown() does.
    gHcMetaDataRegistryShutdown();
    EXPECT_FALSE(lookUp(test_records::kTestPseudonym).getExists());
}

} // namespace
