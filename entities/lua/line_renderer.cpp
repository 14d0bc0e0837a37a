/*
 * Keeps a world-space line buffer that scripts fill and every render draws. Construction exposes
 * the class binding when one is set, runs the class script, registers the entity with its table,
 * then init makes a pre-lit material and a dynamic primitive set of two vertices per line in the
 * main heap. The add functions write positions and colour bytes straight into the set's vertices
 * until capacity is reached, and circles and spheres are built from that single addLine. Render
 * switches camera, unlocks the buffer, sets its vertex count, draws all lines in one call and
 * restores the default camera; tidyup ends all drawing.
 */
#include "entities/lua/line_renderer.h"

#include <cmath>
#include <new>

#include "entities/camera/camera.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/memory_config.h"
#include "foundation/text/name.h"
#include "game/script/script.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/geometry/vertex_type.h"
#include "render/materials/explicit_state_material.h"
#include "render/shaders/shader.h"

namespace Entity
{

namespace
{

constexpr char kCameras[] = "g_cameras";
constexpr char kCursorCamera[] = "cursorCamera";
constexpr float kPi = 3.14159265358979323846f;
// One circle angle unit: a fifth of a degree.
constexpr float kAngleUnit = kPi / 180.0f / 5.0f;
// Circle steps are whole degrees: 30 per line, 12 lines per turn.
constexpr float kDegree = kPi / 180.0f;
constexpr cHcColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr cHcColour kRed(1.0f, 0.0f, 0.0f, 1.0f);
constexpr cHcColour kGreen(0.0f, 1.0f, 0.0f, 1.0f);

// Bytes 12 to 15 of a pre-lit vertex: alpha, blue, green, red, each written
// on its own so that no host word order decides their places.
void writeColour(uint8_t* vertex, const cHcColour& colour)
{
    // Each channel is scaled by 255 and truncated: 1.0 gives 255 and 0.5 gives 127.
    vertex[12] = static_cast<uint8_t>(static_cast<int>(colour.mA * 255.0f));
    vertex[13] = static_cast<uint8_t>(static_cast<int>(colour.mB * 255.0f));
    vertex[14] = static_cast<uint8_t>(static_cast<int>(colour.mG * 255.0f));
    vertex[15] = static_cast<uint8_t>(static_cast<int>(colour.mR * 255.0f));
}

cFxVector3 toVector3(const cFxVector4& v)
{
    return cFxVector3(v.x, v.y, v.z);
}

} // namespace

// Null until the script API sets it, so the constructor skips exposing the binding.
int (*cLuaLineRenderer::mOpenBinding)(lua_State*) = nullptr;

iEntity* cLuaLineRenderer::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                         sFactoryData* data)
{
    return create<cLuaLineRenderer>(nullptr, owner, cFxString<char16_t>(path), script,
                                    data != nullptr ? data->mLevel : nullptr);
}

cLuaLineRenderer::cLuaLineRenderer(const iEntityOwner& owner, cFxString<char16_t> fullName,
                                   Script::cScript& script, iLevelContext* level)
    : cLuaEntity(owner, Type, fullName, script), mLevel(level)
{
    // The binding is exposed before the class script runs, registration follows the script, and
    // the buffer is built last.
    if (mOpenBinding != nullptr)
        script.exposeCppFuncs(mOpenBinding);
    script.doFile(kClassScript);
    // Passes this entity under the format "p" together with its class name string.
    script.callMethod(getFullName(), "registerWithCPP", "p", "Entity::cLuaLineRenderer", this);
    // For 500 lines the set is asked for 1000 vertices.
    init(kCapacity);
}

cLuaLineRenderer::~cLuaLineRenderer()
{
    // tidyup nulls everything it frees, so an earlier tidyup leaves nothing here to free twice.
    tidyup();
}

void cLuaLineRenderer::init(int capacity)
{
    mVertexType = &cHcVertexWiiPrelitSingleUV::getVertexType();
    mMaterial = new cHcExplicitStateMaterial;
    if (mMaterial != nullptr)
    {
        mMaterial->setDiffuse(cHcColour(1.0f, 1.0f, 1.0f, 1.0f));
        mMaterial->setAmbient(cHcColour(1.0f, 1.0f, 1.0f, 1.0f));
        mMaterial->setSpecularPower(0.0f);
        mMaterial->setVertexType(mVertexType);
        mMaterial->setShader(cHcShader::find(cFxName<char>("PrelitSingle")));
    }
    // The set's block comes from the main heap, as its vertex buffers do.
    void* block = gHcMainMemory->alloc(static_cast<int>(sizeof(cHcPrimitiveSetDynamic)));
    // Without a block, no set is made: render then draws nothing.
    if (block != nullptr)
    {
        // Built in raw heap memory; tidyup destroys it explicitly and gives the block back with
        // the same size.
        mPrimitiveSet = new (block) cHcPrimitiveSetDynamic(static_cast<unsigned int>(capacity) * 2u, 0, *mVertexType);
        // Each consecutive pair of vertices is drawn as one line.
        mPrimitiveSet->mPrimitiveType = GX_LINES;
        // A buffer the heap could not give holds no line.
        mCapacity = static_cast<int>(mPrimitiveSet->mCapacity / 2u);
    }
}

