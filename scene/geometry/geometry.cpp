#include "scene/geometry/geometry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/temporary.h"
#include "reflection/streams/serializer.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_setup.h"
#include "render/draw/draw_context.h"
#include "render/materials/base_material.h"
#include "render/textures/texture_load_scope.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/nodes/material_nodes.h"
#include "scene/nodes/scene_graph_node.h"

namespace
{

// The width the model file gives its counts in; the count checks below are
// stated in it.
using sInt32 = std::int32_t;

constexpr int kWriteBufferSize = 128;

// The models a load on this thread has constructed so far, so that a refused
// file leaves none of them behind.
thread_local std::vector<cHcGeometry*>* tLoading = nullptr;

// Blocks of the current main heap; null for a count of 0, or when the heap
// cannot supply the block (or the size cannot be expressed).
void* allocBlock(int count, std::size_t elementSize, bool aligned)
{
    if (count <= 0 || static_cast<std::size_t>(count) > static_cast<std::size_t>(INT_MAX) / elementSize)
        return nullptr;
    const int bytes = static_cast<int>(count * elementSize);
    return aligned ? gHcMainMemory->allocAligned(bytes, cHcGeometry::kArrayAlignment)
                   : gHcMainMemory->alloc(bytes);
}

template <class T> T* allocArray(int count, bool aligned)
{
    return static_cast<T*>(allocBlock(count, sizeof(T), aligned));
}

// n elements from the main heap, element i constructed by make(element, i);
// null for a count of 0. Running out of room stops (see stopNoRoom).
template <class T, class tMake> T* newArray(int n, bool aligned, const char* what, tMake&& make);

// A model missing part of its arrays cannot be drawn: running out of room
// stops the program (a load refuses the file). Called once nothing is left
// half allocated.
void stopNoRoom(int count, const char* what)
{
    FxAssertMsg(false, "Model: no room for %d %s in the main heap", count, what);
}

template <class T> void freeArray(T*& array, std::uint32_t count, bool aligned)
{
    if (array == nullptr)
        return;
    const int bytes = static_cast<int>(count * sizeof(T));
    if (aligned)
        gHcMainMemory->freeAligned(array, bytes);
    else
        gHcMainMemory->free(array, bytes);
    array = nullptr;
}

// What one material lets a controller's maximum visible distance reach: its
// own distance when it has one, else the controller's last level.
float materialMaxVisibleDistance(const cHcBaseMaterial& material, float last)
{
    return material.getHasCustomMaxVisibleDistance() ? material.getCustomMaxVisibleDistance() : last;
}

// A count the file gives: negative counts are refused.
bool checkCount(int n, const char* what)
{
    FxAssertMsg(n >= 0, "Model: negative %s count %d", what, n);
    return n >= 0;
}

template <class T, class tMake> T* newArray(int n, bool aligned, const char* what, tMake&& make)
{
    T* array = allocArray<T>(n, aligned);
    if (n > 0 && array == nullptr)
        stopNoRoom(n, what);
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < n; ++i)
        make(&array[i], i);
    return array;
}

} // namespace

bool cHcGeometry::mIsThreadSafe = false;
cHcDrawContext* cHcGeometry::mInstanceRenderingDCBuffer = nullptr;
uint32_t cHcGeometry::mNumOfInstances = 0;
cFxMemoryHeap* cHcGeometry::mInstanceDrawContextHeap = nullptr;

// ---------------------------------------------------------------------------
// Level-of-detail controllers

cHcGeometryLODController::~cHcGeometryLODController()
{
    freeArray(mVisibleDistances, mLODCount, false);
    mLODCount = 0;
}

int cHcGeometryLODController::getLODForDistance(float d) const
{
    if (d > mMaxVisibleDistance)
        return -1;
    for (uint32_t i = 0; i < mLODCount; ++i)
    {
        if (mVisibleDistances[i] >= d)
            return static_cast<int>(i);
    }
    return -1;
}

float cHcGeometryLODController::setVisibleDistance(unsigned int i, float d, bool)
{
    mVisibleDistances[i] = d;
    if (d > mMaxVisibleDistance)
        mMaxVisibleDistance = d;
    return d;
}

void cHcGeometryLODController::setLODCount(int n)
{
    freeArray(mVisibleDistances, mLODCount, false);
    mLODCount = 0;
    if (!checkCount(n, "LOD"))
        return;
    mVisibleDistances = allocArray<float>(n, false);
    if (n > 0 && mVisibleDistances == nullptr)
        return stopNoRoom(n, "level distances");
    // Levels the file leaves out read as distance 0 rather than heap garbage.
    std::fill_n(mVisibleDistances, n, 0.0f);
    mLODCount = static_cast<uint32_t>(n);
}

