#pragma once

#include <cstddef>

// Every heap object of the particle library derives from one of these two, so
// that all of its memory comes from the platform interface. The allocation
// operators are noexcept: a refused allocation makes the new-expression yield
// null without running a constructor, and callers test for null.

// Long-lived objects (pages, list nodes, descriptors, texture batches):
// Malloc and Free.
class CMemoryBase
{
public:
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
};

// Objects that come and go with particles (child lists, frames of reference,
// frame handles): DynamicMalloc and DynamicFree.
class CDynamicMemoryBase
{
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};
