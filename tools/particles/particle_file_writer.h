#pragma once

#include "particles/format/token_archive.h"

#include <string>
#include <vector>

class CParticleDescriptor;
class CParticleNamespace;

// An archive that keeps what the writers give it. The particle library only
// reads; tools and tests write definition files through this.
class CStoringArchive : public CJCLArchive
{
public:
    bool IsStoring() override { return true; }
    void WriteString(const char* text) override { mText += text; }

    std::string mText;
};

// A whole definition file: the magic, version and count lines, then for each
// descriptor its type and name lines, its body and the separator.
std::string WriteParticleFile(const std::vector<CParticleDescriptor*>& descriptors, float version = 2.0f);

// The descriptors of a namespace in the order its file gave them.
std::vector<CParticleDescriptor*> DescriptorsInFileOrder(const CParticleNamespace& ns);