float cHcGeometryLODController::getLastVisibleDistance() const
{
    return mLODCount > 0 ? mVisibleDistances[mLODCount - 1] : 0.0f;
}

// ---------------------------------------------------------------------------
// The registry

cHcGeometry::cRegistry& cHcGeometry::cRegistry::getIt()
{
    // Never destroyed: a model still alive at exit must not be unlinked
    // after its heap is gone.
    alignas(cRegistry) static unsigned char storage[sizeof(cRegistry)];
    static cRegistry* registry = new (storage) cRegistry();
    return *registry;
}

// ---------------------------------------------------------------------------
// Construction and destruction

cHcGeometry::cHcGeometry() : mCreationHeap(gHcMainMemory)
{
    cRegistry::getIt().append(*this);
    if (tLoading != nullptr)
        tLoading->push_back(this);
}

cHcGeometry::~cHcGeometry()
{
    releaseParts(mOwnedParts);
    cRegistry::getIt().remove(*this);
    if (tLoading != nullptr)
        tLoading->erase(std::remove(tLoading->begin(), tLoading->end(), this), tLoading->end());
}

void cHcGeometry::releaseParts(uint32_t parts)
{
    const uint32_t owned = mOwnedParts & parts;
    if ((owned & kOwnsOcclusionRegions) != 0)
    {
        freeArray(mOcclusionRegionMin, mOcclusionRegionCount, true);
        freeArray(mOcclusionRegionMax, mOcclusionRegionCount, true);
    }
    if ((owned & kOwnsRoots) != 0)
    {
        delete mRoot;
        delete mCollisionRoot;
        mRoot = nullptr;
        mCollisionRoot = nullptr;
    }
    if ((owned & kOwnsLODControllers) != 0 && mLODControllers != nullptr)
    {
        for (uint32_t i = 0; i < mLODControllerCount; ++i)
            mLODControllers[i].~cHcGeometryLODController();
        freeArray(mLODControllers, mLODControllerCount, false);
    }
    if ((owned & kOwnsSourceTransforms) != 0)
        freeArray(mSourceLToPTransforms, mNumTransforms, true);
    if ((owned & kOwnsLocalTransforms) != 0)
        freeArray(mLocalTransforms, mNumTransforms, true);
    if ((owned & kOwnsWorldTransforms) != 0)
        freeArray(mWorldTransforms, mNumTransforms, true);
    if ((owned & kOwnsTransformDependencies) != 0)
        freeArray(mTransformDependencies, mNumTransforms, false);
    if (mTransformNames != nullptr && (owned & kOwnsTransformNames) != 0)
    {
        for (uint32_t i = 0; i < mNumTransforms; ++i)
            mTransformNames[i].~cFxName<char>();
        freeArray(mTransformNames, mNumTransforms, false);
    }
    if (mMaterials != nullptr && (owned & kOwnsMaterials) != 0)
    {
        for (uint32_t i = 0; i < mMaterialCount; ++i)
            delete mMaterials[i];
        freeArray(mMaterials, mMaterialCount, false);
    }
    if (mNamedObjects != nullptr && (owned & kOwnsNamedObjects) != 0)
    {
        for (uint32_t i = 0; i < mNamedObjectCount; ++i)
            mNamedObjects[i].~cHcNamedGeometryObject();
        freeArray(mNamedObjects, mNamedObjectCount, true);
    }
    mOwnedParts &= ~parts;
}

void cHcGeometry::removeAll()
{
    cRegistry& registry = cRegistry::getIt();
    while (cHcGeometry* geometry = registry.getFirst())
    {
        cFxMemoryHeap* heap = geometry->mCreationHeap != nullptr ? geometry->mCreationHeap
                                                                 : static_cast<cFxMemoryHeap*>(gHcMainMemory);
        cHcBaseMainHeap mainHeap(heap, mIsThreadSafe);
        // The destructor takes the model off the list, so the loop ends.
        geometry->~cHcGeometry();
    }
}

void cHcGeometry::staticInit() {}

// ---------------------------------------------------------------------------
// Instances

