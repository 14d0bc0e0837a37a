#pragma once

// Intrusive lists: the links live inside the elements, so linking and
// unlinking never allocate. A list never owns its elements; destroying a list
// only unlinks them.
//
// The doubly linked list is circular through a sentinel that is not a real
// element: it is the address that lies the link offset in front of the head,
// so the head itself serves as the sentinel's link. An element that is in no
// list has both links null.

#include <cstdint>
#include <new>

// The link an element of a doubly linked list carries at the list's link
// offset. The list head has the same shape: first, then last.
struct sFxIntrusiveDListLink
{
    void* mNext = nullptr;
    void* mPrevious = nullptr;
};

// The link an element of a singly linked list carries at the link offset.
struct sFxIntrusiveSListLink
{
    void* mNext = nullptr;
};

// Untyped doubly linked list; every operation takes the link offset (the byte
// offset of the element's sFxIntrusiveDListLink) as its last argument.
class cFxIntrusiveDListUntyped
{
public:
    explicit cFxIntrusiveDListUntyped(int linkOffset);
    cFxIntrusiveDListUntyped(const cFxIntrusiveDListUntyped&) = delete;
    cFxIntrusiveDListUntyped& operator=(const cFxIntrusiveDListUntyped&) = delete;

    bool insertFirst(void* element, int linkOffset);
    bool insertLast(void* element, int linkOffset);
    // Links element right after position, which must be in this list.
    bool insertAfter(void* position, void* element, int linkOffset);
    // Unlinks the element from whatever list holds it; the head is not
    // consulted. The element must be in a list.
    void remove(void* element, int linkOffset);
    void removeAll(int linkOffset);
    int getSize(int linkOffset) const;
    void* getElementAt(int index, int linkOffset) const;
    void swap(cFxIntrusiveDListUntyped& other, int linkOffset);
    // The element, or null when it is this list's sentinel.
    void* checkSentinel(void* element, int linkOffset) const;

    bool isEmpty(int linkOffset) const { return mHead.mNext == getSentinel(linkOffset); }
    // Raw head fields: the sentinel stands for "none".
    void* getFirstRaw() const { return mHead.mNext; }
    void* getLastRaw() const { return mHead.mPrevious; }

    static sFxIntrusiveDListLink* linkOf(void* element, int linkOffset)
    {
        return reinterpret_cast<sFxIntrusiveDListLink*>(reinterpret_cast<std::uintptr_t>(element) +
                                                        static_cast<std::intptr_t>(linkOffset));
    }

private:
    void* getSentinel(int linkOffset) const
    {
        return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&mHead) -
                                       static_cast<std::intptr_t>(linkOffset));
    }
    void makeEmpty(int linkOffset);

    // First (the sentinel's next), then last (the sentinel's previous).
    sFxIntrusiveDListLink mHead;
};

// Typed doubly linked list of T whose link sits LinkOffset bytes into T.
template <class T, int LinkOffset> class cFxIntrusiveDList : private cFxIntrusiveDListUntyped
{
public:
    using ElementType = T;
    static constexpr int kLinkOffset = LinkOffset;

    cFxIntrusiveDList() : cFxIntrusiveDListUntyped(LinkOffset) {}
    ~cFxIntrusiveDList() { cFxIntrusiveDListUntyped::removeAll(LinkOffset); }

    bool insertFirst(T& element) { return cFxIntrusiveDListUntyped::insertFirst(&element, LinkOffset); }
    bool insertLast(T& element) { return cFxIntrusiveDListUntyped::insertLast(&element, LinkOffset); }
    bool insertAfter(T& position, T& element)
    {
        return cFxIntrusiveDListUntyped::insertAfter(&position, &element, LinkOffset);
    }
    void remove(T& element) { cFxIntrusiveDListUntyped::remove(&element, LinkOffset); }
    void removeAll() { cFxIntrusiveDListUntyped::removeAll(LinkOffset); }
    int getSize() const { return cFxIntrusiveDListUntyped::getSize(LinkOffset); }
    bool isEmpty() const { return cFxIntrusiveDListUntyped::isEmpty(LinkOffset); }
    T* getElementAt(int index) const
    {
        return static_cast<T*>(cFxIntrusiveDListUntyped::getElementAt(index, LinkOffset));
    }
    void swap(cFxIntrusiveDList& other) { cFxIntrusiveDListUntyped::swap(other, LinkOffset); }
    T* checkSentinel(void* element) const
    {
        return static_cast<T*>(cFxIntrusiveDListUntyped::checkSentinel(element, LinkOffset));
    }

    T* getFirst() const { return checkSentinel(getFirstRaw()); }
    T* getLast() const { return checkSentinel(getLastRaw()); }
    T* getNext(const T& element) const { return checkSentinel(linkOf(element)->mNext); }
    T* getPrevious(const T& element) const { return checkSentinel(linkOf(element)->mPrevious); }

    // The link of an element, for owners that test whether it is linked.
    static sFxIntrusiveDListLink* linkOf(const T& element)
    {
        return cFxIntrusiveDListUntyped::linkOf(const_cast<T*>(&element), LinkOffset);
    }

    // Move function for heap arrays of lists: a list's sentinel depends on
    // its own address, so a list is moved by building an empty one in the
    // destination and exchanging the elements.
    static void reserveHelper(cFxIntrusiveDList& destination, cFxIntrusiveDList& source)
    {
        cFxIntrusiveDList* list = new (&destination) cFxIntrusiveDList();
        list->swap(source);
    }
};

// Untyped singly linked list.
class cFxIntrusiveSListUntyped
{
public:
    cFxIntrusiveSListUntyped() = default;
    cFxIntrusiveSListUntyped(const cFxIntrusiveSListUntyped&) = delete;
    cFxIntrusiveSListUntyped& operator=(const cFxIntrusiveSListUntyped&) = delete;

    void insertFirst(void* element, int linkOffset);
    // Unlinks and returns the first element (null when empty).
    void* removeFirst(int linkOffset);
    // Pops elements from the front until the head is null.
    void removeAll(int linkOffset);
    void* getFirst() const { return mFirst; }
    static void* getNext(const void* element, int linkOffset);

private:
    void* mFirst = nullptr;
};

template <class T, int LinkOffset> class cFxIntrusiveSList : private cFxIntrusiveSListUntyped
{
public:
    using ElementType = T;

    cFxIntrusiveSList() = default;
    ~cFxIntrusiveSList() { cFxIntrusiveSListUntyped::removeAll(LinkOffset); }

    void insertFirst(T& element) { cFxIntrusiveSListUntyped::insertFirst(&element, LinkOffset); }
    T* removeFirst() { return static_cast<T*>(cFxIntrusiveSListUntyped::removeFirst(LinkOffset)); }
    void removeAll() { cFxIntrusiveSListUntyped::removeAll(LinkOffset); }
    T* getFirst() const { return static_cast<T*>(cFxIntrusiveSListUntyped::getFirst()); }
    T* getNext(const T& element) const
    {
        return static_cast<T*>(cFxIntrusiveSListUntyped::getNext(&element, LinkOffset));
    }
};
