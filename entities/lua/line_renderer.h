// "lineRenderer": coloured 3D lines, axis markers, circles and wire spheres
// in world space that scripts add through the bound class
// Entity.cLuaLineRenderer. The buffer is one dynamic primitive set of 500
// lines (two pre-lit vertices each) made at construction; lines stay from
// frame to frame until the script resets the buffer, and every render draws
// them all in one call through the level's camera "cursorCamera".
//
// The constructor runs the class script
// "@app:Scripts/Entity/Classes/game/class_linerenderer.lua" in the entity's
// script host and hands the entity to its table's registerWithCPP.
#pragma once

extern "C"
{
struct lua_State;
}

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector3.h"
#include "render/draw/colour.h"

class cHcExplicitStateMaterial;
class cHcPrimitiveSetDynamic;
class cHcVertexType;

namespace Entity
{

class iLevelContext;
struct sFactoryData;

class cLuaLineRenderer : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static constexpr int kCapacity = 500;
    static constexpr int kCircleLines = 12;
    static constexpr int kSphereLines = 6 * kCircleLines;
    static constexpr const char* kClassScript = "@app:Scripts/Entity/Classes/game/class_linerenderer.lua";

    static constexpr cFxVector3 Vector3_Up{0.0f, 1.0f, 0.0f};
    static constexpr cFxVector3 Vector3_Right{1.0f, 0.0f, 0.0f};
    static constexpr cFxVector3 Vector3_Forward{0.0f, 0.0f, 1.0f};

    // Filled by the script API, which lies above the entities: opens the
    // class's binding table in a Lua state. Without it the constructor opens
    // nothing (the class script then finds no Entity.cLuaLineRenderer).
    static int (*mOpenBinding)(lua_State*);

    // With the table path as full name and the level of the factory data
    // (none without factory data).
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cLuaLineRenderer(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                     iLevelContext* level);

    // Nothing else: the Lua entity's per-frame reads do not run for lines.
    bool update(float, float) override { return true; }
    // The camera of "cameraToUseEntityOwner" (list "g_cameras" by default),
    // the lines, then "g_cameras"'s camera: both named "cursorCamera".
    void render() override;

    // Material and primitive set for `capacity` lines; the count stays.
    void init(int capacity);
    // Final: frees the buffer, and adds and renders do nothing afterwards.
    void tidyup();
    void reset() { mLineCount = 0; }

    // The index of the new line; -1, with nothing written, when full.
    int addLine(const cFxVector3& p0, const cHcColour& c0, const cFxVector3& p1, const cHcColour& c1);
    // Green at the first point, red at the second.
    void addLine(float x0, float y0, float z0, float x1, float y1, float z1);
    // Three white lines of length `size` through the point: up, right,
    // forward.
    void addMarker(float x, float y, float z, float size);
    // A red circle of 12 lines. The angles count in fifths of a degree (450 a
    // quarter turn); the circle lies in the plane turned 72 degrees about y
    // before them.
    void addCircle(float x, float y, float z, float radius, float rx, float ry, float rz);
    // Five vertical great circles 36 degrees apart and a horizontal one.
    void addSphere(float x, float y, float z, float radius);

    int getCapacity() const { return mCapacity; }
    int getLineCount() const { return mLineCount; }
    const cHcPrimitiveSetDynamic* getPrimitiveSet() const { return mPrimitiveSet; }
    const cHcExplicitStateMaterial* getMaterial() const { return mMaterial; }

protected:
    // Frees what tidyup would, when tidyup has not already.
    ~cLuaLineRenderer() override;

private:
    // Applies the camera "cursorCamera" of the level's list of that name;
    // nothing when there is no such camera (or no level).
    void applyCamera(const cFxString<char>& list) const;

    int mCapacity = 0;
    int mLineCount = 0;
    cHcExplicitStateMaterial* mMaterial = nullptr;
    cHcPrimitiveSetDynamic* mPrimitiveSet = nullptr;
    iLevelContext* mLevel;
    cHcVertexType* mVertexType = nullptr;
};

} // namespace Entity