void cHcGeometry::copyAsInstanceOf(const cHcGeometry& shared)
{
    releaseParts(mOwnedParts);
    mLODControllerCount = shared.mLODControllerCount;
    mNumTransforms = shared.mNumTransforms;
    mOcclusionRegionCount = shared.mOcclusionRegionCount;
    mOcclusionRegionMin = shared.mOcclusionRegionMin;
    mOcclusionRegionMax = shared.mOcclusionRegionMax;
    mOwnedParts = shared.mOwnedParts;
    mRoot = shared.mRoot;
    mCollisionRoot = shared.mCollisionRoot;
    mLODControllers = shared.mLODControllers;
    mSourceLToPTransforms = shared.mSourceLToPTransforms;
    mLocalTransforms = shared.mLocalTransforms;
    mWorldTransforms = shared.mWorldTransforms;
    mTransformDependencies = shared.mTransformDependencies;
    mTransformNames = shared.mTransformNames;
    mMaterialCount = shared.mMaterialCount;
    mMaterials = shared.mMaterials;
    mNamedObjectCount = shared.mNamedObjectCount;
    mNamedObjects = shared.mNamedObjects;
    mRootMinExtents = shared.mRootMinExtents;
    mRootMaxExtents = shared.mRootMaxExtents;
    mRequiresScaledTransforms = shared.mRequiresScaledTransforms;
    // The registry link stays this model's own, and so does the creation
    // heap: the copy's transforms come from its own heap and go back there.
    newTransformInstance();
}

void cHcGeometry::newTransformInstance()
{
    const cFxMatrix4x4* local = mLocalTransforms;
    const cFxMatrix4x4* world = mWorldTransforms;
    const int n = static_cast<int>(mNumTransforms);
    // Until the copies exist the model owns nothing, so a stop on the way
    // cannot release the shared arrays.
    mOwnedParts = 0;
    mLocalTransforms = allocArray<cFxMatrix4x4>(n, true);
    mWorldTransforms = allocArray<cFxMatrix4x4>(n, true);
    if (n > 0 && (mLocalTransforms == nullptr || mWorldTransforms == nullptr))
    {
        freeArray(mLocalTransforms, mNumTransforms, true);
        freeArray(mWorldTransforms, mNumTransforms, true);
        mNumTransforms = 0;
        return stopNoRoom(n, "instance transforms");
    }
    else if (n > 0)
    {
        std::memcpy(mLocalTransforms, local, sizeof(cFxMatrix4x4) * static_cast<std::size_t>(n));
        std::memcpy(mWorldTransforms, world, sizeof(cFxMatrix4x4) * static_cast<std::size_t>(n));
    }
    mOwnedParts = kOwnsInstanceTransforms;
}

// ---------------------------------------------------------------------------
// Loading

namespace
{

// Reads the model of one file inside a refusal scope: a damaged file stops
// the object-stream loader (or one of the setters above), which unwinds to
// here; every model constructed on this thread since the load began is then
// destroyed with all it owns.
class cLoadingModels
{
public:
    cLoadingModels() : mPrevious(tLoading) { tLoading = &mModels; }
    ~cLoadingModels() { tLoading = mPrevious; }
    cLoadingModels(const cLoadingModels&) = delete;
    cLoadingModels& operator=(const cLoadingModels&) = delete;

