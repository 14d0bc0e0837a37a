// A loaded model: a scene graph of nodes under a root (and an optional
// collision root), the materials its material nodes refer to, the model's
// transforms (bones) with their names and parent links, level-of-detail
// controllers, named objects, occlusion regions and extents. It is read from
// one object-stream file and shared between the entities that show it;
// entities that move bones draw a per-entity copy that owns only its own
// local and world transforms.
//
// A model is built and destroyed by one thread at a time (the loading thread,
// then the main thread, which draws it); the list of all live models is
// shared by every thread and guarded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/locked_intrusive_list.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "render/geometry/named_geometry_object.h"
#include "render/textures/main_heap.h"
#include "scene/visitors/visitor_context.h"

class cFxFile;
class cFxMemoryHeap;
class cFxPath;
class cHcAACacheWii;
class cHcBaseMaterial;
class cHcDrawContext;
class cHcLightingRig;
class cHcMaterialModifier;
class cHcOccluder;
class cHcSceneGraphNode;
class cHcSGNodeLODSelector;
class cHcTransformSet;

// The distances up to which each level of detail of one part of a model is
// used. Level i serves distances up to mVisibleDistances[i]; nothing the
// controller governs is drawn beyond mMaxVisibleDistance.
class cHcGeometryLODController
{
public:
    cHcGeometryLODController() = default;
    cHcGeometryLODController(const cHcGeometryLODController&) = delete;
    cHcGeometryLODController& operator=(const cHcGeometryLODController&) = delete;
    // Returns the distance array to the main heap.
    ~cHcGeometryLODController();

    // The first level whose distance is at least d; -1 beyond the maximum or
    // past the last level.
    int getLODForDistance(float d) const;
    // Level i's distance becomes d, raising the maximum to it when greater.
    // The flag plays no part. i must lie below the level count.
    float setVisibleDistance(unsigned int i, float d, bool);
    // A fresh array of n levels (contents undefined until set) from the main
    // heap, replacing any earlier one. A negative count stops the program.
    void setLODCount(int n);
    // The distance of the last level; 0 for a controller without levels.
    float getLastVisibleDistance() const;

    uint32_t mLODCount = 0;
    float* mVisibleDistances = nullptr;
    float mMaxVisibleDistance = 0.0f;
};

// The model's vertex data as the file may give it: nothing is kept of it.
class cHcGeometryVertexData
{
public:
    virtual ~cHcGeometryVertexData() = default;
};

// The settings of one model draw (see cHcGeometry::draw).
struct cHcGeometryInstanceData
{
    cHcTransformSet* mTransforms = nullptr;
    cHcOccluder* mOccluder = nullptr;
    cHcLightingRig* mLightingRig = nullptr;
    cHcMaterialModifier* mMaterialModifier = nullptr;
    // One bit per named object of the model, set when the object shows.
    const uint32_t* mNamedObjectVisibility = nullptr;
    // Defer the model to the view port's depth-sorted list at its first
    // bounding sphere.
    bool mDepthSort = false;
    // The level of detail used everywhere; -1 chooses by distance.
    int32_t mForcedLOD = -1;
    // Measure level-of-detail and culling distances as the length of
    // mViewpoint instead of from the camera.
    bool mViewpointOverride = false;
    cFxVector4 mViewpoint{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t mLODIndexOffset = 0;
    float mLODDistanceScale = 1.0f;
    // The model's root transforms already are world transforms; the model
    // matrix serves only nodes without a transform of their own.
    bool mTransformsAreWorld = false;
    cHcAACacheWii* mAACache = nullptr;
};

class cHcVisitorGraphNode;
class cHcVisitorResultSet;

class cHcGeometry : public cHcBase
{
public:
    // Which members the destructor releases.
    enum eOwnedParts : uint32_t
    {
        kOwnsTransformNames = 0x001,
        kOwnsNamedObjects = 0x002,
        kOwnsMaterials = 0x004,
        kOwnsLODControllers = 0x008,
        kOwnsOcclusionRegions = 0x020,
        kOwnsRoots = 0x040,
        kOwnsSourceTransforms = 0x080,
        kOwnsTransformDependencies = 0x100,
        kOwnsLocalTransforms = 0x200,
        kOwnsWorldTransforms = 0x400,
        kOwnsTransforms = 0x781,
        kOwnsInstanceTransforms = 0x600,
    };
    static constexpr int kArrayAlignment = 16;
    static constexpr int kReadBufferSize = 10240;

