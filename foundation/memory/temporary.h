#pragma once

// Tracked temporary objects: records that live only while an asset loads,
// allocated from the dynamic heap and destroyed together by deleteAll.

#include <cstddef>

class cFxMemoryHeap;

// The tracking list of temporary objects. Each node is three address words:
// the object, then the next and previous links.
class cHcTemporaryObjectList
{
public:
    struct sNode
    {
        void* mObject;
        sNode* mNext;
        sNode* mPrev;
    };
    // Twelve bytes on the console's 32-bit addresses; the words widen with
    // the host's addresses.
    static constexpr int kNodeSize = static_cast<int>(sizeof(sNode));

    // Constant-initialised, so temporaries may be made from static initialisers.
    constexpr cHcTemporaryObjectList() : mHeap(nullptr), mHead(nullptr), mTail(nullptr) {}
    // Unlinks the nodes without freeing them.
    ~cHcTemporaryObjectList();

    void append(sNode* node);
    void unlink(sNode* node);
    // The first node holding `object`, or null.
    sNode* find(const void* object) const;

    cFxMemoryHeap* mHeap; // the nodes' heap, taken from gHcDynamicMemory on first use
    sNode* mHead;
    sNode* mTail;
};

class cHcTemporary
{
public:
    virtual ~cHcTemporary();

    // 16-byte-aligned storage from gHcDynamicMemory; null when that heap cannot
    // supply it (the new-expression then yields null and constructs nothing).
    // The object is tracked even then, by a node holding null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

    // Destroys every tracked object, first to last, then frees every node left.
    static void deleteAll();

    static cHcTemporaryObjectList mList;
};