    void destroyAll()
    {
        while (!mModels.empty())
            delete mModels.back(); // the destructor takes it off the list
    }

private:
    std::vector<cHcGeometry*> mModels;
    std::vector<cHcGeometry*>* mPrevious;
};

// Whether a node's id names one of the model's transforms; -1 (the model's
// placement) too where the node allows it.
bool transformFits(int32_t id, uint32_t transformCount, bool placementAllowed)
{
    return (placementAllowed && id == -1) || (id >= 0 && static_cast<uint32_t>(id) < transformCount);
}

// What makes one node unusable for drawing, empty when nothing does. The
// draws index the model's transforms with the ids nodes name, unchecked, and
// use the references of material, collision, light-selector and
// level-of-detail nodes without testing them for null.
cFxString<char> findNodeFault(const cHcSceneGraphNode& node, uint32_t transformCount)
{
    if (const auto* same = dynamic_cast<const cHcGeometryNodeSameState*>(&node))
    {
        if (same->mPrimaryTransformID >= transformCount)
            return cFxString<char>::format("a node draws with transform %u of %u",
                                           unsigned(same->mPrimaryTransformID), unsigned(transformCount));
    }
    else if (const auto* skinned = dynamic_cast<const cHcGeometryNodeSameStateSkinned*>(&node))
    {
        for (uint32_t i = 0; i < skinned->mSkinTransformCount; ++i)
            if (skinned->mSkinTransformIDs[i] >= transformCount)
                return cFxString<char>::format("a skinned node blends transform %u of %u",
                                               unsigned(skinned->mSkinTransformIDs[i]), unsigned(transformCount));
    }
    else if (const auto* sphere = dynamic_cast<const cHcSGBoundingSphere*>(&node))
    {
        if (!transformFits(sphere->mTransformID, transformCount, true))
            return cFxString<char>::format("a bounding sphere names transform %d of %u", int(sphere->mTransformID),
                                           unsigned(transformCount));
    }
    else if (const auto* selector = dynamic_cast<const cHcSGNodeLODSelector*>(&node))
    {
        if (selector->mLODController == nullptr)
            return cFxString<char>("a level-of-detail node has no controller");
        if (!transformFits(selector->mTransformID, transformCount, true))
            return cFxString<char>::format("a level-of-detail node names transform %d of %u",
                                           int(selector->mTransformID), unsigned(transformCount));
    }
    else if (const auto* sorter = dynamic_cast<const cHcSGNodeZSorter*>(&node))
    {
        if (!transformFits(sorter->mTransformID, transformCount, true) ||
            !transformFits(sorter->mChildTransformID, transformCount, true))
            return cFxString<char>::format("a depth sorter names transforms %d and %d of %u",
                                           int(sorter->mTransformID), int(sorter->mChildTransformID),
                                           unsigned(transformCount));
    }
    else if (const auto* material = dynamic_cast<const cHcSGNodeMaterial*>(&node))
    {
        if (material->mMaterial == nullptr)
            return cFxString<char>("a material node has no material");
    }
    else if (const auto* collision = dynamic_cast<const cHcSGCollisionNode*>(&node))
    {
        if (collision->mMaterial == nullptr)
            return cFxString<char>("a collision node has no material");
    }
    else if (const auto* lights = dynamic_cast<const cHcSGLightSelectorByBox*>(&node))
    {
        if (lights->mBoundingBox == nullptr)
            return cFxString<char>("a light selector has no box");
    }
    return cFxString<char>();
}

// The first fault of any node under root (findNodeFault), empty when there
// is none.
cFxString<char> findUnusableNode(const cHcSceneGraphNode& root, uint32_t transformCount)
{
    // Nodes may be shared, and a damaged file may even link them in a ring:
    // each is checked once.
    std::vector<const cHcSceneGraphNode*> pending{&root};
    std::unordered_set<const cHcSceneGraphNode*> seen{&root};
    while (!pending.empty())
    {
        const cHcSceneGraphNode* node = pending.back();
        pending.pop_back();
        cFxString<char> fault = findNodeFault(*node, transformCount);
        if (fault.length() > 0)
            return fault;
        for (int i = 0; i < node->getChildCount(); ++i)
            if (const cHcSceneGraphNode* child = node->getChild(i);
                child != nullptr && seen.insert(child).second)
                pending.push_back(child);
    }
    return cFxString<char>();
}

cHcGeometry* readModel(cFxFile& file, const cFxPath& path)
{
    cLoadingModels loading;
    cHcGeometry* geometry = nullptr;
    cHcTextureLoadScope refusal;
    try
    {
        cDeltaSerializer serializer;
        const cDeltaAccessor root = serializer.load(file);
        const cDeltaClass rootClass = root.getType().getClass();
        void* const object = root.getData();
        if (object == nullptr)
            throw sHcLoadRefusal{cFxString<char>("the file holds no object")};
        if (!(rootClass == cDeltaClass(cFxName<char>("cHcGeometry"))))
        {
            if (rootClass.getRecord() != nullptr && rootClass.getRecord()->mDelete != nullptr)
                rootClass.getRecord()->mDelete(object);
            throw sHcLoadRefusal{
                cFxString<char>::format("its root is a %s, not a cHcGeometry", rootClass.getName())};
        }
        geometry = static_cast<cHcGeometry*>(object);
        if (geometry->mRoot == nullptr)
            throw sHcLoadRefusal{cFxString<char>("the model has no root node")};
        for (const cHcSceneGraphNode* root : {geometry->mRoot, geometry->mCollisionRoot})
        {
            if (root == nullptr)
                continue;
            const cFxString<char> fault = findUnusableNode(*root, geometry->mNumTransforms);
            if (fault.length() > 0)
                throw sHcLoadRefusal{fault};
        }
    }
    catch (const sHcLoadRefusal& refused)
    {
        loading.destroyAll();
        geometry = nullptr;
        FxReportError("Model \"%s\" refused: %s", cFxFile::storedSpelling(path.asString()).getCStr(),
                      refused.mMessage.getCStr());
    }
    return geometry;
}

} // namespace

