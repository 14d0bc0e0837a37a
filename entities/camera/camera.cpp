/*
 * Implements three entities: the table-driven camera, the automatic camera that frames points of
 * interest, and the point-of-interest model. cCamera reads its table into a cCompCamera on each
 * update and, when active, hands that component to the view on render. cCameraAuto reuses that
 * read but keeps its own position. It then steers towards the priority-weighted centre of the
 * points found in the level's main list and writes the resulting pose back to its table. Only one
 * automatic camera at a time owns the damping debug items, tracked under a mutex.
 */
#include "entities/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "entities/entity.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "services/debug/debug_menu.h"

namespace Entity
{

namespace
{
// Squared distances at or below this are treated as zero by snapRotationToFace.
constexpr float kZeroFloor = 1.24726e-37f;
constexpr float kHalfPi = 1.5707964f;
// Step of the two damping modifiers, in the percent units that update divides by 100.
constexpr float kDampingStep = 10.0f;
const cFxVector4 kUp(0.0f, 1.0f, 0.0f, 0.0f);

// The camera holding the damping items. Levels are built and destroyed on
// the worker: guarded.
std::mutex gDampingLock;
cCameraAuto* gDampingCamera = nullptr;
} // namespace

// --- camera ---------------------------------------------------------------------

iEntity* cCamera::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                sFactoryData*)
{
    // A default component supplies the fallback field of view and clips; each try-read leaves its
    // value untouched when the key is absent.
    const cCompCamera defaults;
    cFxVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
    // Orientation defaults to zero rotation with w 0, while position keeps w 1 as a point.
    cFxVector4 orientation(0.0f, 0.0f, 0.0f, 0.0f);
    float fov = defaults.getFov();
    float nearClip = defaults.getNearClip();
    float farClip = defaults.getFarClip();
    script.tryReadXyz(path, "position", position);
    script.tryReadXyz(path, "orientation", orientation);
    script.tryReadFloat(path, "fov", fov);
    script.tryReadFloat(path, "nearClip", nearClip);
    script.tryReadFloat(path, "farClip", farClip);
    return create<cCamera>(nullptr, owner, position, orientation, fov, nearClip, farClip, Type,
                           cFxString<char16_t>(path), script);
}

cCamera::cCamera(const iEntityOwner& owner, const cFxVector4& position, const cFxVector4& orientation, float fov,
                 float nearClip, float farClip, const void* type, cFxString<char16_t> fullName,
                 Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script), mCamera(position, orientation, fov, nearClip, farClip)
{
    // The stack reads need the entity's table pushed; push and pop must stay paired.
    pushLuaSelf();
    script.tryStackReadBool("isActive", mIsActive);
    cFxVector4 point(0.0f, 0.0f, 0.0f, 1.0f);
    if (script.tryStackReadXyz("lookAtPoint", point))
        setLookAt(point);
    popLuaSelf();
    // Applied after the reads, so lookAt builds its frame from the constructed position and
    // overwrites the matrix rows.
    if (mHasLookAtPoint)
        mCamera.lookAt(mLookAtPoint, kUp);
}

// Leaves the component at its defaults; the automatic camera builds on this constructor.
cCamera::cCamera(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script)
    : cLuaEntity(owner, Type, fullName, script), mLookAtPoint(0.0f, 0.0f, 0.0f, 0.0f)
{
    tryReadBool("isActive", mIsActive);
}

void cCamera::setLookAt(const cFxVector4& point)
{
    mLookAtPoint = point;
    mHasLookAtPoint = true;
}

void cCamera::readCameraTable()
{
    // The table is read only when shouldReadFromLua allows it, but the look-at below is reapplied
    // on every call.
    if (shouldReadFromLua())
    {
        Script::cScript& s = getScript();
        pushLuaSelf();
        s.tryStackReadBool("isActive", mIsActive);
        // An inactive camera reads only isActive, so its pose and lens stay as they were.
        if (mIsActive)
        {
            // The default is set before each read, so a missing "position" moves the camera to the
            // origin.
            cFxVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
            s.tryStackReadXyz("position", position);
            mCamera.setPosition(position);
            cFxVector4 point(0.0f, 0.0f, 0.0f, 1.0f);
            // A look-at point takes precedence over orientation. Once set, mHasLookAtPoint never
            // clears, so later updates without the key still aim at the stored point.
            if (s.tryStackReadXyz("lookAtPoint", point))
                setLookAt(point);
            else
            {
                cFxVector4 orientation(0.0f, 0.0f, 0.0f, 0.0f);
                s.tryStackReadXyz("orientation", orientation);
                // A missing "orientation" gives zero rotation.
                mCamera.setRotation(orientation);
            }
            // One scratch value serves all three keys; each setter runs only when its own read
            // succeeded.
            float value = 0.0f;
            if (s.tryStackReadFloat("fov", value))
                mCamera.setFov(value);
            if (s.tryStackReadFloat("nearClip", value))
                mCamera.setNearClip(value);
            if (s.tryStackReadFloat("farClip", value))
                mCamera.setFarClip(value);
        }
        popLuaSelf();
    }
    // Reapplied on every call because setPosition and setRotation rebuild the matrix from the
    // stored rotation, which drops an earlier look-at frame.
    if (mHasLookAtPoint)
        mCamera.lookAt(mLookAtPoint, kUp);
}

