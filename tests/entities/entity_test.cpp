// Entity lists: slots and holes, filtered iteration, names and paths, the
// dump, destroy, and the fatal stops at the fixed limits.

#include "entities/entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cEntityMngr;
using Entity::cIterator;
using Entity::iEntity;
using Entity::iEntityOwner;

// Tests the entity manager's fixed-size lists through three small test entities: a plain one, a
// derived one with its own type tag, and one that counts its destructions. Entities go into an
// owner's list through iEntity::create and are read back with cIterator, either all of them or
// only those of one exact tag. The fixture gives heaps before each test and owns a manager with
// two owners of capacity 8 and 2. On tear-down it destroys whatever each test left in both lists,
// before the owners and the manager go. Death tests check the fatal messages for a full list and
// for running out of lists.
class cPlainEntity : public iEntity
{
public:
    // The address of this static, not its value, is the class's type tag; each class declares its
    // own static, so the tags differ.
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // The type defaults to this class's tag, and cDerivedEntity passes its own instead; the name
    // is converted to a char16_t string and the last argument is null.
    cPlainEntity(const iEntityOwner& owner, const char* fullName, const void* type = Type)
        : iEntity(owner, type, cFxString<char16_t>(fullName), nullptr)
    {
    }
    // These entities have no behaviour of their own; the tests only use their place in the list,
    // their names and their tags.
    bool update(float, float) override { return true; }
    void render() override {}
};

// A derived class has a tag of its own.
class cDerivedEntity : public cPlainEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Passing its own tag up lets an exact-tag iterator tell it apart from cPlainEntity.
    cDerivedEntity(const iEntityOwner& owner, const char* fullName) : cPlainEntity(owner, fullName, Type) {}
};

// Counts its destructions.
class cCountedEntity : public cPlainEntity
{
public:
    cCountedEntity(const iEntityOwner& owner, const char* fullName, int& ends)
        : cPlainEntity(owner, fullName), mEnds(ends)
    {
    }
    // Raised once per destruction, so a test can check that destroy() really ran the destructor.
    ~cCountedEntity() override { ++mEnds; }

private:
    // Refers to the test's counter, which must outlive the entity.
    int& mEnds;
};

// A null heap puts the entity in general memory, as DefaultsOfACodeOnlyEntity expects.
cPlainEntity* make(const iEntityOwner& owner, const char* fullName)
{
    return iEntity::create<cPlainEntity>(nullptr, owner, fullName);
}

// Collects short names in visit order; a null type visits every entry, and any other type visits
// only entries with exactly that tag.
std::vector<std::string> visit(const iEntityOwner& owner, const void* type = nullptr)
{
    std::vector<std::string> names;
    cIterator it(owner, type);
    while (it.next())
        names.push_back((*it)->getName().getCStr());
    // Once the walk has ended, next() must keep returning false rather than start again.
    EXPECT_FALSE(it.next()) << "next after the end";
    return names;
}

class EntityListTest : public ::testing::Test
{
protected:
    // Heaps must exist before any entity is made; giveHeaps creates its two pass-through heaps
    // only once per process.
    void SetUp() override { entitytest::giveHeaps(); }
    // Each entity is destroyed so none outlives the owner it belongs to.
    void TearDown() override
    {
        for (iEntityOwner* owner : {&mOwner, &mOther})
        {
            cIterator it(*owner);
            while (it.next())
                (*it)->destroy();
        }
    }

    cEntityMngr mManager;
    // Declared after the manager, so the owners are destroyed before it; the capacities 8 and 2
    // matter to the full-list death test.
    iEntityOwner mOwner{mManager, 8, "g_level"};
    iEntityOwner mOther{mManager, 2, "g_other"};
};

ENGINE_TEST_SUITE_STARTS_THREADS(EntityListTest);
// Destroying e2 leaves a hole at index 2. Iteration skips the hole, and the next create fills it,
// so "new" is visited where e2 was.
TEST_F(EntityListTest, ARemovedEntryIsTheNextAddsAndIsVisitedInItsPlace)
{
    for (const char* name : {"e0", "e1", "e2", "e3", "e4"})
        make(mOwner, name);
    mOwner.contains("e2")->destroy();
    EXPECT_EQ(visit(mOwner), (std::vector<std::string>{"e0", "e1", "e3", "e4"}));
    make(mOwner, "new");
    EXPECT_EQ(visit(mOwner), (std::vector<std::string>{"e0", "e1", "new", "e3", "e4"}));
    // The owner's index in the manager leads to its list, whose raw slot array is read directly.
    const Entity::sEntityList* list = mManager.getEntityList(mManager.getEntityListIndex(mOwner));
    EXPECT_EQ(list->mItems[2], mOwner.contains("new"));
}

