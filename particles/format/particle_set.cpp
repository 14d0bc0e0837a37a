/*
 * Loads particle definition files into the global PARTICLE_SET. LoadAllFromDisk builds the path
 * and opens the archive. ReadData then makes a namespace named after the file, reads the header
 * and each descriptor through readDescriptors, resolves references with HandleRelocation, and
 * calls onDataReady across the set. Each descriptor sits on two lists: its namespace's list,
 * newest first, and the set's list, which InsertPD keeps sorted by name without case. On failure,
 * the file's namespace and its descriptors are discarded and the reason is kept in mLastFault.
 */
#include "particles/format/particle_set.h"

#include "particles/descriptors/descriptor_factory.h"
#include "particles/format/c_locale_text.h"
#include "particles/format/token_archive.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// constinit makes the set ready before dynamic initialisation runs, with all lists empty.
constinit CParticleSet PARTICLE_SET;

namespace
{
constexpr std::size_t kMessageSize = 512;

void warn(const char* format, const char* text)
{
    char message[kMessageSize];
    TSprintfWrapper(message, sizeof message, format, text);
    CParticleInterface::mPI->ReportWarning(message);
}

// The namespace of a file: the name after its last backslash or, when it has
// none, after its last slash (a slash after a backslash stays in), cut at its
// last full stop.
void baseName(const char* fileName, char* out)
{
    // Example: "fx\sparks/big.pfx" keeps "sparks/big.pfx" after the backslash and cuts at the dot,
    // giving "sparks/big". "data/fire.v2.pfx" gives "fire.v2".
    char name[CParticleSet::kPathSize];
    CopyCut(name, fileName, sizeof name);
    char* start = std::strrchr(name, '\\');
    if (start == nullptr)
    {
        start = std::strrchr(name, '/');
    }
    start = start != nullptr ? start + 1 : name;
    char* dot = std::strrchr(start, '.');
    if (dot != nullptr)
    {
        *dot = '\0';
    }
    CopyCut(out, start, CParticleSet::kBaseNameSize);
}

// The header and body reader of ReadData; false fails the file, its reason
// recorded in the set.
bool readDescriptors(CParticleSet& set, CTokenArchive& tokens, CParticleNamespace* ns, float& version)
{
    EArchiveToken token = eTokNone;
    int count = 0;
    // The header is three lines in this order: one of two magic tokens, File_Version giving
    // version as a float, and Num_Particle_Descriptors giving count.
    int result = tokens.ReadToken(&token, nullptr, nullptr, nullptr, nullptr, 0);
    if (result == eTokenEnd)
    {
        return set.Fail("it is empty");
    }
    if (result != eTokenTaken || (token != eTokMagic2000 && token != eTokMagic2004))
    {
        return set.Fail("its first line is not a particle file's header");
    }
    result = tokens.ReadToken(&token, nullptr, &version, nullptr, nullptr, 0);
    if (result != eTokenTaken || token != eTokFile_Version)
    {
        return set.Fail(result == eTokenEnd ? "it ends inside its header"
                                            : "no File_Version line after the first");
    }
    result = tokens.ReadToken(&token, &count, nullptr, nullptr, nullptr, 0);
    if (result != eTokenTaken || token != eTokNum_Particle_Descriptors)
    {
        return set.Fail(result == eTokenEnd ? "it ends inside its header"
                                            : "no Num_Particle_Descriptors line after the File_Version line");
    }
    char name[CTokenArchive::kLineSize];
    // A count of zero or below reads no descriptors, and the file succeeds with an empty
    // namespace.
    for (int k = 0; k < count; ++k)
    {
        int type = 0;
        result = tokens.ReadToken(&token, &type, nullptr, nullptr, nullptr, 0);
        if (result != eTokenTaken || token != eTokParticle_Descriptor_Type)
        {
            return result == eTokenEnd
                       ? set.Fail("it ends after %d of the %d descriptors it counts", k, count)
                       : set.Fail("descriptor %d of %d does not begin with a Particle_Descriptor_Type line",
                                  k + 1, count);
        }
        result = tokens.ReadToken(&token, nullptr, nullptr, name, nullptr, sizeof name);
        if (result != eTokenTaken || token != eTokParticle_Descriptor_Name)
        {
            return result == eTokenEnd
                       ? set.Fail("it ends inside descriptor %d of %d", k + 1, count)
                       : set.Fail("descriptor %d of %d has no Particle_Descriptor_Name line", k + 1, count);
        }
        CParticleDescriptor* pd = set.CreatePD(ns, name, type, 1);
        if (pd == nullptr)
        {
            // CreatePD returns null for three reasons, told apart here in its own order: an
            // unknown type, which it has already warned about; no duplicate, so creation failed;
            // otherwise, a name this namespace already holds.
            if (!IsDescriptorType(type))
            {
                return set.Fail("descriptor \"%s\" has the type %d, not one of 1 to 15", name, type);
            }
            if (set.GetPD(ns->GetNamespace(), name) == nullptr)
            {
                return set.Fail("no memory for descriptor \"%s\"", name);
            }
            warn("Failed reading particle descriptor '%s' because it already exist!\n", name);
            return set.Fail("the name \"%s\" is given to two descriptors", name);
        }
        // A Read that returns 0 is classed by the archive's state: it reached the end, its
        // relocation table is full, or else an allocation failed.
        if (pd->Read(tokens) == 0)
        {
            if (tokens.ReachedEnd())
            {
                return set.Fail("it ends inside descriptor \"%s\"", name);
            }
            return tokens.GetRelocationCount() >= CTokenArchive::kMaxRelocations
                       ? set.Fail("it names more than %d descriptors and functions",
                                  CTokenArchive::kMaxRelocations)
                       : set.Fail("no memory for the names descriptor \"%s\" refers to", name);
        }
    }
    return true;
}
} // namespace