void cLuaLineRenderer::tidyup()
{
    // Capacity is zeroed first, so every later addLine returns -1.
    mCapacity = 0;
    mLineCount = 0;
    delete mMaterial;
    mMaterial = nullptr;
    if (mPrimitiveSet != nullptr)
    {
        // An explicit destructor call, because the object was built with placement new.
        mPrimitiveSet->~cHcPrimitiveSetDynamic();
        gHcMainMemory->free(mPrimitiveSet, static_cast<int>(sizeof(cHcPrimitiveSetDynamic)));
        mPrimitiveSet = nullptr;
    }
    mVertexType = nullptr;
}

int cLuaLineRenderer::addLine(const cFxVector3& p0, const cHcColour& c0, const cFxVector3& p1,
                              const cHcColour& c1)
{
    if (mLineCount >= mCapacity)
        return -1;
    const int line = mLineCount;
    uint8_t* first = mPrimitiveSet->accessVertexDirect(static_cast<unsigned int>(2 * line));
    uint8_t* second = mPrimitiveSet->accessVertexDirect(static_cast<unsigned int>(2 * line + 1));
    hcWriteDynamicPosition(first, p0.x, p0.y, p0.z);
    writeColour(first, c0);
    hcWriteDynamicPosition(second, p1.x, p1.y, p1.z);
    writeColour(second, c1);
    ++mLineCount;
    return line;
}

void cLuaLineRenderer::addLine(float x0, float y0, float z0, float x1, float y1, float z1)
{
    addLine(cFxVector3(x0, y0, z0), kGreen, cFxVector3(x1, y1, z1), kRed);
}

void cLuaLineRenderer::addMarker(float x, float y, float z, float size)
{
    const cFxVector3 centre(x, y, z);
    // A size of 2 puts each axis line's ends 1 either side of the centre.
    const float half = size / 2.0f;
    for (const cFxVector3& axis : {Vector3_Up, Vector3_Right, Vector3_Forward})
        addLine(centre - axis * half, kWhite, centre + axis * half, kWhite);
}

void cLuaLineRenderer::addCircle(float x, float y, float z, float radius, float rx, float ry, float rz)
{
    cFxMatrix4x4 m;
    // The order is the base turn, the translation, then the x, y and z rotations; changing the
    // order moves or tilts the circle.
    m.setIdentity();
    m.rotateY(2.0f * kPi / 5.0f);
    m.setTranslation(cFxVector4(x, y, z, 1.0f));
    m.rotateX(rx * kAngleUnit);
    m.rotateY(ry * kAngleUnit);
    m.rotateZ(rz * kAngleUnit);
    for (int step = 0; step < kCircleLines; ++step)
    {
        // Points lie in the local xy plane at z 0; step 11 runs from 330 to 360 degrees and closes
        // the loop at the first point.
        const float t0 = static_cast<float>(step * 30) * kDegree;
        const float t1 = static_cast<float>(step * 30 + 30) * kDegree;
        const cFxVector4 p0 = m * cFxVector4(radius * std::cos(t0), radius * std::sin(t0), 0.0f, 1.0f);
        const cFxVector4 p1 = m * cFxVector4(radius * std::cos(t1), radius * std::sin(t1), 0.0f, 1.0f);
        addLine(toVector3(p0), kRed, toVector3(p1), kRed);
    }
}

void cLuaLineRenderer::addSphere(float x, float y, float z, float radius)
{
    // ry 180, 360, 540, 720 and 900 are 36, 72, 108, 144 and 180 degrees; with the horizontal
    // circle that is 72 lines, and lines past capacity are dropped one by one.
    for (float ry : {360.0f, 180.0f, 540.0f, 720.0f, 900.0f})
        addCircle(x, y, z, radius, 0.0f, ry, 0.0f);
    addCircle(x, y, z, radius, 450.0f, 0.0f, 0.0f);
}

void cLuaLineRenderer::applyCamera(const cFxString<char>& list) const
{
    const iEntityOwner* owner = mLevel != nullptr ? mLevel->findEntityOwner(list) : nullptr;
    const iEntity* entity = owner != nullptr ? owner->contains(kCursorCamera) : nullptr;
    // The type check guards the cast: an entity named "cursorCamera" that is not a camera is
    // ignored.
    if (entity != nullptr && entity->getType() == cCamera::Type)
        static_cast<const cCamera*>(entity)->getCompCamera().apply();
}

void cLuaLineRenderer::render()
{
    cFxString<char> list(kCameras);
    // The list stays "g_cameras" when the field cannot be read.
    tryReadString("cameraToUseEntityOwner", list);
    applyCamera(list);
    if (mPrimitiveSet != nullptr)
    {
        // Unlocked and resized on every render, so lines added since the last frame are drawn; 37
        // lines give 74 vertices.
        mPrimitiveSet->unlockVertexBuffer();
        mPrimitiveSet->setNumVertices(static_cast<unsigned int>(mLineCount) * 2u);
        if (mLineCount > 0)
        {
            cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
            cHcDrawContext context;
            // An identity transform, since the line vertices are already in world space.
            context.mTransformSet.setIdentity();
            draw.setSingleStageDefaultShader();
            draw.setDrawContext(context, false);
            draw.setTransform(-1);
            draw.setMaterial(mMaterial, 0, nullptr);
            draw.drawPrimitiveSet(*mPrimitiveSet);
            draw.clearDrawContext(context, false);
        }
    }
    // Restores the default list's camera once the lines are drawn.
    applyCamera(kCameras);
}

} // namespace Entity
