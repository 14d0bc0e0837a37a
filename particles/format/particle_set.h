#pragma once

class CParticleDescriptor;
class CParticleNamespace;

// The store of every loaded descriptor. Until definition files load, the set
// holds only the descriptors put in with InsertPD, and nothing is found by name.
class CParticleSet
{
public:
    // Non-zero on success; no file loads yet.
    int LoadAllFromDisk(const char* name, int append);
    // Null: nothing is found by name yet.
    CParticleDescriptor* GetPD(const char* namespaceName, const char* name);
    // Puts pd at the front of the list; answers the count before the insertion.
    int InsertPD(CParticleDescriptor* pd);
    // Deletes every descriptor.
    void ClearAllPDs();
    // Empties the lists without deleting (start-up).
    void SetEmpty();

    CParticleDescriptor* mpFirstPD = nullptr;
    int miNumPDs = 0;
    CParticleNamespace* mpFirstNamespace = nullptr;
};

extern CParticleSet PARTICLE_SET;
