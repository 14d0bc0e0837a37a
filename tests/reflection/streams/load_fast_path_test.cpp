// The loader's short cuts give what the long ways give: names answered by
// the per-load cache against the registry's search, a value of the
// property's own type stored as it is against one converted through a
// second variant, and assignment between variants against copying.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/reflection/load_records.h"
#include "tests/reflection/memory_file.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/values/serialization_accessor.h"
#include "reflection/streams/serializer.h"
#include "reflection/types/type_name_cache.h"
#include "reflection/values/variant.h"
#include "tests/reflection/serz_bytes.h"
#include "tests/reflection/stream_test_support.h"
#include "tests/reflection/test_records.h"
#include "tests/game/debug_capture_test_support.h"

namespace
{

using stream_test::text;

// Registered classes and values, both records of "cTestBaseB*" (the second
// is never found by name), a vector-like class, an enum, and names no type
// has (in another letter case, with a star too many, empty).
const char* const kNames[] = {
    "cTestValue", "cTestDerived", "cLoadHolder",  "cLoadPart", "sInt32",      "sFloat32",
    "bool",       "cDeltaString", "sChar8",       "eTestMode", "cTestBaseB*", "cFxVector4",
    "void",       "cloadholder",  "cTestBaseB**", "",          "NoSuchType",
};

std::vector<sDeltaType*> typesToAsk()
{
    std::vector<sDeltaType*> types = {nullptr, test_records::getTypeMetaData_cTestBaseBReference(),
                                      test_records::getTypeMetaData_cTestOnlyByPointerPointer()};
    for (const char* name : kNames)
    {
        if (sDeltaType* type = cDeltaMetaDataRegistry::getRegistered().findType(cFxName<char>(name)))
            types.push_back(type);
    }
    return types;
}

class LoadFastPathTest : public ::testing::Test
{
protected:
    void SetUp() override { load_records::registerLoadRecords(); }
    void TearDown() override { load_records::cLoadNode::destroyAll(); }
};

TEST_F(LoadFastPathTest, TheNameCacheAnswersAsTheRegistry)
{
    const std::vector<sDeltaType*> types = typesToAsk();
    cDeltaTypeNameCache cache;
    ASSERT_EQ(cDeltaTypeNameCache::getCurrent(), &cache);
    // Twice over, so the second round is answered from what the first kept
    // (more names than the cache has entries, so some are asked afresh).
    for (int round = 0; round < 2; ++round)
    {
        for (const char* text : kNames)
        {
            const cFxName<char> name(text);
            EXPECT_EQ(cDeltaType(name).getRecord(), cDeltaMetaDataRegistry::getRegistered().findType(name))
                << text << " round " << round;
            for (sDeltaType* type : types)
                EXPECT_EQ(cDeltaType(type).hasName(name), cDeltaType(type).hasNameText(name))
                    << text << " for " << stream_test::text(cDeltaType(type).getName()) << " round " << round;
        }
    }
}

TEST_F(LoadFastPathTest, NameCachesNestAndEnd)
{
    EXPECT_EQ(cDeltaTypeNameCache::getCurrent(), nullptr);
    {
        cDeltaTypeNameCache outer;
        {
            cDeltaTypeNameCache inner;
            EXPECT_EQ(cDeltaTypeNameCache::getCurrent(), &inner);
            EXPECT_EQ(cDeltaType(cFxName<char>("cTestValue")), test_records::typeNamed("cTestValue"));
        }
        EXPECT_EQ(cDeltaTypeNameCache::getCurrent(), &outer);
    }
    EXPECT_EQ(cDeltaTypeNameCache::getCurrent(), nullptr);
}

// A name the cache did not find is asked again, so a type registered while
// the cache lives is found.
TEST_F(LoadFastPathTest, ATypeRegisteredWhileTheCacheLivesIsFound)
{
    static sDeltaType colourPointer = {
        DELTA_KIND_POINTER, uDeltaTypeDetail(&test_records::getTypeMetaData_cTestColour), {}, nullptr};
    cDeltaTypeNameCache cache;
    const cFxName<char> name("cTestColour*");
    const bool registeredBefore = cDeltaType(name).getExists();
    cDeltaMetaDataRegistry::getRegistered().registerMetaData(colourPointer);
    EXPECT_EQ(cDeltaType(name).getRecord(), cDeltaMetaDataRegistry::getRegistered().findType(name));
    EXPECT_TRUE(cDeltaType(name).getExists());
    if (!registeredBefore)
    {
        EXPECT_EQ(cDeltaType(name).getRecord(), &colourPointer);
    }
}

// Under an object node a name leads to the entry cDeltaClass::findProperty
// finds: the derived class's own where a class lists a name twice (as
// cTestDerived lists "Value"), nothing for a name it does not list.
TEST_F(LoadFastPathTest, PropertiesByNameAreTheEntriesTheClassFinds)
{
    std::vector<const char*> classes(std::begin(test_records::kTestClassNames),
                                     std::end(test_records::kTestClassNames));
    for (const char* name : {"cLoadNode", "cLoadLeaf", "cLoadPart", "cLoadHolder", "cLoadBlob"})
        classes.push_back(name);
    for (const char* className : classes)
    {
        const cDeltaClass clazz{cFxName<char>(className)};
        ASSERT_TRUE(clazz.getExists()) << className;
        if (clazz.getRecord()->mNew == nullptr)
            continue;
        cDeltaAccessor object = cDeltaAccessor::create(cFxName<char>(className));
        const cDeltaSerializationAccessor node(object);
        // Twice, so that a search that remembered anything is asked again.
        for (int round = 0; round < 2; ++round)
        {
            std::vector<cFxName<char>> names = {cFxName<char>("NoSuchProperty"), cFxName<char>()};
            for (int i = 0; i < clazz.getRecord()->mPropertyCount; ++i)
                names.push_back(clazz.getRecord()->mProperties[i].mName.get());
            for (const cFxName<char>& name : names)
            {
                cDeltaSerializationAccessor child;
                node.goToChild(child, name);
                const cDeltaProperty expected = node.getType().getClass().findProperty(name);
                EXPECT_EQ(child.getProperty(), expected) << className << "." << text(name);
                EXPECT_EQ(child.getExists(), expected.getExists()) << className << "." << text(name);
            }
        }
        if (object.getType().getClass().isA(cDeltaClass(cFxName<char>("cLoadNode"))))
            continue; // tracked nodes are destroyed by the fixture
        object.destroy();
    }
}

// Each value stored once through a variant of the property's own type (kept
// as it is) and once through a variant of another type (converted).
TEST_F(LoadFastPathTest, ValuesOfThePropertysOwnTypeAreStoredAsConverted)
{
    struct sCase
    {
        const char* mProperty;
        const char* mType;
        const char* mText; // the value as text, which both types keep
    };
    const sCase cases[] = {
        {"Value", "sInt32", "-7"},       {"Value", "sInt32", "2147483647"}, {"Scale", "sFloat32", "2.5"},
        {"Scale", "sFloat32", "-0.125"}, {"Label", "cDeltaString", "12"},   {"Label", "cDeltaString", "-3"},
    };
    for (const sCase& c : cases)
    {
        load_records::cLoadHolder& same = *new load_records::cLoadHolder();
        load_records::cLoadHolder& other = *new load_records::cLoadHolder();
        const cDeltaType type = test_records::typeNamed(c.mType);
        const cDeltaType otherType = type.getKind() == DELTA_KIND_STRING
                                         ? test_records::typeNamed("sInt32")
                                         : test_records::typeNamed("cDeltaString");
        cDeltaVariant value(type);
        value.assignString(cFxString<char16_t>(c.mText));
        cDeltaVariant converted(otherType);
        converted.convertFrom(value);
        for (auto [holder, variant] : {std::pair{&same, &value}, std::pair{&other, &converted}})
        {
            cDeltaSerializationAccessor node;
            cDeltaSerializationAccessor(cDeltaAccessor(test_records::typeNamed("cLoadHolder"), holder))
                .goToChild(node, cFxName<char>(c.mProperty));
            ASSERT_EQ(node.mKind, cDeltaSerializationAccessor::KIND_VALUE) << c.mProperty;
            node.assignValue(*variant);
        }
        EXPECT_EQ(same.mValue, other.mValue) << c.mText;
        EXPECT_EQ(same.mScale, other.mScale) << c.mText;
        EXPECT_EQ(text(same.mLabel), text(other.mLabel)) << c.mText;
        EXPECT_EQ(text(cFxName<char>(same.mLabel)), type.getKind() == DELTA_KIND_STRING ? c.mText : "");
    }
}

// Assignment (which reuses a string it holds) gives what a copy gives: the
// same type, the same text, the same bytes for every other kind.
TEST_F(LoadFastPathTest, AssignedVariantsEqualCopiedOnes)
{
    const char* const types[] = {"sInt8", "sInt32", "sUInt64",   "sFloat32",    "sFloat64",
                                 "bool",  "sChar8", "eTestMode", "cDeltaString"};
    std::vector<cDeltaVariant> values;
    values.emplace_back();
    for (const char* name : types)
    {
        cDeltaVariant value(test_records::typeNamed(name));
        value.assignString(u"65");
        values.push_back(value);
    }
    for (const cDeltaVariant& from : values)
    {
        for (const cDeltaVariant& start : values)
        {
            cDeltaVariant assigned(start);
            assigned = from;
            const cDeltaVariant copied(from);
            ASSERT_EQ(assigned.getType(), copied.getType());
            if (copied.getType().getKind() == DELTA_KIND_STRING)
                EXPECT_EQ(text(cFxName<char>(assigned.retrieveString())), "65");
            else
                EXPECT_EQ(std::memcmp(assigned.getData(), copied.getData(), 8), 0)
                    << text(copied.getType().getName()) << " over " << text(start.getType().getName());
        }
    }
}

// A dropped reference inside a copy is reported only where a stream shows
// it; with the stream off nothing is written, and the frame stamp is taken
// as any output takes it.
TEST_F(LoadFastPathTest, ADroppedReferenceIsNotFormattedForAStreamThatIsOff)
{
    cSerzBytes bytes;
    bytes.header()
        .begin("cLoadHolder", 0, 0)
        .begin("Part", 0, 1)
        .begin("cLoadPart", 0, 1)
        .reference("Link", 7)
        .end("cLoadPart")
        .end("Part")
        .end("cLoadHolder");
    cDebugCapture debug;
    cDebugStream::setStreamEnabled(0, false);
    ++cDebugStream::frameNumber;
    cMemoryFile file(bytes.mBytes);
    cDeltaSerializer serializer;
    const cDeltaAccessor root = serializer.load(file);
    ASSERT_TRUE(root.getExists());
    EXPECT_TRUE(debug.untouched()) << debug.last();
    EXPECT_EQ(cDebugStream::lastFrameNumber, cDebugStream::frameNumber);
}

} // namespace