    // Every live model, in the order they were constructed (below).
    class cRegistry;

    // An empty model on the current main heap's books, added to the registry.
    cHcGeometry();
    cHcGeometry(const cHcGeometry&) = delete;
    cHcGeometry& operator=(const cHcGeometry&) = delete;

    // Draws with the given settings: fills a draw context, makes it current
    // and draws the root node.
    virtual void draw(cHcGeometryInstanceData& instance);
    // Computes the world transforms from the model matrix and draws through
    // the first.
    virtual void draw(const cFxMatrix4x4& model, cHcOccluder* occluder, cHcLightingRig* rig,
                      cHcMaterialModifier* modifier, bool depthSort, int forcedLOD, bool transformsAreWorld,
                      cHcAACacheWii* aaCache);
    // Draws with transforms the caller computed; the model's own arrays are
    // left alone.
    virtual void draw(cHcTransformSet& transforms, cHcOccluder* occluder, cHcLightingRig* rig,
                      cHcMaterialModifier* modifier, bool depthSort, int forcedLOD, bool transformsAreWorld,
                      cHcAACacheWii* aaCache);
    // Runs a visitor tree (a collision query, a bounds query, a finder) over
    // the model's drawing root, or its collision root when asked and present,
    // into a result set: the world transforms are computed from the
    // root-to-world matrix first (transforms-are-world as the current draw
    // context says, else false), as a draw would.
    void visit(cHcVisitorGraphNode* visitor, cHcVisitorResultSet& results, const cFxMatrix4x4& rootToWorld,
               bool useCollisionRoot, eLodVisitBias bias);
    // The same over `count` transforms the caller placed in the world; the
    // model's own arrays are left alone.
    void visit(cHcVisitorGraphNode* visitor, cHcVisitorResultSet& results, const cFxMatrix4x4& rootToWorld,
               unsigned int count, const cFxMatrix4x4* transforms, bool useCollisionRoot, eLodVisitBias bias);
    // The first level-of-detail selector node, in visit order, of controller
    // i; null when no selector belongs to it or i is not a controller.
    cHcSGNodeLODSelector* findLODSelector(unsigned int i) const;
    // The first transform whose name equals `name` over at most n characters,
    // ignoring case (a shorter given name matches the names it begins when n
    // does not exceed its length); -1 when none does.
    int findTransformByName(cFxName<char> name, int n) const;
    // The model's extents in root space, as its file gives them.
    void getBoundingBox(cFxVector4& min, cFxVector4& max) const
    {
        min = mRootMinExtents;
        max = mRootMaxExtents;
    }
    // Releases the owned parts (through the main heap current now) and leaves
    // the registry.
    virtual ~cHcGeometry();

    // The model "<name>.GeoWii", read into the current main heap; null when
    // the file is missing or refused. Load-time temporaries are gone when it
    // returns.
    static cHcGeometry* load(const cFxString<char>& name);
    // The same from a file open for reading, which it closes; `path` names
    // the file in messages.
    static cHcGeometry* load(cFxFile& file, const cFxPath& path);
    // Destroys every registered model, each with the main heap redirected to
    // the heap it was made in. Their storage is not returned.
    static void removeAll();
    static void staticInit();
    // Releases the instance render buffer.
    static void staticTidyUp();

    // Makes this model, empty so far, a per-entity copy of `shared`: every
    // field but the registry link and the creation heap is copied, then the
    // copy takes its own local and world transforms (newTransformInstance).
    // The copy must be destroyed before `shared`.
    void copyAsInstanceOf(const cHcGeometry& shared);
    // Replaces the local and world transform arrays by copies from the main
    // heap; afterwards the model releases only those two.
    void newTransformInstance();

    // Each controller's greatest distance at which anything it governs is
    // drawn, then the root's own preparation.
    void findMaxVisibleDistances();
    // Element i; no bound check.
    cHcNamedGeometryObject* getNamedObject(int i) { return &mNamedObjects[i]; }
    cHcGeometryLODController* getLODController(int i) const { return &mLODControllers[i]; }
    cHcBaseMaterial* getMaterial(int i) const { return mMaterials[i]; }

