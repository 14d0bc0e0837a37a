#pragma once

// Hash tables built from intrusive doubly linked lists: every bucket is a
// cFxIntrusiveDList.
//
//  - Intrusive tables link elements that carry their own key and link
//    (cFxIntrusiveFixedHashTable, its sorted variant
//    tFxIntrusiveFixedHashTableSorted, and cFxIntrusiveHeapHashTable whose
//    buckets live in heap storage and whose bucket count is set at run time).
//  - Unintrusive tables store an item under a key in a small node that they
//    allocate from a node heap (cFxUnintrusiveFixedHashTable,
//    cFxUnintrusiveHeapHashTable).
//
// Every table keeps one iteration cursor inside itself (mutable state, moved
// by the const walking operations), so there is one walk at a time per table.
// remove() steps the cursor off the element it removes, which keeps a walk
// valid when the caller removes the element it stands on. No table locks.
//
// Bucket order visits buckets 0 to N - 1 and each bucket from first to last.

#include "foundation/debug/debug_stream.h"
#include "foundation/containers/fixed_array.h"
#include "foundation/containers/heap_array.h"
#include "foundation/containers/intrusive_list.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/text/string_instance.h"

#include <cstddef>
#include <cstdint>
#include <new>

// h = h * 37 + c over the characters of a name or string (8-bit characters
// signed, 16-bit unsigned), the hash that interns names; the empty text
// hashes to 0.
template <class S> int fxNameHashFunction(const S& text)
{
    using Char = typename S::tChar;
    const int length = text.length();
    if (length == 0)
        return 0;
    return static_cast<int>(tFxStringInstance<Char>::hashText(text.getCStr(), length));
}

// The bucket of a hash: its magnitude as an unsigned 32-bit number (the most
// negative hash keeps 2^31) modulo the bucket count.
inline int FxHashBucket(int hash, int bucketCount)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(hash);
    const std::uint32_t magnitude = hash < 0 ? 0u - bits : bits;
    return static_cast<int>(magnitude % static_cast<std::uint32_t>(bucketCount));
}

// Walking, insertion, removal and lookup shared by the fixed and heap kinds;
// Derived supplies getBucketCount() and getBucket(int).
template <class Derived, class T, class K, int KeyOffset, int LinkOffset, int (*Hash)(const K&)>
class tFxIntrusiveHashTableBase
{
public:
    using ElementType = T;
    using KeyType = K;
    using Bucket = cFxIntrusiveDList<T, LinkOffset>;

    tFxIntrusiveHashTableBase() = default;
    tFxIntrusiveHashTableBase(const tFxIntrusiveHashTableBase&) = delete;
    tFxIntrusiveHashTableBase& operator=(const tFxIntrusiveHashTableBase&) = delete;

    static const K& getKey(const T& element)
    {
        return *reinterpret_cast<const K*>(reinterpret_cast<const unsigned char*>(&element) + KeyOffset);
    }

    // The bucket index of the element's key.
    int getKeyFromElement(const T& element) const { return FxHashBucket(Hash(getKey(element)), buckets()); }

    // Links the element at the front of its key's bucket.
    bool insert(T& element)
    {
        FxAssertMsg(buckets() > 0, "Inserting into a hash table that has no buckets");
        if (buckets() == 0)
            return false; // an assertion hook let execution go on
        bucket(getKeyFromElement(element)).insertFirst(element);
        ++mCount;
        return true;
    }

    // Unlinks the element (which must be in this table), first stepping the
    // cursor off it.
    void remove(T& element)
    {
        FxAssertMsg(buckets() > 0, "Removing from a hash table that has no buckets");
        if (buckets() == 0)
            return;
        const int own = bucketOf(element);
        if (&element == mCursorElement)
            getNext(element);
        bucket(own).remove(element);
        --mCount;
    }

    // The first element whose key equals key, walking the key's bucket from
    // its front; null when there is none.
    T* find(const K& key) const
    {
        if (buckets() == 0)
            return nullptr;
        const Bucket& list = bucket(FxHashBucket(Hash(key), buckets()));
        for (T* element = list.getFirst(); element != nullptr; element = list.getNext(*element))
        {
            if (getKey(*element) == key)
                return element;
        }
        return nullptr;
    }

    int getCount() const { return mCount; }

