/*
 * Exercises cDeltaSerializationAccessor nodes (tNode), which wrap accessors over a cLoadHolder and
 * are walked by property name or flattened index. Each node reports a kind (value, reference,
 * parent, vector, unsupported) and a storage mode. Children made with goToOrCreateChild are owned
 * by their node until assignChild hands them to the holder; unassigned ones are destroyed with the
 * node. Embedded objects are entered as compacted copies that are written back only on
 * assignChild. The fixture registers the load record types before each test and destroys all
 * cLoadNode objects afterwards.
 */
#include "reflection/values/serialization_accessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/compacting/compacting_memory.h"
#include "tests/reflection/load_records.h"
#include "reflection/values/variant.h"
#include "tests/reflection/stream_test_support.h"
#include "tests/reflection/test_records.h"

namespace
{

using namespace load_records;
using stream_test::text;
using tNode = cDeltaSerializationAccessor;

using test_records::typeNamed;

class SerializationAccessorTest : public ::testing::Test
{
protected:
    // Registration must come before any typeNamed lookup of the load record types that the tests
    // make.
    void SetUp() override { registerLoadRecords(); }
    void TearDown() override { cLoadNode::destroyAll(); }

    // Builds a fresh root node on each call, so no node state carries over between calls.
    tNode rootNode() { return tNode(cDeltaAccessor(typeNamed("cLoadHolder"), &mHolder)); }

    // An unknown name leaves the returned child empty instead of stopping.
    tNode property(const char* name)
    {
        tNode child;
        rootNode().goToChild(child, cFxName<char>(name));
        return child;
    }