bool cCamera::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    readCameraTable();
    return true;
}

void cCamera::render()
{
    // Inactive cameras leave the view port untouched, so whichever camera applied last stays in
    // effect.
    if (mIsActive)
        mCamera.apply();
}

// --- automatic camera ---------------------------------------------------------------

int cCameraAuto::mDebug_menu = -1;

iEntity* cCameraAuto::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                    sFactoryData* data)
{
    return create<cCameraAuto>(nullptr, owner, cFxString<char16_t>(path), script,
                               data != nullptr ? data->mLevel : nullptr);
}

cCameraAuto::cCameraAuto(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                         iLevelContext* level)
    : cCamera(owner, fullName, script), mLevel(level)
{
    // Read once here, and again on each update while a most interesting point exists.
    tryReadFloat("cameraDistance", mCameraDistance);
    std::lock_guard<std::mutex> lock(gDampingLock);
    // Only the first automatic camera alive binds the menu items to its own damping fields; later
    // cameras keep their defaults, which the menu cannot change.
    if (gDampingCamera == nullptr)
    {
        gDampingCamera = this;
        mDebug_menu = Debug::menuAddFolder(Debug::getLuaPage(), cFxString<char16_t>(u"Camera Damping"), true);
        Debug::menuAddModifier(mDebug_menu, cFxString<char16_t>(u"Target"), mTargetDamping, kDampingStep, true);
        Debug::menuAddModifier(mDebug_menu, cFxString<char16_t>(u"Camera Position"), mCameraPositionDamping,
                               kDampingStep, true);
    }
}

cCameraAuto::~cCameraAuto()
{
    std::lock_guard<std::mutex> lock(gDampingLock);
    // Another camera holds the items, so they must stay.
    if (gDampingCamera != this)
        return;
    // The items point into this camera: they go with it.
    if (mDebug_menu >= 0)
        Debug::menuRemoveItem(mDebug_menu);
    mDebug_menu = -1;
    gDampingCamera = nullptr;
}

void cCameraAuto::computePoiCentroid(cFxVector4& centroid, cPointOfInterest*& mostInteresting) const
{
    // With no level or no main list, the results stay at the zero centroid and null.
    centroid = cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
    mostInteresting = nullptr;
    float sum = 0.0f;
    float best = 0.0f;
    const iEntityOwner* main = mLevel != nullptr ? mLevel->getMainEntityListOwner() : nullptr;
    if (main == nullptr)
        return;
    cIterator it(*main, cPointOfInterest::Type);
    while (it.next())
    {
        auto* point = static_cast<cPointOfInterest*>(*it);
        const float priority = point->getPriority();
        centroid += point->getPosition() * priority;
        sum += priority;
        // The strict comparison, with best starting at 0, means only a positive priority
        // qualifies, and on ties the first point found is kept. Example: priority 1 at x=0 and
        // priority 3 at x=4 give centroid x=(0·1+4·3)/4=3 and pick the point at x=4.
        if (priority > best)
        {
            mostInteresting = point;
            best = priority;
        }
    }
    // With a zero sum the centroid stays the undivided weighted sum, which is zero when every
    // priority is zero.
    if (sum != 0.0f)
        centroid = centroid * (1.0f / sum);
}