TEST_F(EntityListTest, ATagIteratorVisitsOnlyThatExactClass)
{
    make(mOwner, "plain");
    iEntity::create<cDerivedEntity>(nullptr, mOwner, "derived");
    // Tags compare exactly: the derived entity is not visited under the plain tag, even though its
    // class derives from cPlainEntity.
    EXPECT_EQ(visit(mOwner, cPlainEntity::Type), std::vector<std::string>{"plain"});
    EXPECT_EQ(visit(mOwner, cDerivedEntity::Type), std::vector<std::string>{"derived"});
    EXPECT_EQ(visit(mOwner), (std::vector<std::string>{"plain", "derived"}));
    // An owner with no entries yields an empty walk.
    EXPECT_EQ(visit(mOther), std::vector<std::string>{});
}

TEST_F(EntityListTest, ContainsGivesTheFirstExactMatch)
{
    make(mOwner, "Lamp");
    iEntity* first = make(mOwner, "g_level/table/lamp");
    make(mOwner, "g_level/lamp");
    // The match is on the whole short name and is case-sensitive. "Lamp" differs in case, and of
    // the two "lamp" entries the first in entry order wins.
    EXPECT_EQ(mOwner.contains("lamp"), first);
    EXPECT_EQ(mOwner.contains("LAMP"), nullptr);
    EXPECT_EQ(mOwner.contains("lam"), nullptr);
    EXPECT_EQ(mOther.contains("lamp"), nullptr);
}

// The name is what follows the last slash, and the path keeps the slash itself. Without a slash
// the path is empty, a trailing slash gives an empty name, and "/lamp" has the path "/".
TEST_F(EntityListTest, TheFullNameSplitsAtItsLastSlash)
{
    const struct
    {
        const char* fullName;
        const char* name;
        const char* path;
    } cases[] = {
        {"g_level/table/lamp", "lamp", "g_level/table/"},
        {"lamp", "lamp", ""},
        {"g_level/", "", "g_level/"},
        {"/lamp", "lamp", "/"},
    };
    for (const auto& c : cases)
    {
        iEntity* entity = make(mOwner, c.fullName);
        EXPECT_EQ(entity->getFullName(), c.fullName);
        EXPECT_EQ(entity->getName(), c.name) << c.fullName;
        EXPECT_EQ(entity->getPath(), c.path) << c.fullName;
        // Keeps the list empty between cases.
        entity->destroy();
    }
}

// An entity made in code rather than from a Lua table has update priority 4 and render priority 3,
// is rendered, and is not hidden in cutscenes. With a null heap it has neither a heap nor an asset
// heap.
TEST_F(EntityListTest, DefaultsOfACodeOnlyEntity)
{
    iEntity* entity = make(mOwner, "e");
    EXPECT_EQ(entity->getUpdatePriority(), 4);
    EXPECT_EQ(entity->getRenderPriority(), 3);
    EXPECT_TRUE(entity->getIsToBeRendered());
    EXPECT_FALSE(entity->getIsHiddenInCutscene());
    EXPECT_EQ(entity->getOwner(), &mOwner);
    EXPECT_EQ(entity->getHeap(), nullptr);
    EXPECT_EQ(entity->getAssetHeap(), nullptr);
    EXPECT_EQ(entity->debug_getLuaCppType(), "code only");
}

