/*
 * The platform double's behaviour: two counting heaps that grant 16-byte-aligned blocks until
 * their allowance runs out and track each block by address, lifecycle hooks that log into mCalls
 * before forwarding to CParticleInterface, and textures, shaders and primitives that log through
 * the interface reference they hold. Primitives copy what they draw into mDraws when mbKeepDraws
 * is set. Textures, shaders and meshes live in deques, so earlier pointers stay valid as more are
 * added. Definition files come from mFiles, one open at a time, read line by line through
 * ReadTextLine.
 */
#include "tests/particles/particle_test_interface.h"

#include "particles/format/text_line.h"

#include <algorithm>
#include <new>
#include <sstream>

void* STestHeap::Allocate(unsigned long size)
{
    // An allowance of zero refuses at once; a negative allowance never reaches zero, so it grants
    // without limit.
    if (mAllowance == 0)
    {
        ++miRefused;
        return nullptr;
    }
    // Aligned for any object, as the platform's Malloc promises.
    void* p = ::operator new (size == 0 ? 1 : size, std::align_val_t{16}, std::nothrow);
    // A failed allocation counts as a refusal and leaves the allowance untouched.
    if (p == nullptr)
    {
        ++miRefused;
        return nullptr;
    }
    // Only a positive allowance counts down: with 2, two calls are granted and the third sees 0
    // and is refused.
    if (mAllowance > 0)
    {
        --mAllowance;
    }
    ++miGranted;
    // The size is kept as asked, so a zero-size request adds 0 to OutstandingBytes even though one
    // byte was allocated.
    mBlocks.emplace(p, size);
    mGrantedSizes.push_back(size);
    return p;
}

void STestHeap::Release(void* p)
{
    if (p == nullptr)
    {
        return;
    }
    auto found = mBlocks.find(p);
    // A pointer not in mBlocks, including one already released, is counted and never passed to
    // delete.
    if (found == mBlocks.end())
    {
        ++miBadFrees;
        return;
    }
    mBlocks.erase(found);
    ::operator delete (p, std::align_val_t{16});
}

unsigned long STestHeap::OutstandingBytes() const
{
    unsigned long bytes = 0;
    for (const auto& block : mBlocks)
    {
        bytes += block.second;
    }
    return bytes;
}

CTestParticleInterface::~CTestParticleInterface()
{
    // mbInitialised is set only by a successful Init and cleared by Shutdown, so the library is
    // never shut down twice.
    if (mbInitialised)
    {
        CParticleInterface::Shutdown();
    }
}

bool CTestParticleInterface::Init(const SPSInit* init)
{
    Record("Init");
    // The base result is stored so the destructor knows whether a shutdown is still owed.
    mbInitialised = CParticleInterface::Init(init);
    return mbInitialised;
}

void CTestParticleInterface::Shutdown()
{
    Record("Shutdown");
    CParticleInterface::Shutdown();
    mbInitialised = false;
}

bool CTestParticleInterface::Process(float step, bool tick)
{
    Record("Process(step, tick)");
    // One entry per call, recorded whether or not the base Process succeeds.
    mTicks.push_back(tick);
    return CParticleInterface::Process(step, tick);
}

void CTestParticleInterface::increaseFrameNumber()
{
    Record("increaseFrameNumber");
    CParticleInterface::increaseFrameNumber();
}

void CTestParticleInterface::sortParticles()
{
    Record("sortParticles");
    CParticleInterface::sortParticles();
}

void CTestParticleInterface::GroundCheck(float x, float z, float* height, SPSBaseVector* normal,
                                         unsigned int* colour, unsigned int param)
{
    std::ostringstream call;
    // For example, GroundCheck(1.5, 2, &h, nullptr, &c, 3) logs "GroundCheck 1.5 2 h-c 3".
    call << "GroundCheck " << x << ' ' << z << ' ' << (height != nullptr ? 'h' : '-')
         << (normal != nullptr ? 'n' : '-') << (colour != nullptr ? 'c' : '-') << ' ' << param;
    Record(call.str());
    // Clearing mbGroundWritesHeight leaves the caller's height as it was.
    if (height != nullptr && mbGroundWritesHeight)
    {
        *height = mGroundHeight;
    }
    if (normal != nullptr)
    {
        *normal = mGroundNormal;
    }
    if (colour != nullptr)
    {
        *colour = muGroundColour;
    }
}

