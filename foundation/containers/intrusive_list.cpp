/*
 * Implements untyped intrusive lists whose link sits linkOffset bytes into each element. The
 * doubly linked list is a ring through a sentinel, a pointer whose link at that offset is the
 * list's own head, so heads and element links always name elements and the ends need no special
 * case. checkSentinel turns the sentinel into null for callers. Since the sentinel is derived from
 * linkOffset, every call on one list passes the same offset. The singly linked list is a
 * null-terminated chain from mFirst.
 */
#include "foundation/containers/intrusive_list.h"

#include "foundation/debug/debug_stream.h"

cFxIntrusiveDListUntyped::cFxIntrusiveDListUntyped(int linkOffset)
{
    makeEmpty(linkOffset);
}

void cFxIntrusiveDListUntyped::makeEmpty(int linkOffset)
{
    // An empty list's head names the sentinel both ways.
    mHead.mNext = getSentinel(linkOffset);
    mHead.mPrevious = mHead.mNext;
}

bool cFxIntrusiveDListUntyped::insertFirst(void* element, int linkOffset)
{
    sFxIntrusiveDListLink* link = linkOf(element, linkOffset);
    void* oldFirst = mHead.mNext;
    link->mNext = oldFirst;
    // The new first points back at the sentinel, which checkSentinel reports as null.
    link->mPrevious = getSentinel(linkOffset);
    mHead.mNext = element;
    // On an empty list the old first is the sentinel, whose link is the head:
    // this writes the head's last, so first and last both name the element.
    linkOf(oldFirst, linkOffset)->mPrevious = element;
    return true;
}

bool cFxIntrusiveDListUntyped::insertLast(void* element, int linkOffset)
{
    // On an empty list the last is the sentinel, so inserting after it writes the head's first,
    // and the element becomes both first and last.
    return insertAfter(mHead.mPrevious, element, linkOffset);
}

bool cFxIntrusiveDListUntyped::insertAfter(void* position, void* element, int linkOffset)
{
    sFxIntrusiveDListLink* positionLink = linkOf(position, linkOffset);
    sFxIntrusiveDListLink* link = linkOf(element, linkOffset);
    void* next = positionLink->mNext;
    link->mNext = next;
    link->mPrevious = position;
    positionLink->mNext = element;
    // When position was last, next is the sentinel and this writes the head's last.
    linkOf(next, linkOffset)->mPrevious = element;
    return true;
}

void cFxIntrusiveDListUntyped::remove(void* element, int linkOffset)
{
    sFxIntrusiveDListLink* link = linkOf(element, linkOffset);
    FxAssertMsg(link->mNext != nullptr && link->mPrevious != nullptr,
                "Removing an element that is in no list");
    if (link->mNext == nullptr || link->mPrevious == nullptr)
        return; // an assertion hook let execution go on
    linkOf(link->mPrevious, linkOffset)->mNext = link->mNext;
    linkOf(link->mNext, linkOffset)->mPrevious = link->mPrevious;
    // Null links mark an element as in no list, so a second remove stops at the check above
    // instead of rewriting neighbours.
    link->mNext = nullptr;
    link->mPrevious = nullptr;
}

void cFxIntrusiveDListUntyped::removeAll(int linkOffset)
{
    void* sentinel = getSentinel(linkOffset);
    // Each remove advances the head's first, so the loop ends once it names the sentinel.
    while (mHead.mNext != sentinel)
        remove(mHead.mNext, linkOffset);
}

int cFxIntrusiveDListUntyped::getSize(int linkOffset) const
{
    void* sentinel = getSentinel(linkOffset);
    int size = 0;
    for (void* element = mHead.mNext; element != sentinel; element = linkOf(element, linkOffset)->mNext)
        ++size;
    return size;
}

void* cFxIntrusiveDListUntyped::getElementAt(int index, int linkOffset) const
{
    if (index < 0)
        return nullptr;
    void* sentinel = getSentinel(linkOffset);
    void* element = mHead.mNext;
    while (element != sentinel && index > 0)
    {
        element = linkOf(element, linkOffset)->mNext;
        --index;
    }
    // With two elements, index 1 gives the second and index 2 steps onto the sentinel, which
    // yields null.
    return element == sentinel ? nullptr : element;
}

void cFxIntrusiveDListUntyped::swap(cFxIntrusiveDListUntyped& other, int linkOffset)
{
    void* sentinelA = getSentinel(linkOffset);
    void* sentinelB = other.getSentinel(linkOffset);
    const bool emptyA = mHead.mNext == sentinelA;
    const bool emptyB = other.mHead.mNext == sentinelB;
    const sFxIntrusiveDListLink headA = mHead;
    // The heads are copied first because they are overwritten below while the old ends are still
    // needed.
    const sFxIntrusiveDListLink headB = other.mHead;

    // The end elements of each list point at the other list's sentinel.
    if (!emptyA)
    {
        linkOf(headA.mPrevious, linkOffset)->mNext = sentinelB;
        linkOf(headA.mNext, linkOffset)->mPrevious = sentinelB;
    }
    if (!emptyB)
    {
        linkOf(headB.mPrevious, linkOffset)->mNext = sentinelA;
        linkOf(headB.mNext, linkOffset)->mPrevious = sentinelA;
    }

    // An empty list takes a fresh head naming its own sentinel; copying the other head would name
    // the other list's sentinel.
    if (emptyB)
        makeEmpty(linkOffset);
    else
        mHead = headB;
    if (emptyA)
        other.makeEmpty(linkOffset);
    else
        other.mHead = headA;
}

void* cFxIntrusiveDListUntyped::checkSentinel(void* element, int linkOffset) const
{
    return element == getSentinel(linkOffset) ? nullptr : element;
}

namespace
{
sFxIntrusiveSListLink* slistLinkOf(const void* element, int linkOffset)
{
    return reinterpret_cast<sFxIntrusiveSListLink*>(reinterpret_cast<std::uintptr_t>(element) +
                                                    static_cast<std::intptr_t>(linkOffset));
}
} // namespace

void cFxIntrusiveSListUntyped::insertFirst(void* element, int linkOffset)
{
    // On an empty list mFirst is null, so the chain stays null-terminated.
    slistLinkOf(element, linkOffset)->mNext = mFirst;
    mFirst = element;
}

void* cFxIntrusiveSListUntyped::removeFirst(int linkOffset)
{
    void* element = mFirst;
    if (element != nullptr)
    {
        sFxIntrusiveSListLink* link = slistLinkOf(element, linkOffset);
        mFirst = link->mNext;
        // Clearing the link leaves the removed element in no chain.
        link->mNext = nullptr;
    }
    return element;
}

void cFxIntrusiveSListUntyped::removeAll(int linkOffset)
{
    while (mFirst != nullptr)
        removeFirst(linkOffset);
}

void* cFxIntrusiveSListUntyped::getNext(const void* element, int linkOffset)
{
    return slistLinkOf(element, linkOffset)->mNext;
}
