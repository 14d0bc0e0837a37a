/*
 * Builds reflection records for a set of fixture classes and registers them once with the shared
 * metadata registry. Each type, property, class, vector-type and member-function record is a
 * function-local static returned by pointer, so it is built on first call. Records refer to one
 * another through getter function pointers, which lets cycles resolve: cLoadNode's Link property
 * names the node-pointer type, whose pointee getter leads back to the cLoadNode record. Property
 * hooks copy between an object's member and a caller-supplied slot through the writeSlot/readSlot
 * overloads, and array properties bound their counts by cLoadHolder::kCapacity. Node constructors
 * and destructors keep a global live list that tests can query or empty.
 */
#include "load_records.h"

#include "record_hooks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include "reflection/types/builtin_types.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_registry.h"

namespace load_records
{

using record_hooks::deleteHook;
using record_hooks::destructHook;
using record_hooks::getCountHook;
using record_hooks::getHook;
using record_hooks::identity;
using record_hooks::readSlot;
using record_hooks::setHook;
using record_hooks::writeSlot;

// Value slots of this fixture's own types, beside the types so that the shared
// property hooks find them. Embedded objects: the slot is raw storage of the
// class's size.
static void writeSlot(void* slot, const cLoadPart& member)
{
    ::new (slot) cLoadPart(member);
}
// The slot must already hold a constructed cLoadPart, such as one made by writeSlot above, because
// this copy-assigns from it.
static void readSlot(const void* slot, cLoadPart& member)
{
    member = *static_cast<const cLoadPart*>(slot);
}
// Vectors go by raw bytes with no placement new, so the slot only needs sizeof(cLoadVec3) bytes of
// storage.
static void writeSlot(void* slot, const cLoadVec3& member)
{
    std::memcpy(slot, &member, sizeof(member));
}
static void readSlot(const void* slot, cLoadVec3& member)
{
    std::memcpy(&member, slot, sizeof(member));
}

namespace
{

// A function-local static is built on first call, so any node constructor, whenever it runs, finds
// the list ready.
std::vector<cLoadNode*>& liveNodes()
{
    static std::vector<cLoadNode*> nodes;
    return nodes;
}

// Arrays of cLoadHolder::kCapacity elements and a count; out-of-range
// elements read as a default value and are not written.
template <class C, auto Count> void setCountHook(void* object, int count)
{
    // Only the count changes: -3 becomes 0 and anything above kCapacity becomes kCapacity.
    // Elements past the old count keep whatever they held.
    static_cast<C*>(object)->*Count = std::clamp(count, 0, int(cLoadHolder::kCapacity));
}
template <class C, auto Array, auto Count> void getElementHook(void* object, void* slot, int index)
{
    C* typed = static_cast<C*>(object);
    using tElement = std::remove_reference_t<decltype((typed->*Array)[0])>;
    // A null slot makes the call do nothing.
    if (slot == nullptr)
        return;
    // An index outside 0..count-1 writes a value-initialised element. Reading index 5 of a
    // two-item pointer array gives nullptr, and reading it from Parts gives a default cLoadPart.
    if (index >= 0 && index < typed->*Count)
        writeSlot(slot, (typed->*Array)[index]);
    else
        writeSlot(slot, tElement{});
}
template <class C, auto Array, auto Count> void setElementHook(void* object, void* slot, int index)
{
    C* typed = static_cast<C*>(object);
    // A write outside the current count is dropped without any report.
    if (index >= 0 && index < typed->*Count)
        readSlot(slot, (typed->*Array)[index]);
}
template <class C, auto Array, auto Count> void insertHook(void* object, void* slot, void*)
{
    C* typed = static_cast<C*>(object);
    // Appends at position count and then increments it. Once the array holds kCapacity items, the
    // slot is not read and the element is lost. The third argument is ignored.
    if (typed->*Count < cLoadHolder::kCapacity)
        readSlot(slot, (typed->*Array)[(typed->*Count)++]);
}

template <class T> void constructHook(void* place)
{
    // A null place constructs nothing.
    if (place != nullptr)
        ::new (place) T();
}
template <class T> void* newHook()
{
    return new T();
}

// Vector elements: packed floats in the class's own layout.
void getFloatElement(void* vector, void* out, int index)
{
    // Element i lives at byte offset 4*i, so index 2 reads bytes 8 to 11, the third float. The
    // index is not checked; the vector record declares three elements.
    std::memcpy(out, static_cast<unsigned char*>(vector) + 4 * index, 4);
}
void setFloatElement(void* vector, void* in, int index)
{
    std::memcpy(static_cast<unsigned char*>(vector) + 4 * index, in, 4);
}
void constructFromFloats(void* vector, void* elements, unsigned int count)
{
    // At most three floats are copied. A count of 5 copies 12 bytes, and a count of 1 leaves y and
    // z untouched.
    if (vector != nullptr)
        std::memcpy(vector, elements, 4 * std::min(count, 3u));
}

void invokeToVec3(void* object, void* result, void**)
{
    // Runs cLoadRVec3's conversion to const cLoadVec3& and stores the address of the result in the
    // void* that result points at. The argument array is not used.
    const cLoadVec3& converted = *static_cast<cLoadRVec3*>(object);
    *static_cast<void**>(result) = const_cast<cLoadVec3*>(&converted);
}

template <class C>
sDeltaClass makeClass(const char* name, sDeltaType* (*type)(), std::uint32_t flags,
                      void* (*castMostDerived)(void*, const std::type_info*&), int baseCount,
                      sDeltaBaseClass* bases, int propertyCount, sDeltaClassProperty* properties)
{
    // The fields are filled by position. The size comes from sizeof(C), and the four lifecycle
    // hooks are instantiated for C. The count and pointers after the properties start empty;
    // getMetaData_cLoadRVec3 sets mMemberFunctionCount and mMemberFunctions on its copy
    // afterwards.
    return sDeltaClass{name,
                       type,
                       &typeid(C),
                       flags,
                       static_cast<std::int32_t>(sizeof(C)),
                       &constructHook<C>,
                       &destructHook<C>,
                       &newHook<C>,
                       &deleteHook<C>,
                       castMostDerived,
                       baseCount,
                       bases,
                       propertyCount,
                       properties,
                       0,
                       nullptr,
                       nullptr,
                       nullptr};
}

sDeltaProperty makeProperty(std::uint32_t flags, sDeltaType* (*type)(), const char* name,
                            std::int32_t (*getCount)(void*), void (*setCount)(void*, int),
                            void (*get)(void*, void*, int), void (*set)(void*, void*, int),
                            void (*insert)(void*, void*, void*))
{
    // The three trailing fields are always null for these fixture properties.
    return sDeltaProperty{flags, type, name, getCount, setCount, get, set, insert, nullptr, nullptr, nullptr};
}

} // namespace

// Type records ----------------------------------------------------------------

sDeltaClass* getMetaData_cLoadNode();
sDeltaClass* getMetaData_cLoadLeaf();
sDeltaClass* getMetaData_cLoadPart();
sDeltaClass* getMetaData_cLoadVec3();
sDeltaClass* getMetaData_cLoadRVec3();
sDeltaClass* getMetaData_cLoadBlob();
sDeltaClass* getMetaData_cLoadHolder();
sDeltaVectorType* getVectorTypeMetaData_cLoadVec3();

// Each class type record points at its class getter and leaves the vector-type slot empty.
#define LOAD_CLASS_TYPE(cls)                                                                                 \
    sDeltaType* getTypeMetaData_##cls()                                                                      \
    {                                                                                                        \
        static sDeltaType record = {DELTA_KIND_CLASS, &getMetaData_##cls, {}, nullptr};                      \
        return &record;                                                                                      \
    }

LOAD_CLASS_TYPE(cLoadNode)
LOAD_CLASS_TYPE(cLoadLeaf)
LOAD_CLASS_TYPE(cLoadPart)
LOAD_CLASS_TYPE(cLoadRVec3)
LOAD_CLASS_TYPE(cLoadBlob)
LOAD_CLASS_TYPE(cLoadHolder)
#undef LOAD_CLASS_TYPE

sDeltaType* getTypeMetaData_cLoadVec3()
{
    // Unlike the class types, this record also carries the vector-type getter, through which the
    // value is reached as three packed floats.
    static sDeltaType record = {DELTA_KIND_VECTOR, &getMetaData_cLoadVec3, &getVectorTypeMetaData_cLoadVec3,
                                nullptr};
    return &record;
}

sDeltaType* getTypeMetaData_cLoadNodePointer()
{
    // Pointer kind whose pointee is the cLoadNode type. Link, Items, Slots, Owned and Fixed all
    // use it.
    static sDeltaType record = {DELTA_KIND_POINTER, &getTypeMetaData_cLoadNode, {}, nullptr};
    return &record;
}

sDeltaType* getTypeMetaData_sInt32Pointer()
{
    static sDeltaType record = {DELTA_KIND_POINTER, &getTypeMetaData_sInt32, {}, nullptr};
    return &record;
}

// Properties ------------------------------------------------------------------

sDeltaProperty* getProperty_Value()
{
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_sInt32, "Value", nullptr, nullptr,
                                                &getHook<cLoadNode, &cLoadNode::mValue>,
                                                &setHook<cLoadNode, &cLoadNode::mValue>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Link()
{
    static sDeltaProperty record =
        makeProperty(0, &getTypeMetaData_cLoadNodePointer, "Link", nullptr, nullptr,
                     &getHook<cLoadNode, &cLoadNode::mLink>, &setHook<cLoadNode, &cLoadNode::mLink>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Weight()
{
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_sFloat32, "Weight", nullptr, nullptr,
                                                &getHook<cLoadLeaf, &cLoadLeaf::mWeight>,
                                                &setHook<cLoadLeaf, &cLoadLeaf::mWeight>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_PartSize()
{
    static sDeltaProperty record =
        makeProperty(0, &getTypeMetaData_sInt32, "Size", nullptr, nullptr,
                     &getHook<cLoadPart, &cLoadPart::mSize>, &setHook<cLoadPart, &cLoadPart::mSize>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_PartLink()
{
    static sDeltaProperty record =
        makeProperty(0, &getTypeMetaData_cLoadNodePointer, "Link", nullptr, nullptr,
                     &getHook<cLoadPart, &cLoadPart::mLink>, &setHook<cLoadPart, &cLoadPart::mLink>, nullptr);
    return &record;
}

// This table lets the component templates pick a member by index: 0 is x, 1 is y and 2 is z.
float cLoadVec3::*const kVec3Members[] = {&cLoadVec3::x, &cLoadVec3::y, &cLoadVec3::z};

template <int I> void getVecComponent(void* object, void* slot, int)
{
    if (slot != nullptr)
        writeSlot(slot, static_cast<cLoadRVec3*>(object)->mVec.*kVec3Members[I]);
}
template <int I> void setVecComponent(void* object, void* slot, int)
{
    // Unlike getVecComponent, this has no null check, so the slot must be valid.
    readSlot(slot, static_cast<cLoadRVec3*>(object)->mVec.*kVec3Members[I]);
}
template <int I> sDeltaProperty* getProperty_Component()
{
    static const char* const names[] = {"X", "Y", "Z"};
    // Each instantiation owns its own static record, named from the table:
    // getProperty_Component<1> is "Y".
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_sFloat32, names[I], nullptr, nullptr,
                                                &getVecComponent<I>, &setVecComponent<I>, nullptr);
    return &record;
}

using H = cLoadHolder;
// Items and Slots carry both flags; Owned and Fixed carry only owning, and Parts and Path carry
// only array.
constexpr std::uint32_t kOwningArray = kDeltaPropertyOwning | kDeltaPropertyArray;

sDeltaProperty* getProperty_Items()
{
    // Items has no set-count hook, so it grows only through insert, one element at a time, up to
    // kCapacity.
    static sDeltaProperty record = makeProperty(
        kOwningArray, &getTypeMetaData_cLoadNodePointer, "Items", &getCountHook<H, &H::mItemCount>, nullptr,
        &getElementHook<H, &H::mItems, &H::mItemCount>, &setElementHook<H, &H::mItems, &H::mItemCount>,
        &insertHook<H, &H::mItems, &H::mItemCount>);
    return &record;
}
sDeltaProperty* getProperty_Slots()
{
    // Slots is the opposite of Items: its size is set directly through setCountHook, and it has no
    // insert hook.
    static sDeltaProperty record = makeProperty(
        kOwningArray, &getTypeMetaData_cLoadNodePointer, "Slots", &getCountHook<H, &H::mSlotCount>,
        &setCountHook<H, &H::mSlotCount>, &getElementHook<H, &H::mSlots, &H::mSlotCount>,
        &setElementHook<H, &H::mSlots, &H::mSlotCount>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Owned()
{
    static sDeltaProperty record =
        makeProperty(kDeltaPropertyOwning, &getTypeMetaData_cLoadNodePointer, "Owned", nullptr, nullptr,
                     &getHook<H, &H::mOwned>, &setHook<H, &H::mOwned>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Fixed()
{
    // With no set hook, Fixed can be read but not replaced; the holder's constructor always
    // supplies its leaf.
    static sDeltaProperty record =
        makeProperty(kDeltaPropertyOwning, &getTypeMetaData_cLoadNodePointer, "Fixed", nullptr, nullptr,
                     &getHook<H, &H::mFixed>, nullptr, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Part()
{
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_cLoadPart, "Part", nullptr, nullptr,
                                                &getHook<H, &H::mPart>, &setHook<H, &H::mPart>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Parts()
{
    // Parts elements are cLoadPart values, so each get placement-constructs a copy into the slot
    // through writeSlot.
    static sDeltaProperty record = makeProperty(
        kDeltaPropertyArray, &getTypeMetaData_cLoadPart, "Parts", &getCountHook<H, &H::mPartCount>,
        &setCountHook<H, &H::mPartCount>, &getElementHook<H, &H::mParts, &H::mPartCount>,
        &setElementHook<H, &H::mParts, &H::mPartCount>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Position()
{
    static sDeltaProperty record =
        makeProperty(0, &getTypeMetaData_cLoadVec3, "Position", nullptr, nullptr, &getHook<H, &H::mPosition>,
                     &setHook<H, &H::mPosition>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Path()
{
    static sDeltaProperty record = makeProperty(
        kDeltaPropertyArray, &getTypeMetaData_cLoadVec3, "Path", &getCountHook<H, &H::mPathCount>,
        &setCountHook<H, &H::mPathCount>, &getElementHook<H, &H::mPath, &H::mPathCount>,
        &setElementHook<H, &H::mPath, &H::mPathCount>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Label()
{
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_cDeltaString, "Label", nullptr, nullptr,
                                                &getHook<H, &H::mLabel>, &setHook<H, &H::mLabel>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Scale()
{
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_sFloat32, "Scale", nullptr, nullptr,
                                                &getHook<H, &H::mScale>, &setHook<H, &H::mScale>, nullptr);
    return &record;
}
sDeltaProperty* getProperty_Raw()
{
    static sDeltaProperty record = makeProperty(0, &getTypeMetaData_sInt32Pointer, "Raw", nullptr, nullptr,
                                                &getHook<H, &H::mRaw>, &setHook<H, &H::mRaw>, nullptr);
    return &record;
}

// Classes ---------------------------------------------------------------------

sDeltaClass* getMetaData_cLoadNode()
{
    // Node's own properties need no pointer adjustment, so their cast is identity.
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cLoadNode>, &getProperty_Value, {}},
        {nullptr, &identity<cLoadNode>, &getProperty_Link, {}},
    };
    static sDeltaClass record =
        makeClass<cLoadNode>("cLoadNode", &getTypeMetaData_cLoadNode, kDeltaClassPolymorphic,
                             &DeltaCastMostDerived<cLoadNode>, 0, nullptr, 2, properties);
    return &record;
}

sDeltaClass* getMetaData_cLoadLeaf()
{
    static sDeltaBaseClass bases[] = {
        {nullptr, nullptr, &getMetaData_cLoadNode, &DeltaCastToBaseClass<cLoadLeaf, cLoadNode>},
    };
    // The first two entries repeat cLoadNode's properties with a cast to the base, so the shared
    // hooks run on the cLoadNode subobject and not on the leaf's address.
    static sDeltaClassProperty properties[] = {
        {nullptr, &DeltaCastToBaseClass<cLoadLeaf, cLoadNode>, &getProperty_Value, {}},
        {nullptr, &DeltaCastToBaseClass<cLoadLeaf, cLoadNode>, &getProperty_Link, {}},
        {nullptr, &identity<cLoadLeaf>, &getProperty_Weight, {}},
    };
    static sDeltaClass record =
        makeClass<cLoadLeaf>("cLoadLeaf", &getTypeMetaData_cLoadLeaf, kDeltaClassPolymorphic,
                             &DeltaCastMostDerived<cLoadLeaf>, 1, bases, 3, properties);
    return &record;
}

sDeltaClass* getMetaData_cLoadPart()
{
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cLoadPart>, &getProperty_PartSize, {}},
        {nullptr, &identity<cLoadPart>, &getProperty_PartLink, {}},
    };
    // Flags 0 and no most-derived cast: cLoadPart is described as a non-polymorphic value type.
    static sDeltaClass record =
        makeClass<cLoadPart>("cLoadPart", &getTypeMetaData_cLoadPart, 0, nullptr, 0, nullptr, 2, properties);
    return &record;
}

sDeltaClass* getMetaData_cLoadVec3()
{
    // No properties here; the components are reached through the vector-type record.
    static sDeltaClass record =
        makeClass<cLoadVec3>("cLoadVec3", &getTypeMetaData_cLoadVec3, 0, nullptr, 0, nullptr, 0, nullptr);
    return &record;
}

sDeltaVectorType* getVectorTypeMetaData_cLoadVec3()
{
    // Describes three float elements served by the byte-offset hooks above.
    static sDeltaVectorType record = {
        "cLoadVec3",         0, 3, &getTypeMetaData_sFloat32, &getFloatElement, &setFloatElement,
        &constructFromFloats};
    return &record;
}

sDeltaMemberFunction* getMemberFunction_cLoadRVec3_toVec3()
{
    static sDeltaMemberFunction record = {kDeltaMemberFunctionConversion,
                                          &getTypeMetaData_cLoadVec3,
                                          "operator const struct cLoadVec3 &",
                                          0,
                                          nullptr,
                                          &invokeToVec3,
                                          nullptr};
    return &record;
}

sDeltaClass* getMetaData_cLoadRVec3()
{
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cLoadRVec3>, &getProperty_Component<0>, {}},
        {nullptr, &identity<cLoadRVec3>, &getProperty_Component<1>, {}},
        {nullptr, &identity<cLoadRVec3>, &getProperty_Component<2>, {}},
    };
    static sDeltaClassMemberFunction functions[] = {
        {nullptr, &identity<cLoadRVec3>, &getMemberFunction_cLoadRVec3_toVec3},
    };
    // The lambda runs once to set the member-function fields that makeClass leaves empty before
    // the static is stored.
    static sDeltaClass record = []
    {
        sDeltaClass r = makeClass<cLoadRVec3>("cLoadRVec3", &getTypeMetaData_cLoadRVec3, 0, nullptr, 0,
                                              nullptr, 3, properties);
        r.mMemberFunctionCount = 1;
        r.mMemberFunctions = functions;
        return r;
    }();
    return &record;
}

sDeltaClass* getMetaData_cLoadBlob()
{
    // With two bases, the cast to cDeltaBlobOwner may move the pointer, so each base has its own
    // cast function.
    static sDeltaBaseClass bases[] = {
        {nullptr, nullptr, &getMetaData_cLoadNode, &DeltaCastToBaseClass<cLoadBlob, cLoadNode>},
        {nullptr, nullptr, &getMetaData_cDeltaBlobOwner, &DeltaCastToBaseClass<cLoadBlob, cDeltaBlobOwner>},
    };
    static sDeltaClassProperty properties[] = {
        {nullptr, &DeltaCastToBaseClass<cLoadBlob, cLoadNode>, &getProperty_Value, {}},
        {nullptr, &DeltaCastToBaseClass<cLoadBlob, cLoadNode>, &getProperty_Link, {}},
    };
    static sDeltaClass record =
        makeClass<cLoadBlob>("cLoadBlob", &getTypeMetaData_cLoadBlob, kDeltaClassPolymorphic,
                             &DeltaCastMostDerived<cLoadBlob>, 2, bases, 2, properties);
    return &record;
}

sDeltaClass* getMetaData_cLoadHolder()
{
    static sDeltaBaseClass bases[] = {
        {nullptr, nullptr, &getMetaData_cLoadNode, &DeltaCastToBaseClass<H, cLoadNode>},
    };
    static sDeltaClassProperty properties[] = {
        {nullptr, &DeltaCastToBaseClass<H, cLoadNode>, &getProperty_Value, {}},
        {nullptr, &DeltaCastToBaseClass<H, cLoadNode>, &getProperty_Link, {}},
        {nullptr, &identity<H>, &getProperty_Items, {}},
        {nullptr, &identity<H>, &getProperty_Slots, {}},
        {nullptr, &identity<H>, &getProperty_Owned, {}},
        {nullptr, &identity<H>, &getProperty_Fixed, {}},
        {nullptr, &identity<H>, &getProperty_Part, {}},
        {nullptr, &identity<H>, &getProperty_Parts, {}},
        {nullptr, &identity<H>, &getProperty_Position, {}},
        {nullptr, &identity<H>, &getProperty_Path, {}},
        {nullptr, &identity<H>, &getProperty_Label, {}},
        {nullptr, &identity<H>, &getProperty_Scale, {}},
        {nullptr, &identity<H>, &getProperty_Raw, {}},
    };
    // The property count is taken from the array, currently 13 entries, so adding a row keeps the
    // two in step.
    static sDeltaClass record =
        makeClass<H>("cLoadHolder", &getTypeMetaData_cLoadHolder, kDeltaClassPolymorphic,
                     &DeltaCastMostDerived<H>, 1, bases, static_cast<int>(std::size(properties)), properties);
    return &record;
}

// Objects ---------------------------------------------------------------------

cLoadNode::cLoadNode()
{
    liveNodes().push_back(this);
}

cLoadNode::~cLoadNode()
{
    // Nodes mostly go in the reverse order of their making (destroyAll, a
    // holder's children), so the search starts at the newest.
    std::vector<cLoadNode*>& nodes = liveNodes();
    // find on reverse iterators returns an iterator whose base() is one past the match, and
    // std::prev turns it back into that element. The node must be in the list, which its
    // constructor guarantees.
    nodes.erase(std::prev(std::find(nodes.rbegin(), nodes.rend(), this).base()));
}

bool cLoadNode::isLive(const cLoadNode* node)
{
    const std::vector<cLoadNode*>& nodes = liveNodes();
    // A linear search by address. It accepts pointers to nodes already destroyed and answers false
    // for them.
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

const std::vector<cLoadNode*>& cLoadNode::getLiveNodes()
{
    return liveNodes();
}

int cLoadNode::getLiveCount()
{
    return static_cast<int>(liveNodes().size());
}

void cLoadNode::destroyAll()
{
    // Each delete's destructor removes its own entry, and back() is reread every pass, so the loop
    // also ends when a destructor deletes other nodes.
    while (!liveNodes().empty())
        delete liveNodes().back();
}

// The base cLoadNode constructor runs before mFixed is initialised, so building a holder adds two
// live entries: the holder first, then its leaf.
cLoadHolder::cLoadHolder() : mFixed(new cLoadLeaf()) {}

void cLoadBlob::acquireBlob(void*& data, int& size, bool first, bool second)
{
    // Counts the call, records both flags, and hands out the object's own buffer with size
    // kBufferSize.
    ++mAcquired;
    mFirstFlag = first;
    mSecondFlag = second;
    data = mBuffer;
    size = kBufferSize;
}

void cLoadBlob::releaseBlob()
{
    // Only counts; the buffer stays owned by the blob.
    ++mReleased;
}

void registerLoadRecords()
{
    // A second call returns at once, so each record is registered a single time.
    static bool done = false;
    if (done)
        return;
    done = true;
    cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
    // Only type records are passed; class, property and vector-type records hang off them through
    // getter pointers. The two pointer types are registered explicitly alongside the class types.
    registry.registerMetaData(*getTypeMetaData_cLoadNode());
    registry.registerMetaData(*getTypeMetaData_cLoadNodePointer());
    registry.registerMetaData(*getTypeMetaData_sInt32Pointer());
    registry.registerMetaData(*getTypeMetaData_cLoadLeaf());
    registry.registerMetaData(*getTypeMetaData_cLoadPart());
    registry.registerMetaData(*getTypeMetaData_cLoadVec3());
    registry.registerMetaData(*getTypeMetaData_cLoadRVec3());
    registry.registerMetaData(*getTypeMetaData_cLoadBlob());
    registry.registerMetaData(*getTypeMetaData_cLoadHolder());
}

} // namespace load_records