    T* getFirst() const
    {
        const int n = buckets();
        mCursorBucket = 0;
        mCursorElement = nullptr;
        if (n == 0)
            return nullptr;
        mCursorElement = bucket(0).getFirst();
        while (mCursorElement == nullptr && mCursorBucket < n - 1)
            mCursorElement = bucket(++mCursorBucket).getFirst();
        return mCursorElement;
    }

    T* getNext(const T& element) const
    {
        const int n = buckets();
        const int own = bucketOf(element);
        mCursorBucket = own;
        mCursorElement = bucket(own).getNext(element);
        while (mCursorElement == nullptr && mCursorBucket < n - 1)
            mCursorElement = bucket(++mCursorBucket).getFirst();
        return mCursorElement;
    }

    T* getLast() const
    {
        const int n = buckets();
        mCursorBucket = n > 0 ? n - 1 : 0;
        mCursorElement = nullptr;
        if (n == 0)
            return nullptr;
        mCursorElement = bucket(mCursorBucket).getLast();
        while (mCursorElement == nullptr && mCursorBucket > 0)
            mCursorElement = bucket(--mCursorBucket).getLast();
        return mCursorElement;
    }

    T* getPrevious(const T& element) const
    {
        const int own = bucketOf(element);
        mCursorBucket = own;
        mCursorElement = bucket(own).getPrevious(element);
        while (mCursorElement == nullptr && mCursorBucket > 0)
            mCursorElement = bucket(--mCursorBucket).getLast();
        return mCursorElement;
    }

    // Where the cursor stands (for examiners and tests).
    int getCursorBucket() const { return mCursorBucket; }
    T* getCursorElement() const { return mCursorElement; }

protected:
    int buckets() const { return static_cast<const Derived*>(this)->getBucketCount(); }
    Bucket& bucket(int index) { return static_cast<Derived*>(this)->getBucket(index); }
    const Bucket& bucket(int index) const { return static_cast<const Derived*>(this)->getBucket(index); }

    // The cursor's bucket when the element is the cursor element, which saves
    // hashing its key again.
    int bucketOf(const T& element) const
    {
        return &element == mCursorElement ? mCursorBucket : getKeyFromElement(element);
    }

    void resetCursor() const
    {
        mCursorBucket = 0;
        mCursorElement = nullptr;
    }

    int mCount = 0;
    mutable int mCursorBucket = 0;
    mutable T* mCursorElement = nullptr;
};

// Intrusive table of N buckets kept inline.
template <class T, class K, int KeyOffset, int LinkOffset, int (*Hash)(const K&), int N>
class cFxIntrusiveFixedHashTable
    : public tFxIntrusiveHashTableBase<cFxIntrusiveFixedHashTable<T, K, KeyOffset, LinkOffset, Hash, N>, T, K,
                                       KeyOffset, LinkOffset, Hash>
{
public:
    using Bucket = cFxIntrusiveDList<T, LinkOffset>;

    cFxIntrusiveFixedHashTable() { mBuckets.resize(N); }
    // Unlinks every element (elements are never destroyed).
    ~cFxIntrusiveFixedHashTable() { mBuckets.resize(0); }

    int getBucketCount() const { return mBuckets.getCount(); }
    Bucket& getBucket(int index) { return mBuckets[index]; }
    const Bucket& getBucket(int index) const { return mBuckets[index]; }

private:
    cFxFixedArray<Bucket, N> mBuckets;
};

// Fixed table whose buckets are kept in ascending key order. Equal keys keep
// insertion order, except that a key equal to a bucket's first key goes in
// front of it.
template <class T, class K, int KeyOffset, int LinkOffset, int (*Hash)(const K&), int N>
class tFxIntrusiveFixedHashTableSorted
    : public cFxIntrusiveFixedHashTable<T, K, KeyOffset, LinkOffset, Hash, N>
{
    using Base = cFxIntrusiveFixedHashTable<T, K, KeyOffset, LinkOffset, Hash, N>;

public:
    bool insert(T& element)
    {
        typename Base::Bucket& list = this->getBucket(this->getKeyFromElement(element));
        const K& key = Base::getKey(element);
        T* first = list.getFirst();
        if (first == nullptr || key <= Base::getKey(*first))
        {
            list.insertFirst(element);
        }
        else
        {
            T* position = list.getLast();
            while (position != nullptr && Base::getKey(*position) > key)
                position = list.getPrevious(*position);
            if (position != nullptr)
                list.insertAfter(*position, element);
            else
                list.insertFirst(element);
        }
        ++this->mCount;
        return true;
    }
};