    // A new holder is allocated for each test, so property states never leak from one test into
    // the next.
    cLoadHolder& mHolder = *new cLoadHolder();
};

TEST_F(SerializationAccessorTest, EmptyNodesLeadNowhere)
{
    const tNode constructed;
    // The default-constructed node and the static mEmpty must behave alike: no kind, no name, and
    // every navigation gives an empty child.
    for (const tNode* n : {&constructed, &cDeltaSerializationAccessor::mEmpty})
    {
        EXPECT_FALSE(n->getExists());
        EXPECT_EQ(n->mKind, tNode::KIND_NONE);
        EXPECT_EQ(text(n->getName()), "");
        tNode child;
        n->goToChild(child, 0);
        EXPECT_FALSE(child.getExists());
        n->goToChild(child, cFxName<char>("Value"));
        EXPECT_FALSE(child.getExists());
        n->goToOrCreateChild(child, cFxName<char>("cLoadLeaf"), 0);
        EXPECT_FALSE(child.getExists());
    }
}

TEST_F(SerializationAccessorTest, KindsOfTheHoldersProperties)
{
    const struct
    {
        const char* property;
        tNode::eKind kind;
    } cases[] = {
        {"Value", tNode::KIND_VALUE},  {"Link", tNode::KIND_REFERENCE}, {"Items", tNode::KIND_PARENT},
        {"Slots", tNode::KIND_PARENT}, {"Owned", tNode::KIND_PARENT},   {"Fixed", tNode::KIND_PARENT},
        {"Part", tNode::KIND_PARENT},  {"Parts", tNode::KIND_PARENT},   {"Position", tNode::KIND_VECTOR},
        {"Path", tNode::KIND_PARENT},  {"Label", tNode::KIND_VALUE},    {"Raw", tNode::KIND_UNSUPPORTED},
    };
    EXPECT_EQ(rootNode().mKind, tNode::KIND_PARENT);
    for (const auto& c : cases)
    {
        const tNode node = property(c.property);
        ASSERT_TRUE(node.getExists()) << c.property;
        EXPECT_EQ(node.mKind, c.kind) << c.property;
        EXPECT_EQ(text(node.getName()), c.property);
    }
    // Name lookup is case-sensitive: "value" does not find Value.
    EXPECT_FALSE(property("value").getExists());
    EXPECT_TRUE(property("Owned").getIsOwnedPointer());
    EXPECT_FALSE(property("Items").getIsOwnedPointer());
    EXPECT_EQ(property("Position").getValueType(), typeNamed("cLoadVec3"));
    // Position, a vector, reports its cLoadVec3 type, while the embedded Part has no value type.
    EXPECT_FALSE(property("Part").getValueType().getExists());
}

TEST_F(SerializationAccessorTest, PropertiesAreNumberedInTheFlattenedTable)
{
    tNode child;
    rootNode().goToChild(child, 0);
    EXPECT_EQ(text(child.getName()), "Value");
    // The flattened table holds 13 properties, indexed 0 to 12; 13 and -1 both fall outside it.
    rootNode().goToChild(child, 12);
    EXPECT_EQ(text(child.getName()), "Raw");
    rootNode().goToChild(child, 13);
    EXPECT_FALSE(child.getExists());
    rootNode().goToChild(child, -1);
    EXPECT_FALSE(child.getExists());
}

// Must show: chunks under an array with an insert operation append in
// stream order, whatever index they come with.
TEST_F(SerializationAccessorTest, InsertedElementsAppendInStreamOrder)
{
    const tNode items = property("Items");
    items.setChildCount(2);
    cLoadNode* created[2] = {};
    // The indexes are deliberately out of order (5, then 0), yet the items end up in call order.
    const int indexes[2] = {5, 0};
    for (int i = 0; i < 2; ++i)
    {
        tNode child;
        items.goToOrCreateChild(child, cFxName<char>(i == 0 ? "cLoadLeaf" : "cLoadNode"), indexes[i]);
        // A freshly created child is owned by its node until assignChild takes it.
        ASSERT_EQ(child.getStorage(), tNode::STORAGE_OWNED);
        created[i] = static_cast<cLoadNode*>(child.getObjectAccessor().getData());
        items.assignChild(child, indexes[i]);
    }
    ASSERT_EQ(mHolder.mItemCount, 2);
    EXPECT_EQ(mHolder.mItems[0], created[0]);
    EXPECT_EQ(mHolder.mItems[1], created[1]);
    // The class name passed to goToOrCreateChild picks the dynamic type of the new element.
    EXPECT_NE(dynamic_cast<cLoadLeaf*>(mHolder.mItems[0]), nullptr);

    tNode element;
    items.goToChild(element, 1);
    EXPECT_EQ(element.getObjectAccessor().getData(), created[1]);
    // Elements of an array are entered by index only; a class name finds nothing.
    items.goToChild(element, cFxName<char>("cLoadNode"));
    EXPECT_FALSE(element.getExists());
}

// Must show: a created child that is never assigned is destroyed with its
// accessor; an assigned one survives in its owner.
TEST_F(SerializationAccessorTest, CreatedChildrenBelongToTheirAccessorUntilAssigned)
{
    const tNode owned = property("Owned");
    cLoadNode* dropped = nullptr;
    {
        tNode child;
        owned.goToOrCreateChild(child, cFxName<char>("cLoadLeaf"), 0);
        dropped = static_cast<cLoadNode*>(child.getObjectAccessor().getData());
        EXPECT_TRUE(cLoadNode::isLive(dropped));
        // Overwriting the child releases what it owned. The new node may
        // take the released one's address, so the nodes are counted.
        const int liveBefore = cLoadNode::getLiveCount();
        owned.goToOrCreateChild(child, cFxName<char>("cLoadNode"), 0);
        // An unchanged live count shows the first node was released when the second was created.
        EXPECT_EQ(cLoadNode::getLiveCount(), liveBefore);
        dropped = static_cast<cLoadNode*>(child.getObjectAccessor().getData());
    }
    // Once the node is gone, its unassigned object is dead and the holder's pointer was never set.
    EXPECT_FALSE(cLoadNode::isLive(dropped));
    EXPECT_EQ(mHolder.mOwned, nullptr);

    cLoadNode* kept = nullptr;
    {
        tNode child;
        owned.goToOrCreateChild(child, cFxName<char>("cLoadLeaf"), 0);
        kept = static_cast<cLoadNode*>(child.getObjectAccessor().getData());
        // After assignChild the holder owns the object, and the node only borrows it, so leaving
        // the scope keeps it alive.
        owned.assignChild(child, 0);
        EXPECT_EQ(child.getStorage(), tNode::STORAGE_BORROWED);
    }
    EXPECT_TRUE(cLoadNode::isLive(kept));
    EXPECT_EQ(mHolder.mOwned, kept);
}

TEST_F(SerializationAccessorTest, PointersThatCannotBeSetLeadToTheExistingObject)
{
    const tNode fixed = property("Fixed");
    tNode child;
    // Fixed cannot be set, so goToOrCreateChild hands back the existing object, borrowed, instead
    // of creating one.
    fixed.goToOrCreateChild(child, cFxName<char>("cLoadLeaf"), 0);
    EXPECT_EQ(child.getStorage(), tNode::STORAGE_BORROWED);
    EXPECT_EQ(child.getObjectAccessor().getData(), mHolder.mFixed);
    // The name must be the object's most derived class.
    fixed.goToOrCreateChild(child, cFxName<char>("cLoadNode"), 0);
    EXPECT_FALSE(child.getExists());
    // With no existing object there is nothing to enter, whatever the class name.
    mHolder.mFixed = nullptr;
    fixed.goToOrCreateChild(child, cFxName<char>("cLoadLeaf"), 0);
    EXPECT_FALSE(child.getExists());
}

TEST_F(SerializationAccessorTest, ElementsOfObjectArraysAreTheirObjects)
{
    mHolder.mSlotCount = 2;
    // Element 1 is left null here, which the test expects to give an empty node.
    mHolder.mSlots[0] = new cLoadLeaf();
    const tNode slots = property("Slots");
    tNode slot;
    slots.goToChild(slot, 0);
    EXPECT_EQ(slot.getStorage(), tNode::STORAGE_BORROWED);
    EXPECT_EQ(slot.getObjectAccessor().getData(), mHolder.mSlots[0]);
    // An element of an object array is named after its object's class.
    EXPECT_EQ(text(slot.getName()), "cLoadLeaf");
    slots.goToChild(slot, 1);
    EXPECT_FALSE(slot.getExists()); // a null element holds no object
    slots.goToChild(slot, cFxName<char>("Slots"));
    EXPECT_FALSE(slot.getExists()); // arrays are entered by index only

    mHolder.mPathCount = 1;
    const tNode path = property("Path");
    tNode element;
    path.goToChild(element, 0);
    // Vector elements are entered by index: they keep their index and have no name.
    EXPECT_EQ(element.mKind, tNode::KIND_VECTOR);
    EXPECT_EQ(element.getIndex(), 0);
    EXPECT_EQ(text(element.getName()), "");
    path.goToChild(element, 1);
    EXPECT_FALSE(element.getExists()); // beyond the count
}

TEST_F(SerializationAccessorTest, EmbeddedObjectsAreLoadedAsCompactedCopies)
{
    mHolder.mPart.mSize = 3;
    const tNode part = property("Part");
    tNode copy;
    // An embedded object is a single child, so only index 0 exists.
    part.goToChild(copy, 1);
    EXPECT_FALSE(copy.getExists());
    part.goToChild(copy, 0);
    ASSERT_TRUE(copy.getExists());
    EXPECT_EQ(copy.getStorage(), tNode::STORAGE_COMPACTED);
    EXPECT_FALSE(copy.getObjectAccessor().getExists());
    // The copy starts out with the holder's current values and has no object accessor, only an
    // address.
    EXPECT_EQ(static_cast<cLoadPart*>(copy.getAddress())->mSize, 3);

    tNode size;
    copy.goToChild(size, cFxName<char>("Size"));
    cDeltaVariant value(typeNamed("sInt32"));
    value.assignInt(42);
    size.assignValue(value);
    // Writes go to the copy alone until assignChild copies it back into the holder.
    EXPECT_EQ(mHolder.mPart.mSize, 3); // only the copy has changed
    part.assignChild(copy, 0);
    EXPECT_EQ(mHolder.mPart.mSize, 42);
}

// Nodes under a compacted copy reach it through its handle, so compaction
// may move the copy while its children are loaded.
TEST_F(SerializationAccessorTest, NodesUnderACompactedCopySurviveCompaction)
{
    cFxCompactingMemoryManager& memory = *tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
    const cFxCompactingHeap& heap = memory.getObjectsHeap();
    const unsigned long unit = heap.getUnitSize();
    // Lay out a filler with the copy right behind it: other free blocks are
    // used up by small dummies until one lands behind the filler, whose
    // place the copy then takes.
    const unsigned long fillerSize = (heap.getReservedUnits() + 64) * unit;
    void* filler = memory.allocateObject(fillerSize);
    ASSERT_NE(filler, nullptr);
    // The filler's size is rounded up to whole units to find the address just past it.
    void* behind =
        static_cast<signed char*>(filler) + cFxCompactingMemoryManager::sizeToAligns(fillerSize, unit) * unit;
    std::vector<FxCompactingHandle> dummies;
    // Allocates dummies until one lands behind the filler, then frees that one so the copy takes
    // its place; the dummies are kept by handle because compaction may move them.
    for (int i = 0; i < 100000; ++i)
    {
        void* dummy = memory.allocateObject(sizeof(cLoadPart));
        ASSERT_NE(dummy, nullptr);
        if (dummy == behind)
        {
            memory.free(dummy);
            break;
        }
        dummies.push_back(cFxCompactingMemoryManager::findHandle(dummy));
    }
    const tNode part = property("Part");
    tNode copy;
    part.goToChild(copy, 0);
    ASSERT_EQ(copy.getAddress(), behind);
    tNode size;
    copy.goToChild(size, cFxName<char>("Size"));
    memory.free(filler);

    // No free block holds this: the blocks slide down, the copy with them.
    void* big = memory.allocateObject(heap.getFreeUnits() * unit - 16);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(copy.getAddress(), behind);

    cDeltaVariant value(typeNamed("sInt32"));
    value.assignInt(7);
    // The size node reaches the moved copy through its handle, so the write lands in the copy's
    // new place.
    size.assignValue(value);
    memory.free(big);
    for (FxCompactingHandle dummy : dummies)
        memory.free(memory.getAddress(dummy));
    part.assignChild(copy, 0);
    EXPECT_EQ(mHolder.mPart.mSize, 7);
}

TEST_F(SerializationAccessorTest, WholeArraysOfEmbeddedObjectsAndVectors)
{
    const tNode parts = property("Parts");
    // On an embedded-object array, setChildCount resizes the holder's count directly.
    parts.setChildCount(2);
    EXPECT_EQ(mHolder.mPartCount, 2);
    tNode element;
    parts.goToChild(element, 1);
    ASSERT_EQ(element.getStorage(), tNode::STORAGE_COMPACTED);
    // Edits the compacted copy of element 1; the holder sees them only after assignChild.
    static_cast<cLoadPart*>(element.getAddress())->mSize = 9;
    parts.assignChild(element, 1);
    EXPECT_EQ(mHolder.mParts[1].mSize, 9);
    // Elements beyond the count are neither entered nor stored.
    parts.goToChild(element, 2);
    EXPECT_FALSE(element.getExists());

    tNode none;
    parts.goToChild(none, 0);
    tNode sizeNode;
    none.goToChild(sizeNode, cFxName<char>("Size"));
    // Size is a single value property, so the count change is ignored and the holder's Parts count
    // stays at 2.
    sizeNode.setChildCount(5); // a single property: nothing to size
    EXPECT_EQ(mHolder.mPartCount, 2);
}

TEST_F(SerializationAccessorTest, NilNullAndReferences)
{
    cLoadLeaf* target = new cLoadLeaf();
    const tNode link = property("Link");
    // A reference property stores the given object's address and can be reset to null.
    link.assignReferenceToObject(cDeltaAccessor(typeNamed("cLoadLeaf"), target));
    EXPECT_EQ(mHolder.mLink, target);
    link.assignNullPointer();
    EXPECT_EQ(mHolder.mLink, nullptr);

    mHolder.mOwned = target;
    // assignNil on an owned pointer clears it.
    property("Owned").assignNil(0);
    EXPECT_EQ(mHolder.mOwned, nullptr);
    // Values and references do not take nil.
    mHolder.mLink = target;
    // Nil on the root, which is a parent node, and on the Link reference leaves the holder's Link
    // unchanged.
    rootNode().assignNil(0);
    link.assignNil(0);
    EXPECT_EQ(mHolder.mLink, target);
}

} // namespace