cHcGeometry* cHcGeometry::load(const cFxString<char>& name)
{
    const cFxPath path(name + ".Geo" + "Wii");
    cFxFile file;
    if (!file.open(path, cFxFile::kModeRead, 0, nullptr, kReadBufferSize, kWriteBufferSize))
    {
        FxReportError("Model \"%s\" cannot be opened (not on the disc)", path.asString().getCStr());
        cHcTemporary::deleteAll();
        return nullptr;
    }
    return load(file, path);
}

cHcGeometry* cHcGeometry::load(cFxFile& file, const cFxPath& path)
{
    setupDrawMetaData();
    cHcGeometry* geometry = readModel(file, path);
    file.close();
    if (geometry != nullptr)
        geometry->findMaxVisibleDistances();
    cHcTemporary::deleteAll();
    return geometry;
}

void cHcGeometry::findMaxVisibleDistances()
{
    for (uint32_t c = 0; c < mLODControllerCount; ++c)
    {
        cHcGeometryLODController& controller = mLODControllers[c];
        const float last = controller.getLastVisibleDistance();
        float maximum = 0.0f;
        for (uint32_t m = 0; m < mMaterialCount; ++m)
        {
            if (mMaterials[m] == nullptr)
                continue;
            maximum = std::max(maximum, materialMaxVisibleDistance(*mMaterials[m], last));
        }
        controller.mMaxVisibleDistance = maximum;
    }
    if (mRoot != nullptr)
        mRoot->findMaxVisibleDistance();
}

// ---------------------------------------------------------------------------
// The setters a model file goes through

void cHcGeometry::setLODControllerCount(int n)
{
    releaseParts(kOwnsLODControllers);
    mLODControllers = nullptr;
    mLODControllerCount = 0;
    if (!checkCount(n, "LODController"))
        return;
    mLODControllers = newArray<cHcGeometryLODController>(n, false, "LOD controllers",
                                                         [](cHcGeometryLODController* c, int)
                                                         { new (c) cHcGeometryLODController(); });
    if (mLODControllers == nullptr)
        return;
    mLODControllerCount = static_cast<uint32_t>(n);
    mOwnedParts |= kOwnsLODControllers;
}

void cHcGeometry::setMaterialCount(int n)
{
    releaseParts(kOwnsMaterials);
    mMaterials = nullptr;
    mMaterialCount = 0;
    if (!checkCount(n, "Material"))
        return;
    // Cleared: the destructor deletes every slot that is set, and a file may
    // give fewer materials than its count.
    mMaterials =
        newArray<cHcBaseMaterial*>(n, false, "materials", [](cHcBaseMaterial** m, int) { *m = nullptr; });
    if (mMaterials == nullptr)
        return;
    mMaterialCount = static_cast<uint32_t>(n);
    mOwnedParts |= kOwnsMaterials;
}

void cHcGeometry::setMaterial(int i, cHcBaseMaterial& material)
{
    mMaterials[i] = &material;
    material.setIndexGeometryOwned(static_cast<unsigned int>(i));
}

void cHcGeometry::setSourceLToPTransformCount(int n)
{
    // A second count replaces the transforms of the first.
    releaseParts(kOwnsTransforms);
    mSourceLToPTransforms = mLocalTransforms = mWorldTransforms = nullptr;
    mTransformDependencies = nullptr;
    mTransformNames = nullptr;
    mNumTransforms = 0;
    if (!checkCount(n, "SourceLToPTransform"))
        return;

    mSourceLToPTransforms = allocArray<cFxMatrix4x4>(n, true);
    mLocalTransforms = allocArray<cFxMatrix4x4>(n, true);
    mWorldTransforms = allocArray<cFxMatrix4x4>(n, true);
    mTransformDependencies = allocArray<int32_t>(n, false);
    mTransformNames = allocArray<cFxName<char>>(n, false);
    mNumTransforms = static_cast<uint32_t>(n);
    if (n > 0 &&
        (mSourceLToPTransforms == nullptr || mLocalTransforms == nullptr || mWorldTransforms == nullptr ||
         mTransformDependencies == nullptr || mTransformNames == nullptr))
    {
        freeArray(mSourceLToPTransforms, mNumTransforms, true);
        freeArray(mLocalTransforms, mNumTransforms, true);
        freeArray(mWorldTransforms, mNumTransforms, true);
        freeArray(mTransformDependencies, mNumTransforms, false);
        freeArray(mTransformNames, mNumTransforms, false);
        mNumTransforms = 0;
        return stopNoRoom(n, "transforms");
    }
    for (int i = 0; i < n; ++i)
    {
        // Transforms the file leaves out stay at rest rather than heap garbage.
        mSourceLToPTransforms[i].setIdentity();
        mLocalTransforms[i].setIdentity();
        mWorldTransforms[i].setIdentity();
        mTransformDependencies[i] = -1;
        new (&mTransformNames[i]) cFxName<char>();
    }
    mOwnedParts |= kOwnsTransforms;
}