// Intrusive table whose buckets come from a heap; it starts without buckets
// and its owner sets the bucket count with reserve() after setHeap().
template <class T, class K, int KeyOffset, int LinkOffset, int (*Hash)(const K&)>
class cFxIntrusiveHeapHashTable
    : public tFxIntrusiveHashTableBase<cFxIntrusiveHeapHashTable<T, K, KeyOffset, LinkOffset, Hash>, T, K,
                                       KeyOffset, LinkOffset, Hash>
{
public:
    using Bucket = cFxIntrusiveDList<T, LinkOffset>;

    explicit cFxIntrusiveHeapHashTable(cFxMemoryHeap* heap = nullptr) : mBuckets(heap) {}
    ~cFxIntrusiveHeapHashTable()
    {
        if (mBuckets.getHeap() != nullptr)
            shutdown();
    }

    void setHeap(cFxMemoryHeap* heap) { mBuckets.setHeap(heap); }
    cFxMemoryHeap* getHeap() const { return mBuckets.getHeap(); }

    // Sets the bucket count to n and places every element by its key under
    // the new count. When the heap cannot supply n buckets (or n is 0 while
    // the table holds elements), the former bucket count is restored with
    // every element in place and false is returned.
    bool reserve(int n)
    {
        FxAssertMsg(n >= 0, "A hash table cannot have %d buckets", n);
        if (n < 0)
            return false;
        const int oldCount = getBucketCount();
        Bucket parked;
        T* element = this->getFirst();
        while (element != nullptr)
        {
            T* next = this->getNext(*element);
            this->remove(*element);
            parked.insertFirst(*element);
            element = next;
        }
        mBuckets.reserve(0, nullptr);
        const bool placed = placeInBuckets(n, parked);
        if (!placed && oldCount > 0)
            placeInBuckets(oldCount, parked);
        this->resetCursor();
        // Only when even the old bucket count cannot be had again are
        // elements left here, to be unlinked.
        parked.removeAll();
        return placed;
    }

    // Empties every bucket, frees the bucket storage and forgets the heap.
    void shutdown()
    {
        for (int i = 0; i < getBucketCount(); ++i)
            mBuckets[i].removeAll();
        mBuckets.reserve(0, nullptr);
        this->mCount = 0;
        this->resetCursor();
        mBuckets.setHeap(nullptr);
    }

    int getBucketCount() const { return mBuckets.getCount(); }
    Bucket& getBucket(int index) { return mBuckets[index]; }
    const Bucket& getBucket(int index) const { return mBuckets[index]; }

private:
    bool placeInBuckets(int n, Bucket& parked)
    {
        if (n == 0)
            return parked.isEmpty();
        if (!mBuckets.reserve(n, nullptr))
            return false;
        mBuckets.resize(n);
        while (T* element = parked.getFirst())
        {
            parked.remove(*element);
            this->insert(*element);
        }
        return true;
    }

    cFxHeapArray<Bucket> mBuckets;
};

// The node of an unintrusive table: item, key, then the bucket link. A
// pointer to a node is also a pointer to its item. With one-word items and
// keys it is 16 bytes on the console's 32-bit words; on a 64-bit host it is
// sizeof(cFxUnintrusiveHashTableNode), which the tables allocate.
template <class Item, class Key> struct cFxUnintrusiveHashTableNode
{
    cFxUnintrusiveHashTableNode(const Item& item, const Key& key) : mItem(item), mKey(key) {}

    Item mItem;
    Key mKey;
    sFxIntrusiveDListLink mLink;
};

