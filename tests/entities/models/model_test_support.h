// Shared models without files: the registries' loaders are swapped for ones
// that make empty geometries in code (a box of ±1, or ±h for a name
// "box<h>"; two bones for a name with "bones") and stand-in texture groups, counting loads and unloads by name.
#pragma once

#include <map>
#include <string>

#include "entities/entity.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/geometry/geometry.h"
#include "services/refcount/ref_count.h"
#include "tests/entities/entity_test_support.h"

namespace modelentitytest
{

struct sCounts
{
    std::map<std::string, int> mGeomLoads;
    std::map<std::string, int> mGeomUnloads;
    std::map<std::string, int> mGroupLoads;
    std::map<std::string, int> mGroupUnloads;
    // Names whose loads fail.
    std::map<std::string, bool> mMissing;
};

inline sCounts& counts()
{
    static sCounts c;
    return c;
}

inline cHcGeometry* loadGeom(const cFxString<char>& name, cFxMemoryHeap&)
{
    const std::string text = name.getCStr();
    ++counts().mGeomLoads[text];
    if (counts().mMissing[text])
        return nullptr;
    float half = 1.0f;
    const std::size_t box = text.find("box");
    if (box != std::string::npos)
        half = std::stof(text.substr(box + 3));
    auto* geometry = new cHcGeometry();
    geometry->mRootMinExtents = cFxVector4(-half, -half, -half, 1.0f);
    geometry->mRootMaxExtents = cFxVector4(half, half, half, 1.0f);
    // "bones": the transforms Root and Arm, the arm two units up.
    if (text.find("bones") != std::string::npos)
    {
        geometry->setSourceLToPTransformCount(2);
        geometry->setTransformName(0, cFxName<char>("Root"));
        geometry->setTransformName(1, cFxName<char>("Arm"));
        geometry->mLocalTransforms[1].setTranslation(cFxVector4(0.0f, 2.0f, 0.0f, 1.0f));
        // The arm hangs from the root; both rest at the identity for posing.
        geometry->mTransformDependencies[0] = -1;
        geometry->mTransformDependencies[1] = 0;
        geometry->mSourceLToPTransforms[0] = gIdentity;
        geometry->mSourceLToPTransforms[1] = gIdentity;
    }
    return geometry;
}

inline void unloadGeom(cHcGeometry* geometry, cFxMemoryHeap&)
{
    // The entry's name is gone by now: count through the registry walk below.
    delete geometry;
}

// A texture group stands for itself by address only: nothing reads it.
struct sFakeGroup
{
    std::string mName;
};

inline cHcTextureGroup* loadGroup(const cFxString<char>& name, cFxMemoryHeap&)
{
    ++counts().mGroupLoads[name.getCStr()];
    return reinterpret_cast<cHcTextureGroup*>(new sFakeGroup{name.getCStr()});
}

inline void unloadGroup(cHcTextureGroup* group, cFxMemoryHeap&)
{
    auto* fake = reinterpret_cast<sFakeGroup*>(group);
    ++counts().mGroupUnloads[fake->mName];
    delete fake;
}

// The registries swapped in for a test; the entity list "g_level" of
// cEntityTest.
class cModelEntityTest : public entitytest::cEntityTest
{
protected:
    cModelEntityTest()
    {
        counts() = sCounts();
        mSavedGeoms = RefCount::gRefCount.mGeoms;
        mSavedGroups = RefCount::gRefCount.mTexGroups;
        RefCount::gRefCount.mGeoms = &mGeoms;
        RefCount::gRefCount.mTexGroups = &mGroups;
        EXPECT_TRUE(mHeap.init("ModelEntities", 1 << 24));
    }
    ~cModelEntityTest() override
    {
        Entity::cIterator it(mLevel);
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
        RefCount::gRefCount.mGeoms = mSavedGeoms;
        RefCount::gRefCount.mTexGroups = mSavedGroups;
        mHeap.shutdown();
    }

    // The references of the entry named `name` (lower case), 0 when none.
    int geomRefs(const std::string& name) const
    {
        for (int i = 0; i < RefCount::tGeomArray::getCapacity(); ++i)
        {
            const auto element = mGeoms.getElement(i);
            if (element.mCount > 0 && name == element.mName.getCStr())
                return element.mCount;
        }
        return 0;
    }
    int groupRefs(const std::string& name) const
    {
        for (int i = 0; i < RefCount::tTexGroupArray::getCapacity(); ++i)
        {
            const auto element = mGroups.getElement(i);
            if (element.mCount > 0 && name == element.mName.getCStr())
                return element.mCount;
        }
        return 0;
    }
    int usedGeomEntries() const
    {
        int used = 0;
        for (int i = 0; i < RefCount::tGeomArray::getCapacity(); ++i)
            used += mGeoms.getElement(i).mCount > 0 ? 1 : 0;
        return used;
    }

    RefCount::tGeomArray mGeoms{loadGeom, unloadGeom};
    RefCount::tTexGroupArray mGroups{loadGroup, unloadGroup};
    RefCount::tGeomArray* mSavedGeoms = nullptr;
    RefCount::tTexGroupArray* mSavedGroups = nullptr;
    cFxMemoryHeapPassThru mHeap;
};

} // namespace modelentitytest
