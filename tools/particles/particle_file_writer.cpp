/*
 * Serialises descriptors into definition-file text through a CStoringArchive. The header comes
 * first, then each descriptor's type, name, body and separator. It also recovers a namespace's
 * descriptors in the order the writer needs.
 */
#include "tools/particles/particle_file_writer.h"

#include "particles/format/particle_set.h"
#include "particles/runtime/particle_descriptor.h"

#include <algorithm>

std::string WriteParticleFile(const std::vector<CParticleDescriptor*>& descriptors, float version)
{
    CStoringArchive archive;
    CTokenArchive tokens(archive);
    // The magic and the separators are written raw through the archive, each ending in CRLF. The
    // numbered lines go through the token archive.
    archive.WriteString(GetTokenName(eTokMagic2004));
    archive.WriteString("\r\n");
    tokens.WriteToken(eTokFile_Version, version);
    tokens.WriteToken(eTokNum_Particle_Descriptors, static_cast<int>(descriptors.size()));
    for (CParticleDescriptor* pd : descriptors)
    {
        tokens.WriteToken(eTokParticle_Descriptor_Type, pd->GetID());
        tokens.WriteToken(eTokParticle_Descriptor_Name, pd->mQualifiedName.GetName());
        pd->Write(tokens);
        archive.WriteString(GetTokenName(eTokSeparator));
        archive.WriteString("\r\n");
    }
    return archive.mText;
}

std::vector<CParticleDescriptor*> DescriptorsInFileOrder(const CParticleNamespace& ns)
{
    std::vector<CParticleDescriptor*> descriptors;
    for (CParticleDescriptor* pd = ns.mpFirstPD; pd != nullptr; pd = pd->mpNextInNamespace)
    {
        descriptors.push_back(pd);
    }
    // The chain from mpFirstPD is reversed before it is returned, so the descriptor reached last
    // comes first.
    std::reverse(descriptors.begin(), descriptors.end());
    return descriptors;
}
