#include "particles/format/particle_set.h"

#include "particles/runtime/particle_descriptor.h"

constinit CParticleSet PARTICLE_SET;

int CParticleSet::LoadAllFromDisk(const char*, int)
{
    return 0;
}

CParticleDescriptor* CParticleSet::GetPD(const char*, const char*)
{
    return nullptr;
}

int CParticleSet::InsertPD(CParticleDescriptor* pd)
{
    pd->mpNextInSet = mpFirstPD;
    mpFirstPD = pd;
    return miNumPDs++;
}

void CParticleSet::ClearAllPDs()
{
    while (mpFirstPD != nullptr)
    {
        CParticleDescriptor* pd = mpFirstPD;
        mpFirstPD = pd->mpNextInSet;
        --miNumPDs;
        delete pd;
    }
    mpFirstNamespace = nullptr;
}

void CParticleSet::SetEmpty()
{
    mpFirstPD = nullptr;
    miNumPDs = 0;
    mpFirstNamespace = nullptr;
}