CParticleNamespace::CParticleNamespace(const char* name)
{
    CopyCut(mName, name, sizeof mName);
}

void CParticleNamespace::AddToList(CParticleDescriptor* pd)
{
    pd->mpNextInNamespace = mpFirstPD;
    mpFirstPD = pd;
}

int CParticleSet::LoadAllFromDisk(const char* name, int append)
{
    if (append == 0)
    {
        ClearAllPDs();
    }
    mLastFault[0] = '\0';
    char path[kPathSize];
    const char* root = CParticleInterface::mPI->GetParticleSetDirectoryRoot();
    // Example: a root of 200 characters and a name of 104 make 304, which needs 305 bytes with the
    // terminator, so the load fails.
    if (std::strlen(root) + std::strlen(name) >= sizeof path)
    {
        // Cut, the path would name another file.
        Fail("its path is longer than %d characters", kPathSize - 1);
        warn("Particle-file path too long: '%s'\n", name);
        return 0;
    }
    std::strcpy(path, root);
    std::strcat(path, name);

    CJCLArchive archive;
    if (archive.OpenForReading(path) == 0)
    {
        return 0;
    }
    const int result = ReadData(archive, append, path);
    if (result == 0)
    {
        warn("Failed reading particle-file: '%s'\n", path);
    }
    archive.Close();
    return result;
}

int CParticleSet::ReadData(CJCLArchive& archive, int append, const char* fileName)
{
    // Clearing here as well covers callers that come straight to ReadData; after LoadAllFromDisk
    // has cleared, the lists are already empty.
    if (append == 0)
    {
        ClearAllPDs();
    }
    if (fileName == nullptr)
    {
        fileName = archive.GetFileName();
    }
    char base[kBaseNameSize];
    baseName(fileName != nullptr ? fileName : "", base);
    auto* ns = new CParticleNamespace(base);
    if (ns == nullptr)
    {
        return 0;
    }
    // The namespace goes on the front, so GetPD finds the latest file of a given name first.
    ns->mpNext = mpFirstNamespace;
    mpFirstNamespace = ns;

    auto* tokens = new CTokenArchive(archive);
    if (tokens == nullptr)
    {
        DiscardNamespace(ns);
        Fail("no memory to read it");
        return 0;
    }
    // Names are collected as relocations while reading and are resolved only after the whole file
    // has been read.
    tokens->ClearRelocates();
    float version = 0.0f;
    mLastFault[0] = '\0';
    if (!readDescriptors(*this, *tokens, ns, version))
    {
        delete tokens;
        DiscardNamespace(ns);
        return 0;
    }
    tokens->HandleRelocation(this);
    delete tokens;

    // Conversion runs only for version exactly 1.0, and only over this file's namespace.
    if (version != 2.0f && version == 1.0f)
    {
        for (CParticleDescriptor* pd = ns->mpFirstPD; pd != nullptr; pd = pd->mpNextInNamespace)
        {
            pd->ConvertFromV1ToV2();
        }
    }
    // onDataReady runs over the whole set, so descriptors from files read earlier get it again.
    for (CParticleDescriptor* pd = mpFirstPD; pd != nullptr; pd = pd->mpNextInSet)
    {
        pd->onDataReady();
    }
    return 1;
}