int CTestParticleInterface::CountCalls(const std::string& name) const
{
    // Matches whole strings only: "Render" does not count "Render 6 fx".
    return static_cast<int>(std::count(mCalls.begin(), mCalls.end(), name));
}

SPSInit TestParticleInit(int pages, int size)
{
    SPSInit init = kDefaultParticleInit;
    init.miMaxParticlePages = pages;
    init.miParticlePageSize = size;
    return init;
}

namespace
{
std::string nameOf(const CPSTexture* texture)
{
    // Assumes every texture handed back to the double was made by it.
    return texture != nullptr ? static_cast<const CTestTexture*>(texture)->mName : "none";
}

std::string nameOf(CPSShader* shader)
{
    return shader != nullptr ? shader->GetName() : "none";
}

std::string describeParam(const char* call, const std::string& target, void* values, unsigned int bytes)
{
    std::ostringstream out;
    out << call << ' ' << target;
    const float* floats = static_cast<const float*>(values);
    // Prints bytes / 4 floats then the byte count: 12 bytes give three floats and "12"; a
    // remainder of one to three bytes is not printed.
    for (unsigned int i = 0; i < bytes / 4; ++i)
    {
        out << ' ' << floats[i];
    }
    out << ' ' << bytes;
    return out.str();
}
} // namespace

void CTestTexture::SelectTexture()
{
    mPI.Record("SelectTexture " + mName);
    mPI.mpSelectedTexture = this;
}

void CTestTexture::SetAttachedShader(CPSShader* shader)
{
    mPI.Record("SetAttachedShader " + mName + " " + nameOf(shader));
    mpAttachedShader = shader;
}

void CTestShader::SetParam(const char* name, void* values, unsigned int bytes)
{
    mPI.Record(describeParam("SetParam", name, values, bytes));
}

void CTestShader::SetTexParam(const char* name, CPSTexture* texture)
{
    mPI.Record(std::string("SetTexParam ") + name + " " + nameOf(texture));
}

void CTestShader::SetTechnique(const char* name)
{
    // A null name stores an empty technique, so GetTechniqueName still returns a valid string.
    mTechnique = name != nullptr ? name : "";
    mPI.Record("SetTechnique " + mName + " " + mTechnique);
}

void CTestShader::SetParam(unsigned int id, void* values, unsigned int bytes)
{
    mPI.Record(describeParam("SetParam", std::to_string(static_cast<int>(id)), values, bytes));
}

void CTestShader::SetTexParam(unsigned int id, CPSTexture* texture)
{
    mPI.Record("SetTexParam " + std::to_string(static_cast<int>(id)) + " " + nameOf(texture));
}

void CTestShader::ResetParams()
{
    mPI.Record("ResetParams");
}

void CTestShader::SetTechnique(unsigned int id)
{
    mPI.Record("SetTechnique " + mName + " " + std::to_string(id));
}

int CTestShader::GetParamId(const char* name)
{
    mPI.Record(std::string("GetParamId ") + name);
    auto found = mPI.mParamIds.find(name);
    // -1 for any name not in the interface's mParamIds.
    return found != mPI.mParamIds.end() ? found->second : -1;
}

int CTestShader::GetParamIdBySemantic(const char*, unsigned int)
{
    return -1;
}

int CTestShader::GetTechniqueId(const char*)
{
    return -1;
}

// A negative vertex count gives an empty store.
CTestPrimitive::CTestPrimitive(CTestParticleInterface& pi, int vertices)
    : mPI(pi), mStore(static_cast<std::size_t>(vertices > 0 ? vertices : 0))
{
}

SPSVertex* CTestPrimitive::Lock()
{
    mPI.Record("Lock");
    mbLocked = true;
    return mStore.data();
}

void CTestPrimitive::Unlock()
{
    mPI.Record("Unlock");
    mbLocked = false;
}

