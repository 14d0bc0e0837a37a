#pragma once

#include "particles/runtime/memory_base.h"

class CJCLArchive;
class CParticleDescriptor;

// The descriptors read from one file, newest first.
class CParticleNamespace : public CMemoryBase
{
public:
    static constexpr int kNameSize = 300;

    explicit CParticleNamespace(const char* name);
    void AddToList(CParticleDescriptor* pd);
    const char* GetNamespace() const { return mName; }

    CParticleNamespace* mpNext = nullptr;
    CParticleDescriptor* mpFirstPD = nullptr;

private:
    char mName[kNameSize];
};

// The store of every loaded descriptor: one list sorted by name without case
// (the resolver's binary search relies on it) and one namespace per file read,
// the latest first.
class CParticleSet
{
public:
    // Paths are built in this many characters, terminator included.
    static constexpr int kPathSize = 304;
    // Namespace names keep this many characters.
    static constexpr int kBaseNameSize = 104;
    // The reason a file failed keeps this many characters.
    static constexpr int kFaultSize = 256;

    // Loads GetParticleSetDirectoryRoot() + name; non-zero on success. A file
    // that does not open answers 0 without a message; one that does not read
    // reports "Failed reading particle-file: '%s'\n".
    int LoadAllFromDisk(const char* name, int append);
    // Reads an opened file into the set: 1 success, 0 failure. Nothing of a
    // failed file stays: its namespace and the descriptors made so far go.
    int ReadData(CJCLArchive& archive, int append, const char* fileName);
    // The descriptor of that name (without case) in the latest namespace of
    // that name (with case).
    CParticleDescriptor* GetPD(const char* namespaceName, const char* name);
    // Makes, names and files a descriptor of type 1 to 15; null for a name the
    // namespace holds already, or for another type (with its own warning).
    CParticleDescriptor* CreatePD(CParticleNamespace* ns, const char* name, int type, int);
    // Files pd in name order after its equals; answers the count before.
    int InsertPD(CParticleDescriptor* pd);
    // Deletes every descriptor and namespace.
    void ClearAllPDs();
    // Empties the lists without deleting (start-up).
    void SetEmpty();
    // Why the last file that failed did, in words for a report that names the
    // file ("it ends inside descriptor \"Spark\""); empty after a success.
    const char* GetLastFault() const { return mLastFault; }
    // Records the reason; answers false, the reader's failure.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CParticleDescriptor* mpFirstPD = nullptr;
    int miNumPDs = 0;
    CParticleNamespace* mpFirstNamespace = nullptr;

private:
    // Takes a failed file's namespace and its descriptors out of the set and
    // deletes them. They are unresolved, and nothing outside the file links
    // to them: references resolve only when a whole file has been read.
    void DiscardNamespace(CParticleNamespace* ns);

    char mLastFault[kFaultSize] = {};
};

extern CParticleSet PARTICLE_SET;
