/*
 * Builds reflection records for the scene test classes and registers them with the metadata
 * registry before any test runs. One sRecordTraits specialisation per class gives its name, first
 * base and flags. classRecord and typeRecord then build one function-local static record per class
 * and link each class to its base's record through a function pointer. Each chain ends at the
 * renderer's generated records for the node and visitor bases. registerSceneTestRecords hands each
 * type record to the registry, and a global gtest environment calls it after the generated records
 * are registered.
 */
#include "tests/scene/scene_test_records.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "reflection/types/delta_class.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/metadata_setup.h"

#include "metadata/draw_metadata.h"

#include <gtest/gtest.h>

namespace scene_test
{
namespace
{

// Name and first base of each recorded class (void: none).
template <class T> struct sRecordTraits;
// Base void marks a class with no base; kFlags is combined with the polymorphic flag when the
// class record is built.
#define SCENE_TEST_RECORD(Class, Base, Name, Flags)                                                          \
    template <> struct sRecordTraits<Class>                                                                  \
    {                                                                                                        \
        using tBase = Base;                                                                                  \
        static constexpr const char* kName = Name;                                                           \
        static constexpr std::uint32_t kFlags = Flags;                                                       \
    };

SCENE_TEST_RECORD(cTestSceneNode, cHcSceneGraphNode, "cTestSceneNode", 0)
SCENE_TEST_RECORD(cTestDeepSceneNode, cTestSceneNode, "cTestDeepSceneNode", 0)
SCENE_TEST_RECORD(cTestBucketNodeHA, cHcSceneGraphNode, kBucketNameA, 0)
SCENE_TEST_RECORD(cTestBucketNodeAD, cHcSceneGraphNode, kBucketNameB, 0)
SCENE_TEST_RECORD(cTestVisitor, cHcVisitorGraphNode, "cTestVisitor", 0)
SCENE_TEST_RECORD(cTestNotANode, void, "cTestNotANode", 0)
#undef SCENE_TEST_RECORD

template <class T> sDeltaClass* classRecord();

// The node base is described by the renderer's generated metadata, which the
// program registers already.
template <> sDeltaClass* classRecord<cHcSceneGraphNode>()
{
    // These two specialisations stop the base recursion: for the node and visitor bases no record
    // is built here, and the generated one is returned instead.
    return getMetaData_cHcSceneGraphNode();
}
template <> sDeltaClass* classRecord<cHcVisitorGraphNode>()
{
    return getMetaData_cHcVisitorGraphNode();
}

template <class T> sDeltaType* typeRecord()
{
    // The class record is reached through the function &classRecord<T>, not a stored pointer, so
    // each record is built on its first call and the type and class statics can point at each
    // other whichever is created first.
    static sDeltaType record = {DELTA_KIND_CLASS, &classRecord<T>, {}, nullptr};
    return &record;
}

template <class T> sDeltaClass* classRecord()
{
    using tBase = typename sRecordTraits<T>::tBase;
    constexpr bool hasBase = !std::is_void_v<tBase>;
    // The single base slot is filled only when a base exists; for cTestNotANode it stays zeroed,
    // and the base count written below is 0.
    static sDeltaBaseClass bases[1] = {[]
                                       {
                                           sDeltaBaseClass base = {};
                                           if constexpr (hasBase)
                                           {
                                               base.mBase = tDeltaRecordRef<sDeltaClass>(&classRecord<tBase>);
                                               base.mCastToBase = &DeltaCastToBaseClass<T, tBase>;
                                           }
                                           return base;
                                       }()};
    // All six classes pass flags 0, so each record ends up with only kDeltaClassPolymorphic set;
    // the size comes from sizeof(T) and DeltaCastMostDerived<T> supplies the cast to the most
    // derived type.
    static sDeltaClass record = {sRecordTraits<T>::kName,
                                 &typeRecord<T>,
                                 &typeid(T),
                                 sRecordTraits<T>::kFlags | kDeltaClassPolymorphic,
                                 static_cast<std::int32_t>(sizeof(T)),
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 &DeltaCastMostDerived<T>,
                                 hasBase ? 1 : 0,
                                 bases,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

} // namespace

void registerSceneTestRecords()
{
    cDeltaMetaDataRegistry& registry = *cDeltaMetaDataRegistry::getIt();
    registry.registerMetaData(*typeRecord<cTestSceneNode>());
    registry.registerMetaData(*typeRecord<cTestDeepSceneNode>());
    registry.registerMetaData(*typeRecord<cTestBucketNodeHA>());
    registry.registerMetaData(*typeRecord<cTestBucketNodeAD>());
    registry.registerMetaData(*typeRecord<cTestVisitor>());
    registry.registerMetaData(*typeRecord<cTestNotANode>());
}

} // namespace scene_test

// The program's own setupDrawMetaData registers the renderer's generated
// records; the scene test records join them once, before the first test, so
// the dispatch key set built at draw start-up numbers them too.
namespace
{
class cSceneTestRecordsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Called first so that the registry already holds the generated records, including the two
        // bases the test records point at, before the test records are added.
        cDeltaMetaDataRegistry::getRegistered();
        scene_test::registerSceneTestRecords();
    }
};

// gtest takes ownership of the environment, and this static initialiser runs at load time, so
// SetUp runs once before the first test.
[[maybe_unused]] ::testing::Environment* const gSceneTestRecords =
    ::testing::AddGlobalTestEnvironment(new cSceneTestRecordsEnvironment);
} // namespace