// Operations shared by the unintrusive kinds over an intrusive table of nodes.
template <class Item, class Key, class Table> class tFxUnintrusiveHashTableBase
{
public:
    using Node = cFxUnintrusiveHashTableNode<Item, Key>;
    using ElementType = Item;
    using KeyType = Key;
    static constexpr int kNodeSize = static_cast<int>(sizeof(Node));

    tFxUnintrusiveHashTableBase() = default;
    tFxUnintrusiveHashTableBase(const tFxUnintrusiveHashTableBase&) = delete;
    tFxUnintrusiveHashTableBase& operator=(const tFxUnintrusiveHashTableBase&) = delete;

    void setNodeHeap(cFxMemoryHeap* heap) { mNodeHeap = heap; }
    cFxMemoryHeap* getNodeHeap() const { return mNodeHeap; }

    // Stores the item under a copy of the key (a name or string is shared) in
    // a node from the node heap, at the front of the key's bucket. Stores
    // nothing and returns false when the node heap gives no memory.
    bool add(const Item& item, const Key& key)
    {
        if (mNodeHeap == nullptr)
            return false;
        void* memory = mNodeHeap->alloc(kNodeSize);
        if (memory == nullptr)
            return false;
        mTable.insert(*new (memory) Node(item, key));
        return true;
    }

    Node* findNode(const Key& key) const { return mTable.find(key); }
    Item* find(const Key& key) const { return itemOf(mTable.find(key)); }

    // Unlinks the node, releases its key and item, returns it to the node heap.
    void remove(Node& node)
    {
        mTable.remove(node);
        node.~Node();
        mNodeHeap->free(&node, kNodeSize);
    }

    void removeAll()
    {
        Node* node = mTable.getFirst();
        while (node != nullptr)
        {
            Node* next = mTable.getNext(*node);
            remove(*node);
            node = next;
        }
    }

    int getCount() const { return mTable.getCount(); }
    Item* getFirst() const { return itemOf(mTable.getFirst()); }
    Item* getLast() const { return itemOf(mTable.getLast()); }
    Item* getNext(const Item& item) const { return itemOf(mTable.getNext(nodeOf(item))); }
    Item* getPrevious(const Item& item) const { return itemOf(mTable.getPrevious(nodeOf(item))); }

    static Node& nodeOf(const Item& item) { return *reinterpret_cast<Node*>(const_cast<Item*>(&item)); }
    Table& getTable() { return mTable; }
    const Table& getTable() const { return mTable; }

protected:
    static Item* itemOf(Node* node) { return node != nullptr ? &node->mItem : nullptr; }

    cFxMemoryHeap* mNodeHeap = nullptr;
    Table mTable;
};

// The offsets of a node's key and link, for the intrusive table of nodes.
template <class Item, class Key> struct tFxUnintrusiveNodeLayout
{
    using Node = cFxUnintrusiveHashTableNode<Item, Key>;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static constexpr int kKeyOffset = static_cast<int>(offsetof(Node, mKey));
    static constexpr int kLinkOffset = static_cast<int>(offsetof(Node, mLink));
#pragma GCC diagnostic pop
};

// Unintrusive table of N inline buckets. The node heap belongs to the owner:
// destruction only unlinks the nodes, and the owner reclaims them.
template <class Item, class Key, int (*Hash)(const Key&), int N>
class cFxUnintrusiveFixedHashTable
    : public tFxUnintrusiveHashTableBase<
          Item, Key,
          cFxIntrusiveFixedHashTable<cFxUnintrusiveHashTableNode<Item, Key>, Key,
                                     tFxUnintrusiveNodeLayout<Item, Key>::kKeyOffset,
                                     tFxUnintrusiveNodeLayout<Item, Key>::kLinkOffset, Hash, N>>
{
};

// Unintrusive table whose buckets come from the table heap and whose nodes
// come from the node heap; the owner sets both together, then the bucket
// count.
template <class Item, class Key, int (*Hash)(const Key&)>
class cFxUnintrusiveHeapHashTable
    : public tFxUnintrusiveHashTableBase<
          Item, Key,
          cFxIntrusiveHeapHashTable<cFxUnintrusiveHashTableNode<Item, Key>, Key,
                                    tFxUnintrusiveNodeLayout<Item, Key>::kKeyOffset,
                                    tFxUnintrusiveNodeLayout<Item, Key>::kLinkOffset, Hash>>
{
public:
    ~cFxUnintrusiveHeapHashTable()
    {
        if (this->mTable.getHeap() != nullptr)
            shutdown();
    }

    void setHeaps(cFxMemoryHeap* tableHeap, cFxMemoryHeap* nodeHeap)
    {
        mTableHeap = tableHeap;
        this->mNodeHeap = nodeHeap;
        this->mTable.setHeap(tableHeap);
    }
    cFxMemoryHeap* getTableHeap() const { return mTableHeap; }

    bool reserve(int bucketCount) { return this->mTable.reserve(bucketCount); }

    // Frees every node and the buckets, then forgets both heaps.
    void shutdown()
    {
        this->removeAll();
        this->mTable.shutdown();
        mTableHeap = nullptr;
        this->mNodeHeap = nullptr;
    }

private:
    cFxMemoryHeap* mTableHeap = nullptr;
};