void cHcGeometry::setSourceLToPTransform(int i, const cFxMatrix4x4& m)
{
    mSourceLToPTransforms[i] = m;
    mLocalTransforms[i] = m;
}

void cHcGeometry::setTransformDependencyCount(int count)
{
    FxAssert(count == static_cast<sInt32>(mNumTransforms));
}

void cHcGeometry::setTransformDependency(int i, int32_t parent)
{
    const bool valid = parent >= -1 && parent < static_cast<sInt32>(mNumTransforms);
    FxAssertMsg(valid, "Model: transform %d has parent %d, outside the %u transforms", i, parent,
                mNumTransforms);
    // A hook that lets execution go on gets a root transform.
    mTransformDependencies[i] = valid ? parent : -1;
}

void cHcGeometry::setTransformNameCount(int count)
{
    FxAssert(count == static_cast<sInt32>(mNumTransforms));
}

void cHcGeometry::setTransformName(int i, const cFxName<char>& name)
{
    mTransformNames[i] = name;
}

void cHcGeometry::setRoot(cHcSceneGraphNode* root)
{
    if (mRoot != root && (mOwnedParts & kOwnsRoots) != 0)
        delete mRoot;
    mRoot = root;
    mOwnedParts |= kOwnsRoots;
}

void cHcGeometry::setCollisionRoot(cHcSceneGraphNode* root)
{
    if (mCollisionRoot != root && (mOwnedParts & kOwnsRoots) != 0)
        delete mCollisionRoot;
    mCollisionRoot = root;
    mOwnedParts |= kOwnsRoots;
}

void cHcGeometry::setNamedObjectCount(int n)
{
    releaseParts(kOwnsNamedObjects);
    mNamedObjects = nullptr;
    mNamedObjectCount = 0;
    if (!checkCount(n, "NamedObject"))
        return;
    mNamedObjects = newArray<cHcNamedGeometryObject>(n, true, "named objects",
                                                     [](cHcNamedGeometryObject* object, int i)
                                                     {
                                                         new (object) cHcNamedGeometryObject();
                                                         object->mIndex = static_cast<uint16_t>(i);
                                                     });
    if (mNamedObjects == nullptr)
        return;
    mNamedObjectCount = static_cast<uint32_t>(n);
    mOwnedParts |= kOwnsNamedObjects;
}

void cHcGeometry::setOcclusionRegionMinCount(int n)
{
    releaseParts(kOwnsOcclusionRegions);
    mOcclusionRegionMin = mOcclusionRegionMax = nullptr;
    mOcclusionRegionCount = 0;
    if (!checkCount(n, "OcclusionRegionMin") || n == 0)
        return;
    auto corner = [](cFxVector4* v, int) { new (v) cFxVector4(); };
    mOcclusionRegionMin = newArray<cFxVector4>(n, true, "occlusion regions", corner);
    mOcclusionRegionCount = static_cast<uint32_t>(n);
    mOwnedParts |= kOwnsOcclusionRegions;
    mOcclusionRegionMax = newArray<cFxVector4>(n, true, "occlusion regions", corner);
    if (mOcclusionRegionMin == nullptr || mOcclusionRegionMax == nullptr)
    {
        releaseParts(kOwnsOcclusionRegions); // a hook let the stop go on
        mOcclusionRegionCount = 0;
    }
}

void cHcGeometry::setIgnoreCullCheck(bool ignore)
{
    if (mRoot != nullptr)
        mRoot->mIgnoreCullCheck = ignore;
}

void cHcGeometry::setVertexData(cHcGeometryVertexData* vertexData)
{
    delete vertexData;
}

cHcGeometryVertexData* cHcGeometry::getVertexData() const
{
    FxAssertMsg(false, "A model's VertexData cannot be read back");
    return nullptr;
}
