/*
 * Supplies the particle library with its platform services. Memory comes from the engine's main
 * heap and from a binned heap of the system's own. Particle set files are read byte by byte, with
 * line tracking for error reports. Factories make textures, meshes, primitives and shaders. create
 * must run before any primitive locks, because it makes the shared dynamic primitive set and the
 * first staging storage, which Reserve later grows and Shutdown frees. Refusals noted while a file
 * is open are reported once, when CloseFile runs.
 */
#include "particles/adapter/quembra_effect_system.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/files/path.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/heaps/thread_safe_heaps.h"
#include "foundation/memory/memory_config.h"
#include "particles/adapter/quembra_effect_resources.h"
#include "particles/format/particle_set.h"
#include "particles/format/text_line.h"
#include "particles/runtime/frame_of_reference.h"
#include "platform/os/os.h"
#include "platform/os/report.h"
#include "render/draw_start_up.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/geometry/vertex_type.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr char kNeverCalled[] = "This function should never have been called!";

// The 3 x 3 part of a matrix whose columns are the rows of rows.
void invert3x3(const float (&a)[3][3], float (&out)[3][3])
{
    // c00, c01 and c02 are the cofactors of the first row, so det is the determinant expanded
    // along that row. Each out entry is the cofactor of the transposed position divided by det.
    // Example: for the identity, c00 is 1 and det is 1, so out is the identity.
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // A matrix whose determinant is zero gives an all-zero result rather than a division by zero.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    out[0][0] = c00 * inv;
    out[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    out[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    out[1][0] = c01 * inv;
    out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    out[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    out[2][0] = c02 * inv;
    out[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
}
} // namespace

cQuembraEffectSystem::cQuembraEffectSystem(int heapSize, bool threadSafe)
{
    mIt = this;
    cFxMemoryHeapBinned* heap = threadSafe ? new cFxMemoryHeapBinnedThreadSafe : new cFxMemoryHeapBinned;
    // A heapSize of -1 selects kDefaultHeapSize; any other value is passed on unchanged.
    const int size = heapSize == -1 ? kDefaultHeapSize : heapSize;
    if (threadSafe)
    {
        // Called through the thread-safe type, so an init declared by that type is the one used
        // rather than the base's.
        static_cast<cFxMemoryHeapBinnedThreadSafe*>(heap)->init("QuembraMemory", gHcMainMemory, size);
    }
    else
    {
        heap->init("QuembraMemory", gHcMainMemory, size);
    }
    mpDynamicHeap = heap;
}

cQuembraEffectSystem::~cQuembraEffectSystem()
{
    // Shutdown frees the vertex storage and the shared set before the heap goes. An open file is
    // closed before the heap is shut down.
    Shutdown();
    if (mFileIsOpen)
    {
        mFile.close();
    }
    mpDynamicHeap->shutdown();
    delete mpDynamicHeap;
    mIt = nullptr;
}

bool cQuembraEffectSystem::create()
{
    // Each failure returns false before Reserve, so no staging storage is made.
    mpSharedSet = new (std::nothrow) cHcPrimitiveSetDynamic;
    if (mpSharedSet == nullptr)
    {
        return false;
    }
    // Position, colour and one texture coordinate, sent directly: the
    // particle vertex's layout. The vertices are the adapter's own, so the
    // set's dynamic data holds no buffer and only lets go of the pointer.
    mpSharedSet->mData.createFromType(HC_VERTEX_POSITION | HC_VERTEX_COLOUR | HC_VERTEX_TEXCOORD0);
    if (mpSharedSet->mData.mAttributeFormats == nullptr)
    {
        return false;
    }
    // The dynamic data points back at the set's own vertex data. Its stride is the particle
    // vertex's size, so vertices copied whole in Render line up.
    mpSharedSet->mDynamicData.mData = &mpSharedSet->mData;
    mpSharedSet->mDynamicData.mStride = sizeof(SPSVertex);
    // Each primitive's vertices are drawn as one triangle strip.
    mpSharedSet->mPrimitiveType = GX_TRIANGLESTRIP;
    mFileIsOpen = false;
    // Depth is tested less-or-equal and depth writes are off until changed. A primitive's Render
    // hands these settings to the current material.
    mZTestType = HC_ZTEST_LESSEQUAL;
    mbDepthWrite = false;
    return Reserve(kSharedVertices);
}

bool cQuembraEffectSystem::Reserve(int count)
{
    // Storage only grows: a request at or below capacity keeps what is there. Example: at a
    // capacity of 1024, Reserve(800) returns true at once, while Reserve(1500) allocates room for
    // 1500.
    if (count <= miCapacity)
    {
        return true;
    }
    const unsigned long bytes = static_cast<unsigned long>(count) * sizeof(SPSVertex);
    auto* staging = static_cast<SPSVertex*>(gHcMainMemory->allocAligned(static_cast<int>(bytes), 32));
    auto* setVertices = static_cast<std::uint8_t*>(gHcMainMemory->allocAligned(static_cast<int>(bytes), 32));
    // Both new blocks are made before the old ones are freed. On failure the old storage and
    // capacity stay in use and false is returned.
    if (staging == nullptr || setVertices == nullptr || mpSharedSet == nullptr)
    {
        gHcMainMemory->freeAligned(staging, static_cast<int>(bytes));
        gHcMainMemory->freeAligned(setVertices, static_cast<int>(bytes));
        return false;
    }
    const unsigned long oldBytes = static_cast<unsigned long>(miCapacity) * sizeof(SPSVertex);
    if (mpStaging != nullptr)
    {
        // Only the staging vertices are copied, because each primitive Render rewrites the set's
        // vertices from staging.
        std::memcpy(staging, mpStaging, oldBytes);
        gHcMainMemory->freeAligned(mpStaging, static_cast<int>(oldBytes));
        gHcMainMemory->freeAligned(mpSetVertices, static_cast<int>(oldBytes));
    }
    mpStaging = staging;
    mpSetVertices = setVertices;
    miCapacity = count;
    // The shared set is pointed at the new vertices and emptied, so it keeps no pointer into the
    // freed blocks.
    mpSharedSet->mCapacity = static_cast<std::uint32_t>(count);
    mpSharedSet->mNumVertices = 0;
    mpSharedSet->mData.mVertexData = mpSetVertices;
    return true;
}

void cQuembraEffectSystem::Shutdown()
{
    // The byte count is worked out from miCapacity, the same count both blocks were allocated with
    // in Reserve.
    const int bytes = miCapacity * static_cast<int>(sizeof(SPSVertex));
    if (mpStaging != nullptr)
    {
        gHcMainMemory->freeAligned(mpStaging, bytes);
        gHcMainMemory->freeAligned(mpSetVertices, bytes);
    }
    mpStaging = nullptr;
    mpSetVertices = nullptr;
    miCapacity = 0;
    delete mpSharedSet;
    mpSharedSet = nullptr;
}

CPSTexture* cQuembraEffectSystem::GetTexture(const char* name)
{
    // Each factory returns null when allocation fails, and the matching Release deletes the object
    // through the library's base type.
    return new (std::nothrow) cQuembraEffectTexture(name);
}

void cQuembraEffectSystem::ReleaseTexture(CPSTexture* texture)
{
    delete texture;
}

CPSMesh* cQuembraEffectSystem::GetMesh(const char* name)
{
    return new (std::nothrow) cQuembraEffectMesh(GetMeshDirectoryRoot(), name);
}

void cQuembraEffectSystem::ReleaseMesh(CPSMesh* mesh)
{
    delete mesh;
}

CPSPrimitive* cQuembraEffectSystem::CreatePrimitive(int)
{
    return new (std::nothrow) cQuembraEffectPrimitive(*this);
}

void cQuembraEffectSystem::ReleasePrimitive(CPSPrimitive* primitive)
{
    delete primitive;
}

CPSShader* cQuembraEffectSystem::CreateShader(const char* name)
{
    return new (std::nothrow) cQuembraEffectShader(name);
}

void cQuembraEffectSystem::GroundCheck(float, float, float* height, SPSBaseVector* normal, unsigned int* colour,
                                       unsigned int)
{
    // The ground is flat at height zero, with an upward normal and a colour value of 1, wherever
    // it is asked about. Each output is written only when its pointer is not null.
    if (height != nullptr)
    {
        *height = 0.0f;
    }
    if (normal != nullptr)
    {
        *normal = SPSBaseVector(0.0f, 1.0f, 0.0f, 0.0f);
    }
    if (colour != nullptr)
    {
        *colour = 1;
    }
}

bool cQuembraEffectSystem::OpenFileForReading(const char* name)
{
    FxAssertMsgAs(!mFileIsOpen, "0", "Can't open a file for reading when one is already open!");
    char path[kPathSize];
    // Paths are read under the "@app:" prefix. snprintf returns the length it needed, so a length
    // at or above kPathSize means the path was cut.
    const int length = std::snprintf(path, sizeof path, "@app:%s", name);
    if (length < 0 || length >= kPathSize)
    {
        // Cut, the path would name another file.
        mFileIsOpen = false;
        return false;
    }
    mFileIsOpen = mFile.open(cFxPath(path), cFxFile::kModeRead, 0, nullptr, kReadBufferSize, 0);
    // Copying length + 1 bytes keeps the terminator. The path is kept for the refusal report in
    // CloseFile.
    std::memcpy(mFilePath, path, static_cast<std::size_t>(length) + 1);
    // Line tracking and the refusal flag start over, so nothing from an earlier file carries into
    // this file's reports.
    miNewlinesRead = 0;
    miTextLine = 0;
    mbFileRefused = false;
    if (!mFileIsOpen)
    {
        FxReportError("Particle set \"%s\" cannot be opened (not on the disc)",
                      OSHostQuoteControls(path).c_str());
    }
    return mFileIsOpen;
}

bool cQuembraEffectSystem::OpenFileForWriting(const char*)
{
    ReportError(kNeverCalled);
    return false;
}

bool cQuembraEffectSystem::ReadString(char* buffer, int size)
{
    FxAssertMsg(mFileIsOpen, "Can't ReadString when a file hasn't been opened!");
    return ReadTextLine(
        [this]() {
            // The reader hands ReadTextLine one byte at a time, or -1 when no byte could be read.
            std::uint8_t byte = 0;
            if (mFile.readBytes(&byte, 1) != 1)
            {
                return -1;
            }
            if (byte == '\n')
            {
                ++miNewlinesRead;
            }
            else if (byte != ' ' && (byte < '\t' || byte > '\r'))
            {
                // Space and the bytes from tab to carriage return count as blank. Any other byte
                // marks the current line, counted from one, as the last line with text. Example:
                // after "\n\nab", miNewlinesRead is 2 and miTextLine is 3, and blank lines after
                // it leave miTextLine unchanged.
                miTextLine = miNewlinesRead + 1;
            }
            return static_cast<int>(byte);
        },
        buffer, size);
}

void cQuembraEffectSystem::WriteString(const char*)
{
    ReportError(kNeverCalled);
}

void cQuembraEffectSystem::CloseFile()
{
    FxAssertMsg(mFileIsOpen, "Can't CloseFile when one isn't open!");
    mFile.close();
    mFileIsOpen = false;
    // A refusal flagged by ReportWarning while the file was open is reported here once and then
    // cleared. The reason given is the particle set's last fault, or a fallback text when that is
    // empty.
    if (mbFileRefused)
    {
        mbFileRefused = false;
        const char* fault = PARTICLE_SET.GetLastFault();
        const std::string path = OSHostQuoteControls(cFxFile::storedSpelling(mFilePath).getCStr());
        const std::string why = OSHostQuoteControls(fault[0] != '\0' ? fault : "it cannot be read");
        // miTextLine stays 0 when no non-blank byte was read, and then no line number is given.
        if (miTextLine == 0)
        {
            FxReportError("Particle set \"%s\" refused: %s", path.c_str(), why.c_str());
        }
        else
        {
            FxReportError("Particle set \"%s\" refused at line %d: %s", path.c_str(), miTextLine,
                          why.c_str());
        }
    }
}

float cQuembraEffectSystem::GetTime()
{
    return gHcSimulationTime;
}

void* cQuembraEffectSystem::Malloc(unsigned long size)
{
    // A header of kMallocHeader bytes in front of each block holds the total size, because
    // freeAligned needs that size and Free reads it back.
    const unsigned long total = size + kMallocHeader;
    // total < size catches wrap-around of the unsigned sum. Totals above the int range are refused
    // because allocAligned takes an int.
    if (total < size || total > 0x7FFFFFFFul)
    {
        return nullptr;
    }
    auto* block = static_cast<std::uint8_t*>(gHcMainMemory->allocAligned(static_cast<int>(total), 16));
    if (block == nullptr)
    {
        return nullptr;
    }
    // The total is stored byte-wise as 32 bits at the start of the block, and the caller gets the
    // address just past the header.
    const auto stored = static_cast<std::uint32_t>(total);
    std::memcpy(block, &stored, sizeof stored);
    return block + kMallocHeader;
}

void cQuembraEffectSystem::PrepareToFill(void* p, unsigned long size)
{
    OSHostCommitPages(p, size);
}

void cQuembraEffectSystem::Free(void* p)
{
    if (p == nullptr)
    {
        return;
    }
    // Steps back over the header Malloc wrote to find the block and its stored total, so p must
    // come from Malloc.
    std::uint8_t* block = static_cast<std::uint8_t*>(p) - kMallocHeader;
    std::uint32_t size = 0;
    std::memcpy(&size, block, sizeof size);
    gHcMainMemory->freeAligned(block, static_cast<int>(size));
}

void* cQuembraEffectSystem::DynamicMalloc(unsigned long size)
{
    // Sizes beyond the int range return null instead of being cut by the conversion.
    return size > 0x7FFFFFFFul ? nullptr : mpDynamicHeap->alloc(static_cast<int>(size));
}

void cQuembraEffectSystem::DynamicFree(void* p)
{
    mpDynamicHeap->free(p, 0);
}

void cQuembraEffectSystem::ReportError(const char* message)
{
    FxAssertMsgAs(false, "0", "%s", message);
}

void cQuembraEffectSystem::ReportWarning(const char* message)
{
    if (mFileIsOpen)
    {
        // The set's own reason is the one given when the file closes.
        mbFileRefused = true;
        return;
    }
    std::string line = OSHostQuoteControls(message);
    // A trailing "\n", two characters long after quoting, is removed so the report ends with the
    // message text.
    if (line.ends_with("\\n"))
    {
        line.resize(line.size() - 2);
    }
    FxReportError("Particle set refused: %s", line.c_str());
}

void cQuembraEffectSystem::setCameraOrientationAndPosition(const cFxMatrix4x4& m, const cFxVector4& pos)
{
    // The full 4 x 4 transform is kept as given, all 16 floats.
    std::memcpy(mCameraTransform, m.m, sizeof mCameraTransform);
    // Storage is by columns: column i of the 3 x 3 part is m[4i] to m[4i + 2].
    float rows[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            rows[i][j] = m.m[4 * i + j];
        }
    }
    // rows holds the transposed 3 x 3 part; the inverse of the transpose is
    // the transpose of the inverse, whose rows are the inverse's columns.
    float inverse[3][3];
    invert3x3(rows, inverse);
    for (int i = 0; i < 3; ++i)
    {
        // mCameraOrientation takes the transposed 3 x 3 part and mInverseCameraOrientation takes
        // its inverse. The fourth entry of each row is set to 1.
        mCameraOrientation.m[i][0] = rows[i][0];
        mCameraOrientation.m[i][1] = rows[i][1];
        mCameraOrientation.m[i][2] = rows[i][2];
        mCameraOrientation.m[i][3] = 1.0f;
        mInverseCameraOrientation.m[i][0] = inverse[i][0];
        mInverseCameraOrientation.m[i][1] = inverse[i][1];
        mInverseCameraOrientation.m[i][2] = inverse[i][2];
        mInverseCameraOrientation.m[i][3] = 1.0f;
    }
    // The position's w component is set to 0.
    mCameraPosition = SPSBaseVector(pos.x, pos.y, pos.z, 0.0f);
}

void cQuembraEffectSystem::setFoRPos(CValidatedFoR* handle, cFxVector4* p)
{
    // Only x, y and z are passed on, with w set to 0.
    SPSBaseVector v(p->x, p->y, p->z, 0.0f);
    handle->SetPos(v);
}

void cQuembraEffectSystem::setFoRDirection(CValidatedFoR& handle, const cFxVector4& d)
{
    // r = (d.z, 0, -d.x) is horizontal and at right angles to d, and is then normalised. When d is
    // nearly vertical, the squared length is under 0.0001 and r falls back to (1, 0, 0). Example:
    // d = (0, 0, 1) gives r = (1, 0, 0) and u = (0, 1, 0).
    float rx = d.z;
    float rz = -d.x;
    const float lengthSquared = rx * rx + rz * rz;
    if (lengthSquared < 0.0001f)
    {
        rx = 1.0f;
        rz = 0.0f;
    }
    else
    {
        const float length = std::sqrt(lengthSquared);
        rx /= length;
        rz /= length;
    }
    const float ry = 0.0f;
    // u = d x r
    const float ux = d.y * rz - d.z * ry;
    const float uy = d.z * rx - d.x * rz;
    const float uz = d.x * ry - d.y * rx;
    // r, u and d fill the first three places of each group of four: the x components first, then
    // y, then z, with 1 in each fourth place.
    SPSBaseMatrix orientation(FTMatrix(rx, ux, d.x, 1.0f, ry, uy, d.y, 1.0f, rz, uz, d.z, 1.0f));
    handle.SetOrientation(orientation);
}