    // The world transforms from the model matrix: a root transform's world
    // matrix is its local one (transformsAreWorld) or local × model; any
    // other's is local × its parent's world matrix.
    void computeWorldTransforms(const cFxMatrix4x4& model, bool transformsAreWorld);
    // The greatest controller maximum, 0 without controllers.
    float getMaxVisibleDistance() const;
    void createDrawContext(cHcDrawContext* context, const cHcTransformSet& transforms, cHcOccluder* occluder,
                           cHcLightingRig* rig, cHcMaterialModifier* modifier, bool transformsAreWorld,
                           cHcAACacheWii* aaCache);
    // The context's culling volumes in world and model space, both with the
    // far plane at the context's maximum visible distance.
    void setupCullingVolumes(cHcDrawContext& context);
    // Draws the model at n model matrices in one walk of its graph. At most
    // as many instances as the instance render buffer holds are drawn.
    void drawMultipleInstances(unsigned int n, const cFxMatrix4x4* matrices, cHcOccluder* occluder,
                               cHcLightingRig* rig, cHcMaterialModifier* modifier);
    // Replaces the instance render buffer by one of n draw contexts from
    // heap; 0 releases it.
    static void setUpInstanceRenderBuffer(unsigned int n, cFxMemoryHeap* heap);

    // The setters through which a model file fills the model. A count must
    // not be negative; the transform dependency and name counts must equal
    // the number of transforms. Either fault stops the program (a load
    // refuses the file instead).
    void setLODControllerCount(int n);
    void setMaterialCount(int n);
    void setMaterial(int i, cHcBaseMaterial& material);
    void setSourceLToPTransformCount(int n);
    void setSourceLToPTransform(int i, const cFxMatrix4x4& m);
    void setTransformDependencyCount(int count);
    // Transform i's parent: -1 for a root, else an index below the number of
    // transforms (any other stops the program; a load refuses the file).
    void setTransformDependency(int i, int32_t parent);
    void setTransformNameCount(int count);
    void setTransformName(int i, const cFxName<char>& name);
    void setRoot(cHcSceneGraphNode* root);
    void setCollisionRoot(cHcSceneGraphNode* root);
    void setNamedObjectCount(int n);
    void setOcclusionRegionMinCount(int n);
    void setIgnoreCullCheck(bool ignore);
    // The model keeps nothing of its vertex data: what the file gives is
    // deleted at once.
    void setVertexData(cHcGeometryVertexData* vertexData);
    // Reading the vertex data back is not supported: it stops the program.
    cHcGeometryVertexData* getVertexData() const;

    uint32_t mLODControllerCount = 0;
    uint32_t mNumTransforms = 0;
    uint32_t mOcclusionRegionCount = 0;
    cFxVector4* mOcclusionRegionMin = nullptr;
    cFxVector4* mOcclusionRegionMax = nullptr;
    sFxIntrusiveDListLink mRegistryLink;
    uint32_t mOwnedParts = 0;
    cHcSceneGraphNode* mRoot = nullptr;
    cHcSceneGraphNode* mCollisionRoot = nullptr;
    cHcGeometryLODController* mLODControllers = nullptr;
    cFxMatrix4x4* mSourceLToPTransforms = nullptr;
    cFxMatrix4x4* mLocalTransforms = nullptr;
    cFxMatrix4x4* mWorldTransforms = nullptr;
    int32_t* mTransformDependencies = nullptr;
    cFxName<char>* mTransformNames = nullptr;
    uint32_t mMaterialCount = 0;
    cHcBaseMaterial** mMaterials = nullptr;
    uint32_t mNamedObjectCount = 0;
    cHcNamedGeometryObject* mNamedObjects = nullptr;
    cFxVector4 mRootMinExtents;
    cFxVector4 mRootMaxExtents;
    bool mRequiresScaledTransforms = false;
    cFxMemoryHeap* mCreationHeap = nullptr;

    // Set at start-up when models may be loaded or freed off the main thread.
    static bool mIsThreadSafe;
    // The instance render buffer: draw contexts shared by every model's
    // multi-instance draws.
    static cHcDrawContext* mInstanceRenderingDCBuffer;
    static uint32_t mNumOfInstances;
    static cFxMemoryHeap* mInstanceDrawContextHeap;

private:
    // Releases those of the given parts this model owns (through the main
    // heap current now) and forgets owning them.
    void releaseParts(uint32_t parts);
};

// Models are added and removed from any thread; a model is not destroyed
// while another thread walks the list.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class cHcGeometry::cRegistry
    : public tFxLockedIntrusiveDList<cHcGeometry, offsetof(cHcGeometry, mRegistryLink)>
{
public:
    static cRegistry& getIt();
};
#pragma GCC diagnostic pop