// Destroying the current entry inside the loop must neither stop nor skip the walk: all three
// entries are seen and destructed.
TEST_F(EntityListTest, DestroyingUnderTheCursorKeepsTheWalkGoing)
{
    int ends = 0;
    for (const char* name : {"a", "b", "c"})
        iEntity::create<cCountedEntity>(nullptr, mOwner, name, ends);
    std::vector<std::string> seen;
    cIterator it(mOwner);
    while (it.next())
    {
        seen.push_back((*it)->getName().getCStr());
        (*it)->destroy();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(visit(mOwner), std::vector<std::string>{});
}

TEST_F(EntityListTest, AnEntityOfAHeapGoesBackToIt)
{
    cFxMemoryHeapPassThru heap;
    heap.init("EntityTest", 1 << 20);
    iEntity* entity = iEntity::create<cPlainEntity>(&heap, mOwner, "inHeap");
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getHeap(), &heap);
    // Uses at least the object's size; the test uses GE so the heap may count more than the object
    // itself.
    EXPECT_GE(heap.getUsedBytes(), static_cast<int>(sizeof(cPlainEntity)));
    entity->destroy();
    // Destroy returns every byte to the heap the entity came from.
    EXPECT_EQ(heap.getUsedBytes(), 0);
    EXPECT_EQ(mOwner.contains("inHeap"), nullptr);
}

// Owners take the first free slot: g_level gets 0 and g_other 1. When "third" leaves its scope,
// slot 2 is freed, so the next owner reuses it.
TEST_F(EntityListTest, SlotsAreTakenFromTheFirstFreeAndGivenBack)
{
    const int first = mManager.getEntityListIndex(mOwner);
    const int second = mManager.getEntityListIndex(mOther);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    {
        iEntityOwner third(mManager, 0, "g_third");
        EXPECT_EQ(mManager.getEntityListIndex(third), 2);
        EXPECT_EQ(mManager.getEntityListOwner(2), &third);
    }
    EXPECT_EQ(mManager.getEntityList(2), nullptr);
    // Indices outside the table, such as -1 and 200, give null instead of failing.
    EXPECT_EQ(mManager.getEntityList(-1), nullptr);
    EXPECT_EQ(mManager.getEntityList(200), nullptr);
    iEntityOwner again(mManager, -5, "g_again");
    EXPECT_EQ(mManager.getEntityListIndex(again), 2);
    // A negative capacity such as -5 is stored as 0.
    EXPECT_EQ(mManager.getEntityList(2)->mCapacity, 0);
}

// Destroying "a" leaves a hole at index 0, so only "1. g_level/b" is printed, because entries are
// numbered by their slot. Each owner is shown by name and by address, which %p reproduces here.
TEST_F(EntityListTest, TheDumpNamesEveryListAndEntry)
{
    make(mOwner, "g_level/a");
    make(mOwner, "g_level/b");
    mOwner.contains("a")->destroy();
    make(mOther, "g_other/c");
    // Enables and selects debug stream 0 so the dump reaches stderr, where the test captures it.
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    ::testing::internal::CaptureStderr();
    mManager.debug_Dump();
    const std::string dump = ::testing::internal::GetCapturedStderr();
    // Disabled again so later tests print nothing.
    cDebugStream::setStreamEnabled(0, false);
    char owners[2][64];
    std::snprintf(owners[0], sizeof owners[0], "%p", static_cast<const void*>(&mOwner));
    std::snprintf(owners[1], sizeof owners[1], "%p", static_cast<const void*>(&mOther));
    EXPECT_EQ(dump, std::string("\nEntity Lists...\n") + "List 0, size 8 owned by g_level " + owners[0] +
                        " contains ...\n" + "1. g_level/b\n" + "List 1, size 2 owned by g_other " +
                        owners[1] + " contains ...\n" + "0. g_other/c\n");
}

using EntityListDeathTest = EntityListTest;

ENGINE_TEST_SUITE_STARTS_THREADS(EntityListDeathTest);
TEST_F(EntityListDeathTest, AnAddToAFullListStopsNamingIt)
{
    make(mOther, "one");
    make(mOther, "two");
    // g_other holds 2 entities, so adding a third is fatal. The message names the list, its
    // capacity and the entity that was refused.
    EXPECT_DEATH(make(mOther, "three"), "list \"g_other\" is full \\(2 entities\\): cannot add \"three\"");
}

TEST_F(EntityListDeathTest, AFirstListBeyondTwoHundredStopsNamingIt)
{
    // The fixture's two owners already hold slots 0 and 1, and the loop fills the rest up to
    // kMaxLists, so g_extra finds no free list.
    EXPECT_DEATH(
        {
            std::vector<iEntityOwner*> owners;
            for (int i = 2; i < cEntityMngr::kMaxLists; ++i)
                owners.push_back(new iEntityOwner(mManager, 1, "filler"));
            iEntityOwner extra(mManager, 1, "g_extra");
        },
        "no free list for \"g_extra\": all 200 lists are in use");
}

} // namespace
