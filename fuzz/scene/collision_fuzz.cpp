// libFuzzer target: arbitrary bytes loaded as a model file, then queried as
// the game queries models: a nearest-hit ray and a first-hit ray with back
// faces culled, an upright cylinder in each contact mode, both bounding
// volume visitors over a recording ray, and the named-object finder. A
// damaged model must be refused; a loaded one, however strange its graph,
// transforms or extents, must be visited without a crash, a stop, a read
// past a set or a leak.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/temporary.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/collision/collision_cylinder.h"
#include "scene/collision/collision_ray.h"
#include "scene/draw_start_up.h"
#include "scene/geometry/geometry.h"
#include "scene/visitors/bounding_volume_visitors.h"
#include "scene/visitors/finders.h"
#include "tests/support/scratch_folder.h"

namespace
{

cFxMemoryHeapPassThru gTemporaryHeap;
cFxMemoryHeapPassThru gMem2Heap;
std::string gModelPath;

cFxVector4 centreOf(const cHcGeometry& model)
{
    cFxVector4 min;
    cFxVector4 max;
    model.getBoundingBox(min, max);
    return cFxVector4((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f, 1.0f);
}

void query(cHcGeometry& model)
{
    const cFxVector4 centre = centreOf(model);
    cFxMatrix4x4 placement = gIdentity;
    placement.m[0] = 2.0f;
    placement.m[13] = 1.0f;

    for (bool nearest : {true, false})
    {
        cHcCollisionRay ray;
        ray.mOrigin = cFxVector4(centre.x, centre.y + 50.0f, centre.z, 1.0f);
        ray.mDirection = cFxVector4(0.0f, -1.0f, 0.0f, 0.0f);
        ray.mLength = ray.mRequestedLength = 100.0f;
        ray.mNearestHit = nearest;
        ray.mCullBackFaces = !nearest;
        ray.mCollidableOnly = nearest;
        tHcVisitorResultSet<1> results(nearest ? 1u : 0u);
        model.visit(&ray, results, nearest ? gIdentity : placement, false, eLodVisitBias_All);
    }

    for (uint32_t mode = 0; mode < 4; ++mode)
    {
        cHcCollisionCylinder cylinder;
        cylinder.mMode = mode;
        cylinder.mVerticesInCylinderSpace = (mode & 1) != 0;
        cylinder.mStart = cFxVector4(centre.x, centre.y - 1.0f, centre.z, 1.0f);
        cylinder.mEnd = cFxVector4(centre.x, centre.y + 1.0f, centre.z, 1.0f);
        cylinder.mRadius = 0.5f;
        cylinder.mReferenceDirection = cFxVector4(0.0f, -1.0f, 0.0f, 0.0f);
        cylinder.mCentreXZ[0] = centre.x;
        cylinder.mCentreXZ[1] = centre.z;
        cylinder.mBottom = centre.y - 1.0f;
        cylinder.mTop = centre.y + 1.0f;
        cylinder.mGeometryToCylinder = gIdentity;
        tHcVisitorResultSet<1> results(0);
        model.visit(&cylinder, results, gIdentity, mode == 3, eLodVisitBias(mode % 3));
    }

    // Each bounding volume visitor over a ray that records what is left.
    cHcVisitorBoundingBox box;
    box.mQueryMin = cFxVector4(centre.x - 1.0f, centre.y - 1.0f, centre.z - 1.0f, 1.0f);
    box.mQueryMax = cFxVector4(centre.x + 1.0f, centre.y + 1.0f, centre.z + 1.0f, 1.0f);
    cHcVisitorBoundingSphere sphere;
    sphere.mQueryCentre = centre;
    sphere.mQueryRadius = 2.0f;
    for (cHcVisitorGraphNode* bounds : {static_cast<cHcVisitorGraphNode*>(&box), static_cast<cHcVisitorGraphNode*>(&sphere)})
    {
        auto* ray = new cHcCollisionRay;
        if (ray == nullptr)
            continue;
        ray->mOrigin = cFxVector4(centre.x, centre.y + 2.0f, centre.z, 1.0f);
        ray->mDirection = cFxVector4(0.0f, -1.0f, 0.0f, 0.0f);
        ray->mLength = 4.0f;
        ray->mNearestHit = true;
        ray->mCullingSphere = &sphere;
        bounds->setChildCount(1);
        bounds->setChild(0, ray);
        tHcVisitorResultSet<2> results(1);
        model.visit(bounds, results, placement, false, eLodVisitBias_All);
        bounds->setChildCount(0);
    }

    // More names than the set has slots for: it must stop at its slots.
    const cFxName<char> names[] = {cFxName<char>("Door"), cFxName<char>("Lid"), cFxName<char>("Door"),
                                   cFxName<char>("")};
    cHcNamedObjectFinder finder(4, names);
    tHcVisitorResultSet<2> found(0);
    model.visit(&finder, found, gIdentity, false, eLodVisitBias_All);
    for (uint32_t i = 0; i < model.mLODControllerCount && i < 8; ++i)
        model.findLODSelector(i);
    model.findTransformByName(cFxName<char>("Root"), 1024);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Removed, with what the runs wrote in it, at the program's exit.
    static const enginetest::cScratchFolder scratch("collision_fuzz");
    const std::string root = scratch.path();
    gModelPath = root + "/fuzz.GeoWii";
    DVDSetDiscRoot(root.c_str());
    NANDSetRootDirectory(root.c_str());
    hcBaseInit(0, nullptr, false, false);
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gMem2Heap.init("FuzzMem2", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    gHcMem2Memory = &gMem2Heap;
    registerSceneGraphNodeTypes();
    // The node types and dispatch live for the whole run; freed at its end
    // so that the leak check at exit sees nothing of them.
    std::atexit(
        []
        {
            cHcSceneGraphNode::shutdownRegistry();
            cHcVisitorGraphNode::shutdownDispatch();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(gModelPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    cHcGeometry* model = cHcGeometry::load(cFxString<char>("@app:fuzz"));
    if (model != nullptr)
        query(*model);
    delete model;
    if (gTemporaryHeap.getUsedBytes() != 0 || gMem2Heap.getUsedBytes() != 0)
        std::abort();
    return 0;
}
