#pragma once

class CParticleNamespace;

// A descriptor's name within the namespace of the file it came from: the name
// whole as the file gives it (the descriptor's own search name keeps only 49
// characters), and "namespace::name".
class CQualifiedName
{
public:
    static constexpr int kNameSize = 300;
    static constexpr int kFullNameSize = 600;

    void SetNamespace(CParticleNamespace* ns) { mpNamespace = ns; }
    CParticleNamespace* GetNamespace() const { return mpNamespace; }
    void SetName(const char* name);
    // The namespace's name, "::" and name.
    void SetFullName(const char* name);
    const char* GetName() const { return mName; }
    const char* GetFullName() const { return mFullName; }

private:
    CParticleNamespace* mpNamespace = nullptr;
    char mName[kNameSize] = "TEST";
    char mFullName[kFullNameSize] = "TEST";
};