CParticleDescriptor* CParticleSet::GetPD(const char* namespaceName, const char* name)
{
    CParticleNamespace* ns = mpFirstNamespace;
    while (ns != nullptr && std::strcmp(ns->GetNamespace(), namespaceName) != 0)
    {
        ns = ns->mpNext;
    }
    if (ns == nullptr)
    {
        return nullptr;
    }
    for (CParticleDescriptor* pd = ns->mpFirstPD; pd != nullptr; pd = pd->mpNextInNamespace)
    {
        if (CompareNoCase(pd->mName, name) == 0)
        {
            return pd;
        }
    }
    return nullptr;
}

CParticleDescriptor* CParticleSet::CreatePD(CParticleNamespace* ns, const char* name, int type, int)
{
    if (!IsDescriptorType(type))
    {
        char message[kMessageSize];
        TSprintfWrapper(message, sizeof message,
                        "Failed reading particle descriptor '%s' because its type %d is unknown!\n", name, type);
        CParticleInterface::mPI->ReportWarning(message);
        return nullptr;
    }
    if (GetPD(ns->GetNamespace(), name) != nullptr)
    {
        return nullptr;
    }
    CParticleDescriptor* pd = CreateDescriptorOfType(type);
    if (pd == nullptr)
    {
        return nullptr;
    }
    // The namespace is set before SetFullName, which reads it: namespace "sparks" and name "Spark"
    // give "sparks::Spark".
    CopyCut(pd->mName, name, sizeof pd->mName);
    pd->mQualifiedName.SetNamespace(ns);
    ns->AddToList(pd);
    pd->mQualifiedName.SetName(name);
    pd->mQualifiedName.SetFullName(name);
    InsertPD(pd);
    return pd;
}

int CParticleSet::InsertPD(CParticleDescriptor* pd)
{
    // Example: with Alpha, beta and Gamma listed, a new "Beta" goes after beta, because equal
    // names are stepped past by <= 0.
    if (mpFirstPD == nullptr || CompareNoCase(pd->mName, mpFirstPD->mName) < 0)
    {
        pd->mpNextInSet = mpFirstPD;
        mpFirstPD = pd;
    }
    else
    {
        CParticleDescriptor* before = mpFirstPD;
        while (before->mpNextInSet != nullptr && CompareNoCase(before->mpNextInSet->mName, pd->mName) <= 0)
        {
            before = before->mpNextInSet;
        }
        pd->mpNextInSet = before->mpNextInSet;
        before->mpNextInSet = pd;
    }
    return miNumPDs++;
}

void CParticleSet::ClearAllPDs()
{
    while (mpFirstPD != nullptr)
    {
        // Deleting through the set list reaches every descriptor of every namespace; the
        // namespaces are deleted afterwards without their lists being walked.
        CParticleDescriptor* pd = mpFirstPD;
        mpFirstPD = pd->mpNextInSet;
        --miNumPDs;
        delete pd;
    }
    while (mpFirstNamespace != nullptr)
    {
        CParticleNamespace* ns = mpFirstNamespace;
        mpFirstNamespace = ns->mpNext;
        delete ns;
    }
}

void CParticleSet::SetEmpty()
{
    mpFirstPD = nullptr;
    miNumPDs = 0;
    mpFirstNamespace = nullptr;
}

bool CParticleSet::Fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // vsnprintf cuts the reason to kFaultSize - 1 characters and terminates it.
    std::vsnprintf(mLastFault, sizeof mLastFault, format, args);
    va_end(args);
    return false;
}

void CParticleSet::DiscardNamespace(CParticleNamespace* ns)
{
    // Walking by the address of each link unlinks a matching descriptor in place, with no previous
    // node to track.
    for (CParticleDescriptor** link = &mpFirstPD; *link != nullptr;)
    {
        CParticleDescriptor* pd = *link;
        if (pd->mQualifiedName.GetNamespace() != ns)
        {
            link = &pd->mpNextInSet;
            continue;
        }
        *link = pd->mpNextInSet;
        --miNumPDs;
        delete pd;
    }
    for (CParticleNamespace** link = &mpFirstNamespace; *link != nullptr; link = &(*link)->mpNext)
    {
        if (*link == ns)
        {
            *link = ns->mpNext;
            break;
        }
    }
    delete ns;
}

void CQualifiedName::SetName(const char* name)
{
    CopyCut(mName, name, sizeof mName);
}

void CQualifiedName::SetFullName(const char* name)
{
    // Each piece is copied into the room that is left, so a long name is cut and the text stays
    // terminated; a null namespace gives "::name".
    CopyCut(mFullName, mpNamespace != nullptr ? mpNamespace->GetNamespace() : "", sizeof mFullName);
    const std::size_t used = std::strlen(mFullName);
    CopyCut(mFullName + used, "::", sizeof mFullName - used);
    const std::size_t withSeparator = std::strlen(mFullName);
    CopyCut(mFullName + withSeparator, name, sizeof mFullName - withSeparator);
}