void cCameraAuto::snapRotationToFace(const cFxVector4& target)
{
    const cFxVector4& position = mCamera.getPosition();
    // This is exact equality only; near-equal positions fall through to the length test.
    if (position.x == target.x && position.y == target.y && position.z == target.z)
        return;
    const cFxVector4 d = target - position;
    const float lengthSquared = d.magnitude3Squared();
    // A length at the zero floor counts as standing at the target.
    if (lengthSquared <= kZeroFloor)
        return;
    const float length = std::sqrt(lengthSquared);
    // Yaw comes from the horizontal direction: a target along +z gives 0, and one along +x gives
    // pi/2.
    const float yaw = std::atan2(d.x, d.z);
    // The clamp keeps acos inside its domain despite rounding. A level target gives pitch 0, and a
    // target straight above gives acos(1)-pi/2 = -pi/2.
    const float pitch = std::acos(std::clamp(d.y / length, -1.0f, 1.0f)) - kHalfPi;
    // The existing roll in z is carried over.
    mCamera.setRotation(cFxVector4(pitch, yaw, mCamera.getRotation().z, 0.0f));
}

bool cCameraAuto::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // readCameraTable would overwrite the position from the table (the origin when absent). The
    // automatic camera owns its position, so the position is restored afterwards.
    const cFxVector4 kept = mCamera.getPosition();
    readCameraTable();
    mCamera.setPosition(kept);

    cFxVector4 centroid;
    cPointOfInterest* mostInteresting = nullptr;
    computePoiCentroid(centroid, mostInteresting);
    if (mostInteresting != nullptr)
    {
        const cFxVector4 point = mostInteresting->getPosition();
        cFxVector4 offset = point - centroid;
        // On first sight of a point, the camera jumps to the point plus the unscaled offset and
        // targets the centroid directly, so damping starts near the scene.
        if (mFirstUpdate)
        {
            mFirstUpdate = false;
            mCamera.setPosition(offset + point);
            mTarget = centroid;
        }
        // When the most interesting point sits on the centroid (for example, a single point), the
        // offset is zero. That case is logged and the offset is left as is, so the goal becomes
        // the point itself.
        if (offset.magnitude3Squared() == 0.0f)
            cDebugStream::outputString("Camera mostInteresting point is at camera position\n");
        else
            offset.normalise3();
        tryReadFloat("cameraDistance", mCameraDistance);
        offset = offset * mCameraDistance;
        const cFxVector4 current = mCamera.getPosition();
        // Each update covers damping/100 of the gap. At the default 100 the camera lands on the
        // goal at once; at 50, with the camera at x=0 and the goal at x=10, it moves to 5 and then
        // 7.5.
        mCamera.setPosition((offset + point - current) * (mCameraPositionDamping / 100.0f) + current);
        // The aim point follows the centroid with the same fractional step, using its own damping.
        mTarget = (centroid - mTarget) * (mTargetDamping / 100.0f) + mTarget;
        snapRotationToFace(mTarget);
    }
    // Written on every update, even without points of interest, so the script always sees the
    // current pose.
    Script::cScript& s = getScript();
    const float* m = mCamera.getMatrix().m;
    pushLuaSelf();
    s.stackWriteXyz("position", mCamera.getPosition());
    s.stackWriteXyz("orientation", mCamera.getRotation());
    // Row 2 of the camera matrix is the forward axis.
    s.stackWriteXyz("forward", cFxVector4(m[8], m[9], m[10], 0.0f));
    popLuaSelf();
    return true;
}

// --- point of interest ------------------------------------------------------------

bool cPointOfInterest::mDebug_render = false;
bool cPointOfInterest::mDebug_added = false;

iEntity* cPointOfInterest::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                         sFactoryData*)
{
    return create<cPointOfInterest>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cPointOfInterest::cPointOfInterest(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                                   Script::cScript& script)
    : cLuaBasicModel(owner, type, fullName, script, nullptr, nullptr)
{
    // A missing priority stays 0, which keeps the point out of the most-interesting choice and out
    // of the weighted centre.
    tryReadFloat("priority", mPriority);
    // The menu item is added once per program, not once per level.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Debug::menuAddModifier(0, cFxString<char16_t>(u"Render Points of Interest"), mDebug_render,
                                              true);
                       mDebug_added = true;
                   });
}

bool cPointOfInterest::update(float time, float timeStep)
{
    const bool result = cLuaBasicModel::update(time, timeStep);
    // Re-read on every update so scripts can change priorities at run time.
    tryReadFloat("priority", mPriority);
    return result;
}

void cPointOfInterest::render()
{
    // The model is drawn only while the debug switch is on.
    if (mDebug_render)
        cLuaBasicModel::render();
}

} // namespace Entity
