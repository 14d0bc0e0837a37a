/*
 * Routes both base classes' allocation operators to the platform interface in
 * CParticleInterface::mPI. Long-lived objects use Malloc and Free, and per-particle objects use
 * DynamicMalloc and DynamicFree. mPI must therefore be set before any such object is created or
 * destroyed.
 */
#include "particles/runtime/memory_base.h"

#include "particles/runtime/particle_interface.h"

void* CMemoryBase::operator new(std::size_t size) noexcept
{
    return CParticleInterface::mPI->Malloc(size);
}

void* CMemoryBase::operator new[](std::size_t size) noexcept
{
    return CParticleInterface::mPI->Malloc(size);
}

void CMemoryBase::operator delete(void* p) noexcept
{
    CParticleInterface::mPI->Free(p);
}

void CMemoryBase::operator delete[](void* p) noexcept
{
    CParticleInterface::mPI->Free(p);
}

void* CDynamicMemoryBase::operator new(std::size_t size) noexcept
{
    return CParticleInterface::mPI->DynamicMalloc(size);
}

void CDynamicMemoryBase::operator delete(void* p) noexcept
{
    CParticleInterface::mPI->DynamicFree(p);
}
