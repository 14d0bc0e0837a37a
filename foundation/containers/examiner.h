#pragma once

// Examiners: one polymorphic way to walk a list or a hash table without
// knowing its type. A caller builds an examiner by value in its own frame
// (nothing is allocated) and walks with getFirst and getNext. Over a hash
// table the examiner walks through the table's own cursor, so two walks of
// one table interfere; over an unintrusive table the elements handed out are
// the nodes, that is pointers to the items.

#include "foundation/containers/intrusive_list.h"

template <class T> class cFxExaminerImpl
{
public:
    virtual bool isEmpty() const = 0;
    virtual int getSize() const = 0;
    virtual T* getFirst() const = 0;
    virtual T* getLast() const = 0;
    virtual T* getNext(const T& element) const = 0;
    virtual T* getPrevious(const T& element) const = 0;
    virtual T* getElementAt(int index) const = 0;
    virtual ~cFxExaminerImpl() = default;
};

// Over a hash table (any of the intrusive or unintrusive kinds).
template <class Container>
class cFxExaminerSpecificImpl : public cFxExaminerImpl<typename Container::ElementType>
{
public:
    using T = typename Container::ElementType;

    explicit cFxExaminerSpecificImpl(Container& container) : mContainer(&container) {}

    bool isEmpty() const override { return mContainer->getCount() == 0; }
    int getSize() const override { return mContainer->getCount(); }
    T* getFirst() const override { return mContainer->getFirst(); }
    T* getLast() const override { return mContainer->getLast(); }
    T* getNext(const T& element) const override { return mContainer->getNext(element); }
    T* getPrevious(const T& element) const override { return mContainer->getPrevious(element); }

    // getFirst, then index steps of getNext; null when the walk ends first.
    T* getElementAt(int index) const override
    {
        if (index < 0)
            return nullptr;
        T* element = mContainer->getFirst();
        while (element != nullptr && index-- > 0)
            element = mContainer->getNext(*element);
        return element;
    }

private:
    Container* mContainer;
};

// Over a doubly linked list.
template <class T, int LinkOffset>
class cFxExaminerSpecificImpl<cFxIntrusiveDList<T, LinkOffset>> : public cFxExaminerImpl<T>
{
public:
    using Container = cFxIntrusiveDList<T, LinkOffset>;

    explicit cFxExaminerSpecificImpl(Container& container) : mContainer(&container) {}

    bool isEmpty() const override { return mContainer->isEmpty(); }
    int getSize() const override { return mContainer->getSize(); }
    T* getFirst() const override { return mContainer->getFirst(); }
    T* getLast() const override { return mContainer->getLast(); }
    T* getNext(const T& element) const override { return mContainer->getNext(element); }
    T* getPrevious(const T& element) const override { return mContainer->getPrevious(element); }
    T* getElementAt(int index) const override { return mContainer->getElementAt(index); }

private:
    Container* mContainer;
};
