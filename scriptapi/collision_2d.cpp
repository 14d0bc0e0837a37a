/*
 * Vector helpers feed two collision tests that mini-game scripts reach through Lua: a
 * segment-against-segment intersection, and a swept test of a moving bat against a moving ball
 * that also yields the rebound. The two script entry points get the calling state's script, read
 * named two-component and float values at a path through it, run the pure test, and write the
 * results back at the same path. The pure tests keep no state, so they can be called in any order.
 */
#include "scriptapi/collision_2d.h"

#include <cmath>

#include "game/script/script.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"

namespace Lua
{

namespace
{

// The bat's centre must be strictly closer than this to the ball at the moment of contact for a
// hit to count.
constexpr float kCollisionDistance = 48.0f;
// Rebound speeds below this are raised to it.
constexpr float kMinimumSpeed = 100.0f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float length(const cFxVector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float lengthSquared(const cFxVector2& v)
{
    return v.x * v.x + v.y * v.y;
}

cFxVector2 sub(const cFxVector2& a, const cFxVector2& b)
{
    return cFxVector2(a.x - b.x, a.y - b.y);
}

cFxVector2 add(const cFxVector2& a, const cFxVector2& b)
{
    return cFxVector2(a.x + b.x, a.y + b.y);
}

cFxVector2 scale(const cFxVector2& v, float s)
{
    return cFxVector2(v.x * s, v.y * s);
}

cFxVector2 unit(const cFxVector2& v)
{
    const float l = length(v);
    // A zero vector stays zero instead of being divided by zero.
    return l > 0.0f ? scale(v, 1.0f / l) : cFxVector2(0.0f, 0.0f);
}

// The line y = m·x + c through two points; false for a vertical one.
bool lineThrough(const cFxVector2& p, const cFxVector2& q, float& m, float& c)
{
    if (p.x == q.x)
        return false;
    m = (p.y - q.y) / (p.x - q.x);
    c = p.y - m * p.x;
    return true;
}

Script::cScript* collisionScriptOf(lua_State* L)
{
    // The state's context record supplies the script, and both entry points do nothing when it has
    // none.
    return getLuaGlobalFunction(L)->mScript;
}

} // namespace

bool lineIntersect(cFxVector2& a, cFxVector2& b, cFxVector2& c, cFxVector2& d, cFxVector2& out)
{
    const cFxVector2 r = sub(b, a);
    const cFxVector2 e = sub(d, c);
    // q is the cross product of the two directions, and zero means parallel segments or a
    // zero-length one. Example: a=(0,0), b=(2,0), c=(1,-1), d=(1,1) give r=(2,0), e=(0,2), q=4,
    // t=0.5, u=0.5 and out=(1,0).
    const float q = e.y * r.x - e.x * r.y;
    if (q == 0.0f)
        return false;
    const float t = (e.x * (a.y - c.y) - e.y * (a.x - c.x)) / q;
    const float u = (r.x * (a.y - c.y) - r.y * (a.x - c.x)) / q;
    // t and u are the fractions along a-b and c-d. Both must lie in [0, 1] for the point to be on
    // both segments, and a NaN fails this test.
    if (!(t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f))
        return false;
    out = add(a, scale(r, t));
    return true;
}

bool collideBatAndBall(const sBatAndBall& in, sBatAndBallHit& out)
{
    const float dt = in.mFrameTime;
    // The test is written as a negation so that a NaN frame time is rejected too.
    if (!(dt > 0.0f))
        return false;
    const cFxVector2& o = in.mOldBall;
    const cFxVector2 displacement = sub(in.mNewBall, o);
    const cFxVector2 velocity = scale(displacement, 1.0f / dt);
    float m0, c0, m1, c1;
    if (!lineThrough(in.mOldBatLeft, in.mOldBatRight, m0, c0) ||
        !lineThrough(sub(in.mNewBatLeft, displacement), sub(in.mNewBatRight, displacement), m1, c1))
        return false;
    const float oldLineY = m0 * o.x + c0;
    const float gap = (m1 * o.x + c1) - oldLineY;
    if (gap == 0.0f)
        return false;
    // Taken at the ball's x, the bat line moves linearly from oldLineY to oldLineY + gap, and t is
    // when it crosses the ball's y. Example: old line y = 0, relative new line y = 10 and ball y =
    // 4 give t = 0.4.
    const float t = (o.y - oldLineY) / gap;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    // Ball and bat centre are both interpolated to time t before the distance test.
    const cFxVector2 ball = add(o, scale(velocity, dt * t));
    const cFxVector2 bat = add(scale(in.mOldBat, 1.0f - t), scale(in.mNewBat, t));
    if (!(length(sub(bat, ball)) < kCollisionDistance))
        return false;

    const cFxVector2 batDirection = unit(sub(in.mNewBatLeft, in.mNewBatRight));
    const cFxVector2 ballDirection = unit(velocity);
    // The angle lies in [0, π] and is measured against the direction from the bat's right end to
    // its left end.
    const float cosine = ballDirection.x * batDirection.x + ballDirection.y * batDirection.y;
    // Unit vectors may give a product a rounding beyond 1.
    const float angle = std::acos(cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine);

    out.mBallDestination = o;
    float m2, c2;
    // The destination stays at o unless the unshifted new bat line has also swept past o (s in [0,
    // 1]). In that case the ball is carried by the same move as whichever old bat end is nearer to
    // it, with the right end taken on a tie.
    if (lineThrough(in.mNewBatLeft, in.mNewBatRight, m2, c2))
    {
        const float h = (m2 * o.x + c2) - oldLineY;
        const float s = h != 0.0f ? (o.y - oldLineY) / h : -1.0f;
        if (h != 0.0f && s >= 0.0f && s <= 1.0f)
        {
            const bool nearerLeft =
                lengthSquared(sub(in.mOldBatLeft, o)) < lengthSquared(sub(in.mOldBatRight, o));
            out.mBallDestination = nearerLeft ? add(o, sub(in.mNewBatLeft, in.mOldBatLeft))
                                              : add(o, sub(in.mNewBatRight, in.mOldBatRight));
        }
    }

    const float rotation = in.mNewBatRotation;
    // A rotation beyond ±π/2 turns the bat over, so the side that counts as front flips. With
    // |rotation| < π/2 the front is the side where o.y is less than oldLineY.
    out.mHittingFront = std::fabs(rotation) < kHalfPi ? o.y < oldLineY : o.y >= oldLineY;
    // The angle is brought into (0, 2π] or [0, 2π) by whole turns: a remainder
    // rather than repeated subtraction, which never ends on huge rotations.
    float a;
    if (out.mHittingFront)
    {
        // Front hits add the supplement of the angle to the rotation, and only results above 2π
        // are wrapped. Example: rotation 6 and angle 0.5 give 8.6416, which wraps to 2.3584.
        a = rotation + (kPi - angle);
        if (a > kTwoPi)
        {
            a = std::fmod(a, kTwoPi);
            if (a <= 0.0f)
                a += kTwoPi;
        }
    }
    else
    {
        // Back hits subtract the supplement instead, so only results below 0 are wrapped.
        a = rotation - (kPi - angle);
        if (a < 0.0f)
        {
            a = std::fmod(a, kTwoPi);
            if (a < 0.0f)
                a += kTwoPi;
        }
    }
    // This is half the ball's velocity plus the bat centre's velocity, combined as vectors.
    // Example: a ball at (0, 100) against a still bat gives speed 50, which is raised to 100.
    float speed = 0.5f * length(add(velocity, scale(sub(in.mNewBat, in.mOldBat), 2.0f / dt)));
    if (speed < kMinimumSpeed)
        speed = kMinimumSpeed;
    // The rebound leaves along angle a, with its y component negated.
    out.mOutputVelocity = cFxVector2(std::cos(a) * speed, -std::sin(a) * speed);
    out.mFraction = t;
    return true;
}

void rayCollideWithLine2d(lua_State* L, const char* path)
{
    Script::cScript* script = collisionScriptOf(L);
    // Without a script nothing is read or written.
    if (script == nullptr)
        return;
    cFxVector2 rayStart(0.0f, 0.0f), rayEnd(0.0f, 0.0f), lineStart(0.0f, 0.0f), lineEnd(0.0f, 0.0f);
    script->readXy(path, "rayStart", rayStart);
    script->readXy(path, "rayEnd", rayEnd);
    script->readXy(path, "lineStart", lineStart);
    script->readXy(path, "lineEnd", lineEnd);
    cFxVector2 point(0.0f, 0.0f);
    // When there is no hit the point stays (0, 0), and all three outputs are written either way.
    const bool hit = lineIntersect(rayStart, rayEnd, lineStart, lineEnd, point);
    // The normal is the line direction turned a quarter turn as (d.y, -d.x), so a line from (0,0)
    // to (2,0) gives (0, -1).
    const cFxVector2 d = sub(lineEnd, lineStart);
    // A line of no length has no normal: (0, 0).
    const cFxVector2 normal = unit(cFxVector2(d.y, -d.x));
    script->writeBool(path, "intersection", hit);
    script->writeXy(path, "intersectionPoint", point);
    script->writeXy(path, "intersectionNormal", normal);
}

void collideBatAndBall2d(lua_State* L, const char* path)
{
    Script::cScript* script = collisionScriptOf(L);
    if (script == nullptr)
        return;
    sBatAndBall in;
    script->readXy(path, "oldBall", in.mOldBall);
    script->readXy(path, "newBall", in.mNewBall);
    script->readXy(path, "oldBat", in.mOldBat);
    script->readXy(path, "oldBatLeft", in.mOldBatLeft);
    script->readXy(path, "oldBatRight", in.mOldBatRight);
    script->readXy(path, "newBat", in.mNewBat);
    script->tryReadFloat(path, "newBatRotation", in.mNewBatRotation);
    script->readXy(path, "newBatLeft", in.mNewBatLeft);
    script->readXy(path, "newBatRight", in.mNewBatRight);
    // A frame time of 0, the struct's default, makes the test report no collision.
    script->tryReadFloat(path, "frameTime", in.mFrameTime);
    sBatAndBallHit hit;
    // A miss writes only collision = false and leaves the rebound fields and hittingFront
    // unwritten. The hit fraction is never passed to the script.
    if (!collideBatAndBall(in, hit))
    {
        script->writeBool(path, "collision", false);
        return;
    }
    script->writeXy(path, "ballDestination", hit.mBallDestination);
    script->writeXy(path, "outputVelocity", hit.mOutputVelocity);
    script->writeBool(path, "collision", true);
    script->writeBool(path, "hittingFront", hit.mHittingFront);
}

} // namespace Lua