void CTestPrimitive::SetNumVerts(int count)
{
    mPI.Record("SetNumVerts " + std::to_string(count));
    miNumVerts = count;
}

void CTestPrimitive::Resize(int vertices)
{
    mPI.Record("Resize " + std::to_string(vertices));
    // Existing vertices up to the new size are kept; growing adds default vertices.
    mStore.resize(static_cast<std::size_t>(vertices > 0 ? vertices : 0));
}

void CTestPrimitive::Render(CPSShader* shader)
{
    mPI.Record("Render " + std::to_string(miNumVerts) + " " + nameOf(shader));
    if (mPI.mbKeepDraws)
    {
        STestDraw draw;
        // The texture is whichever was selected last on the interface, not one tied to this
        // primitive.
        draw.mTexture = mPI.mpSelectedTexture != nullptr ? mPI.mpSelectedTexture->mName : "";
        draw.mShader = shader != nullptr ? shader->GetName() : "";
        // Clamped to the store and to zero: miNumVerts 10 with a 6-vertex store copies 6; a
        // negative count copies none.
        const std::size_t count =
            std::min(mStore.size(), static_cast<std::size_t>(miNumVerts > 0 ? miNumVerts : 0));
        draw.mVertices.assign(mStore.begin(), mStore.begin() + static_cast<std::ptrdiff_t>(count));
        mPI.mDraws.push_back(std::move(draw));
    }
}

bool CTestPrimitive::GetRenderImmediately() const
{
    return mPI.mbRenderImmediately;
}

void CTestExtraShaderParams::ApplyToShader(CPSShader* shader)
{
    mPI.Record("ApplyToShader " + mName + " " + nameOf(shader));
}

CPSTexture* CTestParticleInterface::GetTexture(const char* name)
{
    Record(std::string("GetTexture ") + name);
    // The request is logged even when no texture is returned.
    if (mMissingTextures.count(name) != 0)
    {
        return nullptr;
    }
    return &mTextures.emplace_back(*this, name);
}

void CTestParticleInterface::ReleaseTexture(CPSTexture* texture)
{
    Record("ReleaseTexture " + nameOf(texture));
}

CPSPrimitive* CTestParticleInterface::CreatePrimitive(int vertices)
{
    Record("CreatePrimitive " + std::to_string(vertices));
    // ReleasePrimitive decrements only for a non-null pointer, so miLivePrimitives tracks
    // primitives not yet released.
    ++miLivePrimitives;
    return new CTestPrimitive(*this, vertices);
}

void CTestParticleInterface::ReleasePrimitive(CPSPrimitive* primitive)
{
    Record("ReleasePrimitive");
    if (primitive != nullptr)
    {
        --miLivePrimitives;
        delete primitive;
    }
}

CPSShader* CTestParticleInterface::CreateShader(const char* name)
{
    Record(std::string("CreateShader ") + name);
    return &mShaders.emplace_back(*this, name);
}

bool CTestParticleInterface::OpenFileForReading(const char* name)
{
    // Recorded before any check, so refused opens appear too.
    mOpened.emplace_back(name);
    const auto found = mFiles.find(name);
    // One file at a time: a second open fails until CloseFile clears mpOpenFile.
    if (mpOpenFile != nullptr || found == mFiles.end())
    {
        return false;
    }
    mpOpenFile = &found->second;
    mReadPos = 0;
    return true;
}

bool CTestParticleInterface::ReadString(char* buffer, int size)
{
    if (mpOpenFile == nullptr)
    {
        return false;
    }
    return ReadTextLine(
        [this]() {
            // Bytes are widened as unsigned, so a 0xFF byte is not confused with the -1
            // end-of-file marker.
            return mReadPos < mpOpenFile->size() ? static_cast<unsigned char>((*mpOpenFile)[mReadPos++]) : -1;
        },
        buffer, size);
}

CPSMesh* CTestParticleInterface::GetMesh(const char* name)
{
    // Every call makes a new mesh, even for a name asked for before.
    mMeshNames.emplace_back(name);
    return &mMeshes.emplace_back(name);
}
