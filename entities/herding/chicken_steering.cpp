// One chicken's frame: steering forces, integration, the pen-state steps at
// a coop, and collision with the field edges and the coop shape. Lengths,
// square roots and angles are taken in double precision and stored as
// floats, so that replays repeat exactly.
#include <cmath>

#include "entities/herding/chicken_run.h"
#include "foundation/maths/random.h"

namespace Entity
{

namespace
{
// Also the speed the wander force aims for while walking; step 5 pulls any faster chicken back
// toward it, so an unfrightened chicken settles here.
constexpr float kCruiseSpeed = 25.0f;
constexpr float kMaxSpeed = 120.0f;
// Caps the summed steering force per frame before integration, so several strong pushes at once
// still give at most 1000 units of acceleration.
constexpr float kMaxForce = 1000.0f;
// Inset from the hut walls that keeps a chicken in the door's lane on the ramp and inside the hut,
// and grows the ramp box for the leave-the-ramp test.
constexpr float kLaneMargin = 12.0f;
constexpr float kHutSplitX = 232.0f;
// Band inside the field edges where boundaryPush starts pushing and checkForBoundary looks for a
// crossing.
constexpr float kEdgeMargin = 8.0f;

float randomUnit()
{
    // Scales FxRand by kFxRandMax; callers use it as a fraction, for example 2 * randomUnit() - 1
    // for a signed spread.
    return static_cast<float>(FxRand()) / static_cast<float>(kFxRandMax);
}

float length(float x, float y)
{
    return static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
}

float headingAngle(float hx, float hy)
{
    // Angle measured from the heading (0, -1): that heading gives 0 and (1, 0) gives pi/2,
    // matching step 3, which rebuilds a heading as (sin a, -cos a).
    return static_cast<float>(std::atan2(static_cast<double>(hx), static_cast<double>(-hy)));
}

bool inRect(const cChickenRun::SRect& r, float x, float y, float grow)
{
    // Bounds are inclusive, and grow widens all four sides; a negative grow would shrink the box
    // instead.
    return x >= r.mX - grow && y >= r.mY - grow && x <= r.mX + r.mW + grow && y <= r.mY + r.mH + grow;
}

float clampFloat(float v, float low, float high)
{
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    return v;
}

// Speed, heading and angle follow the velocity; below 0.01 the chicken
// stops and keeps its heading.
void followVelocity(cChickenRun::SChicken& c)
{
    c.mSpeed = length(c.mVelX, c.mVelY);
    if (c.mSpeed > 0.01f)
    {
        c.mHeadingX = c.mVelX / c.mSpeed;
        c.mHeadingY = c.mVelY / c.mSpeed;
        c.mAngle = headingAngle(c.mHeadingX, c.mHeadingY);
    }
    else
    {
        c.mSpeed = 0.0f;
    }
}
} // namespace

bool cChickenRun::isInHut(const SRect& rect, float x, float y)
{
    return inRect(rect, x, y, 0.0f);
}

void cChickenRun::truncate(float v[2], float limit)
{
    // A limit of zero or below means no cap, and the vector is left as it is.
    if (limit <= 0.0f)
        return;
    const float len = length(v[0], v[1]);
    // Rescales to the limit while keeping direction; for example (30, 40) with limit 10 has length
    // 50 and becomes (6, 8).
    if (len > limit)
    {
        v[0] = v[0] * limit / len;
        v[1] = v[1] * limit / len;
    }
}

uint8_t cChickenRun::hutCoopIndex(float x) const
{
    // The split suits the game's two coops; fewer coops keep the index in range.
    const int index = x < kHutSplitX ? 0 : 1;
    return static_cast<uint8_t>(index < mNumCoops ? index : mNumCoops - 1);
}

void cChickenRun::seek(const SChicken& c, float force[2], float x, float y, float desired) const
{
    // Measured from the start-of-frame position mStartX/mStartY rather than mX/mY, the same as
    // every other steering test in this file.
    const float vx = x - c.mStartX;
    const float vy = y - c.mStartY;
    const float d = length(vx, vy);
    // Within one unit of the target nothing is added, which also keeps the division by d away from
    // zero.
    if (d > 1.0f)
    {
        // Gain 3 on the gap between the wanted velocity (desired speed toward the target) and the
        // current one, so a chicken already moving that way gets almost no force.
        force[0] += 3.0f * (desired * vx / d - c.mVelX);
        force[1] += 3.0f * (desired * vy / d - c.mVelY);
    }
}

void cChickenRun::UpdateChicken(SChicken& c, float step, SChicken** neighbours, int numNeighbours,
                                SBowWow** threats, int numThreats)
{
    float force[2] = {0.0f, 0.0f};

    // 1. Capture by a coop's entrance (or a locked coop's ramp).
    if (c.mPenState <= kAtEntrance)
    {
        // A chicken free or at an entrance is reset and re-tested every frame, so leaving the
        // entrance circle drops it back to kFree; chickens on a ramp or in a hut skip this and
        // keep their state.
        c.mPenState = kFree;
        for (int k = 0; k < mNumCoops; ++k)
        {
            const SCoop& coop = mCoops[k];
            // For a locked coop only its ramp captures. The loop goes on afterwards, so a later
            // coop can still override, whereas an open entrance match ends the search.
            if (coop.mLocked)
            {
                if (isInHut(coop.mRamp, c.mStartX, c.mStartY))
                {
                    c.mCoopIndex = static_cast<uint8_t>(k);
                    c.mPenState = kOnRamp;
                }
                continue;
            }
            const float dx = c.mStartX - coop.mEntranceX;
            const float dy = c.mStartY - coop.mEntranceY;
            if (dx * dx + dy * dy <= coop.mEntranceR * coop.mEntranceR)
            {
                c.mCoopIndex = static_cast<uint8_t>(k);
                c.mPenState = kAtEntrance;
                break;
            }
        }
    }

    // 2. Fear decays.
    if (c.mFear > 0.0f)
    {
        // Decays at 75 per second, so a fear of 150 clears in 2 seconds; until then step 6 keeps
        // resetting the mode timer.
        c.mFear -= 75.0f * step;
        if (c.mFear < 0.0f)
            c.mFear = 0.0f;
    }

    if (c.mMode == kDroppingIn)
    {
        // 3. Falling in: lands on passing its target.
        if (c.mY > c.mTargetY)
        {
            // Snaps onto the target row, picks a random facing, and rebuilds velocity from that
            // facing and whatever speed placeCalm leaves in mSpeed.
            c.mY = c.mTargetY;
            c.mAngle = static_cast<float>(2.0 * M_PI) * randomUnit();
            c.mHeadingX = static_cast<float>(std::sin(static_cast<double>(c.mAngle)));
            c.mHeadingY = static_cast<float>(-std::cos(static_cast<double>(c.mAngle)));
            placeCalm(c);
            c.mVelX = c.mSpeed * c.mHeadingX;
            c.mVelY = c.mSpeed * c.mHeadingY;
        }
        else
        {
            // Adds 25 to the downward velocity on each call, whatever the step. Velocity is not
            // capped while dropping in.
            c.mVelY += 25.0f;
        }
    }
    else if (c.mMode == kStanding || c.mMode == kWalking)
    {
        // 4. Steering.
        if (c.mPenState <= kAtEntrance)
        {
            steerFromBowWows(c, force, threats, numThreats);
            steerToFlock(c, force, step, neighbours, numNeighbours);
        }
        if (c.mPenState <= kOnRamp)
            steerToAvoidObstacles(c, force, step);
        if (c.mPenState >= kAtEntrance && c.mCoopIndex < mNumCoops)
        {
            const SCoop& coop = mCoops[c.mCoopIndex];
            if (coop.mLocked)
            {
                // A locked coop sends chickens in its hut back to the entrance attraction point
                // and draws chickens at or on its ramp toward the entrance itself at a slower 60.
                if (c.mPenState >= kInHut)
                    seek(c, force, coop.mEntranceAttractX, coop.mEntranceAttractY, 200.0f);
                else
                    seek(c, force, coop.mEntranceX, coop.mEntranceY, 60.0f);
            }
            else if (c.mPenState == kAtEntrance)
            {
                seek(c, force, coop.mEntranceAttractX, coop.mEntranceAttractY, 200.0f);
            }
            else
            {
                seek(c, force, coop.mHutAttractX, coop.mHutAttractY, 200.0f);
            }
        }
    }

    // 5. Speed regulation: a frightened chicken is pushed faster.
    if (c.mSpeed > kCruiseSpeed)
    {
        // The force is heading * k * (cruise - speed); at speed 45 that is -20 along the heading
        // when calm (braking) but +10 when frightened, pushing it faster still.
        const float k = c.mFear > 0.0f ? -0.5f : 1.0f;
        force[0] += c.mHeadingX * k * (kCruiseSpeed - c.mSpeed);
        force[1] += c.mHeadingY * k * (kCruiseSpeed - c.mSpeed);
    }

    // 6. Behaviour timer and wandering.
    bool animate = true;
    if (c.mFear > 0.0f)
    {
        // While frightened the timer is re-rolled every frame, so the walk/stand switch below
        // cannot happen until fear is gone.
        c.mModeTimer = c.mMode == kWalking ? 1.0f + 6.0f * randomUnit() : 1.0f + 3.0f * randomUnit();
    }
    else if (c.mMode != kDroppingIn)
    {
        c.mModeTimer -= step;
        if (c.mModeTimer < 0.0f)
        {
            if (c.mMode == kWalking)
            {
                c.mMode = kStanding;
                c.mModeTimer = 1.0f + 3.0f * randomUnit();
            }
            else
            {
                c.mMode = kWalking;
                c.mModeTimer = 1.0f + 6.0f * randomUnit();
                // A new walk picks a signed turn rate in about [-30, 30], held until the next walk
                // begins.
                c.mTurnRate = 30.0f * (2.0f * randomUnit() - 1.0f);
            }
        }
        const bool walking = c.mMode == kWalking;
        const float gain = walking ? 3.0f : 4.0f;
        const float cruise = walking ? kCruiseSpeed : 0.0f;
        animate = walking;
        // The turn is scaled by s squared, so at half cruise speed (12.5) the chicken turns with a
        // quarter of its turn rate, and a stopped chicken does not spin.
        float s = c.mSpeed / kCruiseSpeed;
        if (s > 1.0f)
            s = 1.0f;
        // f is the forward component of velocity. The first term drives it toward cruise (toward
        // zero when standing); the second pushes sideways along (hy, -hx).
        const float f = c.mVelX * c.mHeadingX + c.mVelY * c.mHeadingY;
        force[0] += c.mHeadingX * gain * (cruise - f) + c.mHeadingY * c.mTurnRate * s * s;
        force[1] += c.mHeadingY * gain * (cruise - f) - c.mHeadingX * c.mTurnRate * s * s;
    }

    // 7. Animation.
    if (animate)
    {
        c.mFrameTimer -= step;
        if (c.mFrameTimer < 0.0f)
        {
            // Dropping-in chickens also use the scared cycle, since animate stays true when step 6
            // is skipped for them.
            const bool scared = c.mFear > 0.0f || c.mMode == kDroppingIn;
            c.mFrameTimer = scared ? mLengthOfEachScaredWalkCycleFrame : mLengthOfEachWalkCycleFrame;
            const int frames = scared ? mNumFramesInScaredWalkCycle : mNumFramesInWalkCycle;
            c.mFrame = static_cast<uint8_t>(c.mFrame + 1);
            // Frames run from 1 to the cycle length inclusive and wrap back to 1; the idle frame
            // is used whenever the chicken stands.
            if (c.mFrame > frames)
                c.mFrame = 1;
        }
    }
    else
    {
        c.mFrame = static_cast<uint8_t>(mWalkCycleIdleFrame);
    }

    // 8. Integration.
    truncate(force, kMaxForce);
    float v[2] = {c.mVelX + force[0] * step, c.mVelY + force[1] * step};
    if (c.mMode != kDroppingIn)
        truncate(v, kMaxSpeed);
    // p is a tentative position; steps 11 to 14 may clamp or move it before it is written to
    // mX/mY.
    float p[2] = {c.mX + v[0] * step, c.mY + v[1] * step};

    // 9. Entering a hut.
    bool entered = false;
    // The hut box tested is the one of the coop the chicken is already linked to, but the index is
    // then recomputed from the position's x, so the chicken may switch to the coop on the other
    // side of kHutSplitX.
    if (c.mMode != kDroppingIn && c.mCoopIndex < mNumCoops && isInHut(mCoops[c.mCoopIndex].mHutBox, p[0], p[1]))
    {
        c.mPenState = kInHut;
        c.mCoopIndex = hutCoopIndex(p[0]);
        entered = true;
    }

    // 10. The motion's speed and heading.
    c.mVelX = v[0];
    c.mVelY = v[1];
    followVelocity(c);

    if (c.mCoopIndex < mNumCoops)
    {
        SCoop& coop = mCoops[c.mCoopIndex];
        const SRect& hut = coop.mHutBox;
        // 11. Up the ramp.
        if (c.mPenState == kAtEntrance && isInHut(coop.mRamp, p[0], p[1]))
            c.mPenState = kOnRamp;

        // 12. On the ramp: kept in the door's lane.
        if (c.mPenState == kOnRamp)
        {
            // A door facing along x runs the lane along x, so only y is held inside the hut's
            // height minus the margin, and the reverse for a door facing along y.
            if (coop.mEntranceDirX != 0.0f)
                p[1] = clampFloat(p[1], hut.mY + kLaneMargin, hut.mY + hut.mH - kLaneMargin);
            else
                p[0] = clampFloat(p[0], hut.mX + kLaneMargin, hut.mX + hut.mW - kLaneMargin);
            // The ramp box is grown by the lane margin here so a chicken at the ramp's rim is not
            // dropped at once; past it the chicken counts as in the hut if the hut contains it,
            // otherwise as free.
            if (!inRect(coop.mRamp, p[0], p[1], kLaneMargin))
                c.mPenState = isInHut(hut, p[0], p[1]) ? kInHut : kFree;
        }

        // 13. In the hut.
        if (c.mPenState == kInHut)
        {
            const float dirX = coop.mEntranceDirX;
            const float dirY = coop.mEntranceDirY;
            // Signed distance past the finish line along the entrance direction; zero or more
            // means the chicken has reached or crossed it.
            const float progress = (p[0] - coop.mFinishX) * dirX + (p[1] - coop.mFinishY) * dirY;
            const float left = hut.mX + kLaneMargin;
            const float right = hut.mX + hut.mW - kLaneMargin;
            const float top = hut.mY + kLaneMargin;
            const float bottom = hut.mY + hut.mH - kLaneMargin;
            // The door side stays open, or, in an unlocked coop, any side the
            // chicken started beyond.
            const bool open = !coop.mLocked;
            // A wall is held when the entrance direction does not point away from it, so with dirX
            // > 0 the left side stays open for the door, and dirX == 0 holds both x walls.
            if (dirX <= 0.0f || (open && c.mStartX >= left))
                p[0] = p[0] < left ? left : p[0];
            if (dirX >= 0.0f || (open && c.mStartX <= right))
                p[0] = p[0] > right ? right : p[0];
            if (dirY <= 0.0f || (open && c.mStartY >= top))
                p[1] = p[1] < top ? top : p[1];
            if (dirY >= 0.0f || (open && c.mStartY <= bottom))
                p[1] = p[1] > bottom ? bottom : p[1];
            if (coop.mLocked)
            {
                // Past the finish line and still moving inward, 1.5 times the inward velocity is
                // removed, turning an inward 20 into an outward 10.
                const float vd = c.mVelX * dirX + c.mVelY * dirY;
                if (progress >= 0.0f && vd >= 0.0f)
                {
                    c.mVelX -= 1.5f * vd * dirX;
                    c.mVelY -= 1.5f * vd * dirY;
                }
                if (inRect(coop.mRamp, p[0], p[1], kLaneMargin))
                    c.mPenState = kOnRamp;
                else if (!isInHut(hut, p[0], p[1]))
                    c.mPenState = kFree;
            }
            else if (progress >= 0.0f || entered)
            {
                penChicken(c);
            }
        }
    }

    // 14. Collision.
    ClampMotion(c, p);
}

// Each dog within range or closing in adds a push away from it, and the strongest threat sets both
// the flee speed and the fear level.
void cChickenRun::steerFromBowWows(SChicken& c, float force[2], SBowWow** threats, int count)
{
    float maxThreat = 0.0f;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const SBowWow& dog = *threats[i];
        const float ax = c.mStartX - dog.mX;
        const float ay = c.mStartY - dog.mY;
        float dist = length(ax, ay);
        float dirX = 1.0f;
        float dirY = 0.0f;
        // A dog on top of the chicken gives no usable direction, so the push defaults to +x and
        // the distance is held at 1.
        if (dist < 1.0f)
            dist = 1.0f;
        else
        {
            dirX = ax / dist;
            dirY = ay / dist;
        }
        // Proximity falls linearly from 100 at distance 0 to 0 at 70; approach is the dog's speed
        // toward the chicken, capped to [0, 80]. A dog 35 away running at it at 30 scores 50 + 30
        // = 80.
        float proximity = 100.0f * (70.0f - dist) / 70.0f;
        if (proximity < 0.0f)
            proximity = 0.0f;
        const float approach = clampFloat(dirX * dog.mVelX + dirY * dog.mVelY, 0.0f, 80.0f);
        const float threat = proximity + approach;
        sumX += dirX * threat;
        sumY += dirY * threat;
        if (threat > maxThreat)
            maxThreat = threat;
    }
    if (maxThreat > 0.0f)
    {
        const float sum = length(sumX, sumY);
        if (sum > 0.0001f)
        {
            // The flee direction is the threat-weighted sum of away-vectors, and its speed is the
            // largest single threat, so two equal dogs on opposite sides cancel and add no force.
            force[0] += 10.0f * (maxThreat * sumX / sum - c.mVelX);
            force[1] += 10.0f * (maxThreat * sumY / sum - c.mVelY);
        }
        // Fear only ever rises here; step 2 is the only place it falls.
        if (maxThreat > c.mFear)
            c.mFear = maxThreat;
    }
}

// The neighbour's mDistSq is used as the squared distance, and each neighbour's mDirX/mDirY is
// overwritten with the unit direction from this chicken to it.
void cChickenRun::steerToFlock(SChicken& c, float force[2], float, SChicken** neighbours, int count)
{
    struct sSet
    {
        float x = 0.0f, y = 0.0f;
        int n = 0;
        void add(float ax, float ay)
        {
            x += ax;
            y += ay;
            ++n;
        }
    } cohesion, midSeparation, nearSeparation, alignment;

    for (int i = 0; i < count; ++i)
    {
        SChicken& j = *neighbours[i];
        const float dx = j.mStartX - c.mStartX;
        const float dy = j.mStartY - c.mStartY;
        const float dist = static_cast<float>(std::sqrt(static_cast<double>(j.mDistSq)));
        if (dist < 1.0f)
        {
            j.mDirX = 1.0f;
            j.mDirY = 0.0f;
        }
        else
        {
            j.mDirX = dx / dist;
            j.mDirY = dy / dist;
        }
        const float cosine = j.mDirX * c.mHeadingX + j.mDirY * c.mHeadingY;
        // Unit vectors give a cosine of at least -1, so cohesion takes neighbours in every
        // direction within 50.
        if (cosine >= -1.0f && dist <= 50.0f)
            cohesion.add(j.mStartX, j.mStartY);
        auto addSeparation = [&](sSet& set) {
            if (dist < 1.0f)
            {
                // Coincident chickens get a random push so two stacked chickens separate rather
                // than stay put.
                const float rx = 2.0f * randomUnit() - 1.0f;
                const float ry = 2.0f * randomUnit() - 1.0f;
                set.add(rx, ry);
            }
            else
            {
                // -dx/distSq is the away direction divided by the distance, so a neighbour 10 away
                // pushes twice as hard as one 20 away before averaging.
                set.add(-dx / j.mDistSq, -dy / j.mDistSq);
            }
        };
        // Within 16 a neighbour in any direction counts as near. From 16 to 30 it only counts if
        // within about 135 degrees of the heading (cosine -0.707), leaving out those well behind.
        if (dist <= 16.0f)
            addSeparation(nearSeparation);
        else if (cosine >= -0.707f && dist <= 30.0f)
            addSeparation(midSeparation);
        // Alignment counts neighbours within about 45 degrees ahead (cosine 0.7) and 40 units.
        if (cosine >= 0.7f && dist <= 40.0f)
            alignment.add(j.mHeadingX, j.mHeadingY);
    }

    auto apply = [&](const sSet& set, float offsetX, float offsetY, float weight) {
        if (set.n == 0)
            return;
        // Each set's mean minus the offset is normalised, so only its direction matters and the
        // weight alone sets the strength; cohesion aims at the neighbours' centre and alignment at
        // the mean heading minus this chicken's own heading.
        const float vx = set.x / static_cast<float>(set.n) - offsetX;
        const float vy = set.y / static_cast<float>(set.n) - offsetY;
        const float len = length(vx, vy);
        if (len >= 0.001f)
        {
            force[0] += weight * vx / len;
            force[1] += weight * vy / len;
        }
    };
    apply(cohesion, c.mStartX, c.mStartY, 5.0f);
    apply(midSeparation, 0.0f, 0.0f, 60.0f);
    apply(nearSeparation, 0.0f, 0.0f, 200.0f);
    apply(alignment, c.mHeadingX, c.mHeadingY, 10.0f);
}

void cChickenRun::steerToAvoidObstacles(SChicken& c, float force[2], float)
{
    // Looks 0.8 seconds of travel ahead; a stopped chicken probes its own position.
    const float lookAhead = c.mSpeed * 0.8f;
    const float start[2] = {c.mStartX, c.mStartY};
    const float heading[2] = {c.mHeadingX, c.mHeadingY};
    const float probe[2] = {c.mStartX + c.mHeadingX * lookAhead, c.mStartY + c.mHeadingY * lookAhead};
    // The starting distance exceeds any real hit (at most lookAhead), so the first wall or edge
    // found always replaces it.
    SHitData hit = {1000.0f + lookAhead, 0.0f, 0.0f, 0.0f, false};
    if (c.mMode != kDroppingIn)
        checkForBoundary(hit, force, start, heading, probe, lookAhead);
    checkForCoops(hit, force, start, heading, probe, lookAhead, c);
    if (!hit.mHit)
        return;
    const float nh = hit.mNormalX * c.mHeadingX + hit.mNormalY * c.mHeadingY;
    // Only the part of the wall normal across the heading is applied, turning the chicken rather
    // than braking it; a head-on hit, where that part vanishes, turns it toward (-hy, hx).
    const float perpX = hit.mNormalX - nh * c.mHeadingX;
    const float perpY = hit.mNormalY - nh * c.mHeadingY;
    const float len = length(perpX, perpY);
    if (len > 0.001f)
    {
        force[0] += perpX * hit.mForce / len;
        force[1] += perpY * hit.mForce / len;
    }
    else
    {
        force[0] += -c.mHeadingY * hit.mForce;
        force[1] += c.mHeadingX * hit.mForce;
    }
}

bool cChickenRun::boundaryPush(float x, float y, float force[2], float out[2]) const
{
    // The position is clamped into the field less the margin; a spring of 100 per unit of
    // overshoot is added, so x = 5 gives out x = 8 and a push of +300.
    out[0] = clampFloat(x, kEdgeMargin, mField.mW - kEdgeMargin);
    out[1] = clampFloat(y, kEdgeMargin, mField.mH - kEdgeMargin);
    if (out[0] == x && out[1] == y)
        return false;
    force[0] += (out[0] - x) * 100.0f;
    force[1] += (out[1] - y) * 100.0f;
    return true;
}

void cChickenRun::checkForBoundary(SHitData& hit, float force[2], const float start[2], const float[2],
                                   const float probe[2], float lookAhead)
{
    float clamped[2];
    boundaryPush(start[0], start[1], force, clamped);
    const float limits[2] = {mField.mW - kEdgeMargin, mField.mH - kEdgeMargin};
    // t is the fraction of the probe where it first crosses a margin line, and 2 means no
    // crossing.
    float t = 2.0f;
    for (int axis = 0; axis < 2; ++axis)
    {
        const float s = start[axis];
        const float e = probe[axis];
        if (s >= kEdgeMargin && e < kEdgeMargin)
            t = std::fmin(t, clampFloat((kEdgeMargin - s) / (e - s), 0.0f, 1.0f));
        else if (s <= limits[axis] && e > limits[axis])
            t = std::fmin(t, clampFloat((limits[axis] - s) / (e - s), 0.0f, 1.0f));
    }
    if (t < 2.0f && (!hit.mHit || t * lookAhead < hit.mDistance))
    {
        const float cx = mField.mW * 0.5f - start[0];
        const float cy = mField.mH * 0.5f - start[1];
        const float d = length(cx, cy);
        // Edge hits are weaker than coop hits (80 against 300) and steer toward the field centre;
        // a chicken within 0.1 of the centre gets a zero normal and so takes the head-on turn.
        hit = {t * lookAhead, 80.0f, d < 0.1f ? 0.0f : cx / d, d < 0.1f ? 0.0f : cy / d, true};
    }
}

void cChickenRun::checkForCoops(SHitData& hit, float force[2], const float start[2], const float[2],
                                const float probe[2], float, const SChicken& c)
{
    for (int k = 0; k < mNumCoops; ++k)
    {
        const SCoop& coop = mCoops[k];
        float p[2] = {start[0], start[1]};
        // A start point already inside the coop shape is sprung back out at 100 per unit of depth,
        // as inCoop moves p onto the surface.
        if (inCoop(c, coop, k, p, nullptr))
        {
            force[0] += (p[0] - start[0]) * 100.0f;
            force[1] += (p[1] - start[1]) * 100.0f;
        }
        float q[2] = {probe[0], probe[1]};
        float normal[2] = {0.0f, 0.0f};
        // A result of -1 (probe end inside) also counts; q has then been moved onto the surface by
        // inCoop, so d measures to that surface point.
        if (clipToCoop(c, coop, k, start, q, normal, false) != 0)
        {
            const float d = length(q[0] - start[0], q[1] - start[1]);
            if (!hit.mHit || d < hit.mDistance)
                hit = {d, 300.0f, normal[0], normal[1], true};
        }
    }
}

void cChickenRun::ClampMotion(SChicken& c, float p[2])
{
    // Falling chickens are placed without edge or coop collision.
    if (c.mMode == kDroppingIn)
    {
        c.mX = p[0];
        c.mY = p[1];
        return;
    }
    bool bounced = false;
    // A component flips only when the heading points outward, so a chicken sliding along an edge
    // is clamped without being bounced back.
    if (p[0] <= 0.0f)
    {
        p[0] = 0.0f;
        if (c.mHeadingX < 0.0f)
            c.mHeadingX = -c.mHeadingX, bounced = true;
    }
    if (p[1] <= 0.0f)
    {
        p[1] = 0.0f;
        if (c.mHeadingY < 0.0f)
            c.mHeadingY = -c.mHeadingY, bounced = true;
    }
    if (p[0] >= mField.mW)
    {
        p[0] = mField.mW;
        if (c.mHeadingX > 0.0f)
            c.mHeadingX = -c.mHeadingX, bounced = true;
    }
    if (p[1] >= mField.mH)
    {
        p[1] = mField.mH;
        if (c.mHeadingY > 0.0f)
            c.mHeadingY = -c.mHeadingY, bounced = true;
    }
    if (bounced)
    {
        c.mAngle = headingAngle(c.mHeadingX, c.mHeadingY);
        // Velocity is rebuilt from the flipped heading at the same speed, so a bounce changes
        // direction but not pace.
        c.mVelX = c.mHeadingX * c.mSpeed;
        c.mVelY = c.mHeadingY * c.mSpeed;
    }

    const float start[2] = {c.mStartX, c.mStartY};
    for (int k = 0; k < mNumCoops; ++k)
    {
        const SCoop& coop = mCoops[k];
        float q[2] = {p[0], p[1]};
        float normal[2] = {0.0f, 0.0f};
        if (clipToCoop(c, coop, k, start, q, normal, false) == 0)
            continue;
        const float vn = c.mVelX * normal[0] + c.mVelY * normal[1];
        // Inward normal velocity is replaced by a tiny outward 0.01, leaving any motion along the
        // wall.
        if (vn < 0.0f)
        {
            c.mVelX += normal[0] * (0.01f - vn);
            c.mVelY += normal[1] * (0.01f - vn);
        }
        followVelocity(c);
        q[0] += 0.1f * normal[0];
        q[1] += 0.1f * normal[1];
        // After the first 0.1 nudge the loop runs at most once more, re-projecting onto the
        // surface through inCoop and nudging again.
        for (int nudges = 1; nudges < 2 && inCoop(c, coop, k, q, normal); ++nudges)
        {
            q[0] += 0.1f * normal[0];
            q[1] += 0.1f * normal[1];
        }
        p[0] = q[0];
        p[1] = q[1];
    }
    c.mX = p[0];
    c.mY = p[1];
}

// ---------------------------------------------------------------------------
// The coop shape
// ---------------------------------------------------------------------------

bool cChickenRun::inCoop(const SChicken& c, const SCoop& coop, int coopIndex, float point[2],
                         float* normal) const
{
    // The coop geometry is in coordinates relative to mCoopBounds' corner, so the point is shifted
    // in and, if moved, shifted back.
    float local[2] = {point[0] - coop.mCoopBounds.mX, point[1] - coop.mCoopBounds.mY};
    float n[2] = {0.0f, 0.0f};
    const bool area = inCoopArea(c, coop, coopIndex, local, n);
    // Both tests always run; when both hit, the circle's projection and normal overwrite the
    // area's.
    const bool circle = inCoopCircle(coop, local, n);
    if (!area && !circle)
        return false;
    point[0] = local[0] + coop.mCoopBounds.mX;
    point[1] = local[1] + coop.mCoopBounds.mY;
    if (normal != nullptr)
    {
        normal[0] = n[0];
        normal[1] = n[1];
    }
    return true;
}

bool cChickenRun::inCoopArea(const SChicken& c, const SCoop& coop, int coopIndex, float point[2],
                             float normal[2]) const
{
    // A chicken on this coop's ramp or in its hut passes through door areas and is only pushed by
    // edges not marked open; other chickens are also let through inner edges.
    const bool inside = c.mCoopIndex == coopIndex && c.mPenState >= kOnRamp;
    const sCoopVertex* vertices = coop.mGeometry->mVertices;
    bool any = false;
    cCoopAreaReader reader(coop.mGeometry->mAreas);
    sCoopArea area;
    while (reader.next(area))
    {
        if (area.mDoor && inside)
            continue;
        bool contained = true;
        // Containment requires the point strictly to one side of every edge, so areas are convex
        // loops and each vertex list holds mEdgeCount + 1 entries, the last closing the loop.
        for (int e = 0; e < area.mEdgeCount && contained; ++e)
        {
            const sCoopVertex& a = vertices[area.mVertexBytes[e] & kCoopVertexMask];
            const sCoopVertex& b = vertices[area.mVertexBytes[e + 1] & kCoopVertexMask];
            const float cross = (b.mX - a.mX) * (point[1] - a.mY) - (b.mY - a.mY) * (point[0] - a.mX);
            contained = cross < 0.0f;
        }
        if (!contained)
            continue;
        any = true;
        bool found = false;
        float bestDepth = 0.0f;
        float bestN[2] = {0.0f, 0.0f};
        for (int e = 0; e < area.mEdgeCount; ++e)
        {
            const uint8_t flags = area.mVertexBytes[e];
            const bool pushes = inside ? (flags & kCoopOpenEdge) == 0 : (flags & (kCoopOpenEdge | kCoopInnerEdge)) == 0;
            if (!pushes)
                continue;
            const sCoopVertex& a = vertices[flags & kCoopVertexMask];
            const sCoopVertex& b = vertices[area.mVertexBytes[e + 1] & kCoopVertexMask];
            const float ex = b.mX - a.mX;
            const float ey = b.mY - a.mY;
            const float len = length(ex, ey);
            const float nx = ey / len;
            const float ny = -ex / len;
            // Inside the area this depth is positive, so the smallest one picks the nearest
            // pushing edge; the point moves back onto it and the reported normal points out of the
            // area.
            const float depth = (point[0] - a.mX) * nx + (point[1] - a.mY) * ny;
            if (!found || depth < bestDepth)
            {
                found = true;
                bestDepth = depth;
                bestN[0] = nx;
                bestN[1] = ny;
            }
        }
        if (found)
        {
            point[0] -= bestDepth * bestN[0];
            point[1] -= bestDepth * bestN[1];
            normal[0] = -bestN[0];
            normal[1] = -bestN[1];
        }
        else
        {
            // With no pushing edge the point stays put and a default +x normal is reported.
            normal[0] = 1.0f;
            normal[1] = 0.0f;
        }
    }
    return any;
}

bool cChickenRun::inCoopCircle(const SCoop& coop, float point[2], float normal[2]) const
{
    const sCoopGeom& geom = *coop.mGeometry;
    for (int i = 0; i < geom.mNumCircles; ++i)
    {
        const sCoopCircle& circle = geom.mCircles[i];
        const float dx = point[0] - circle.mX;
        const float dy = point[1] - circle.mY;
        if (dx * dx + dy * dy >= circle.mRadius * circle.mRadius)
            continue;
        const float d = length(dx, dy);
        if (d < 0.01f)
        {
            // A point at the centre has no direction, so it goes to the circle's -x side.
            point[0] = circle.mX - circle.mRadius;
            point[1] = circle.mY;
            normal[0] = -1.0f;
            normal[1] = 0.0f;
        }
        else
        {
            normal[0] = dx / d;
            normal[1] = dy / d;
            point[0] = circle.mX + circle.mRadius * normal[0];
            point[1] = circle.mY + circle.mRadius * normal[1];
        }
        return true;
    }
    return false;
}

int cChickenRun::clipToCoop(const SChicken& c, const SCoop& coop, int coopIndex, const float start[2],
                            float end[2], float normal[2], bool skipInsideTest) const
{
    // Returns -1 when the end lies inside (end moved onto the surface), 0 for no contact, and 1
    // when the segment is cut short at a wall.
    if (!skipInsideTest && inCoop(c, coop, coopIndex, end, normal))
        return -1;
    const float ox = coop.mCoopBounds.mX;
    const float oy = coop.mCoopBounds.mY;
    const float s[2] = {start[0] - ox, start[1] - oy};
    float e[2] = {end[0] - ox, end[1] - oy};
    const bool circle = clipToCoopCircle(*coop.mGeometry, s, e, normal);
    // The area test runs on the segment already shortened by a circle hit, so any area wall it
    // finds is nearer and replaces the circle's point and normal.
    const bool area = clipToCoopArea(*coop.mGeometry, s, e, normal);
    if (!circle && !area)
        return 0;
    end[0] = e[0] + ox;
    end[1] = e[1] + oy;
    return 1;
}

bool cChickenRun::clipToCoopCircle(const sCoopGeom& geom, const float start[2], float end[2], float normal[2])
{
    const float dx = end[0] - start[0];
    const float dy = end[1] - start[1];
    const float dd = dx * dx + dy * dy;
    // A near-zero move counts as contact, with end = start and a zero normal, so ClampMotion
    // leaves velocity untouched.
    if (length(dx, dy) < 0.0001f)
    {
        end[0] = start[0];
        end[1] = start[1];
        normal[0] = 0.0f;
        normal[1] = 0.0f;
        return true;
    }
    float best = 2.0f;
    for (int i = 0; i < geom.mNumCircles; ++i)
    {
        const sCoopCircle& circle = geom.mCircles[i];
        const float cx = circle.mX - start[0];
        const float cy = circle.mY - start[1];
        const float dc = dx * cx + dy * cy;
        // Solves |start + t*d - centre|^2 = r^2 for t; a negative discriminant means the line
        // misses the circle.
        const float disc = dc * dc - dd * (cx * cx + cy * cy - circle.mRadius * circle.mRadius);
        if (disc < 0.0f)
            continue;
        const float root = static_cast<float>(std::sqrt(static_cast<double>(disc)));
        const float t1 = (dc - root) / dd;
        const float t2 = (dc + root) / dd;
        float t = 32.0f;
        if (t1 >= 0.0f)
            t = t1;
        // Takes the smallest root at or after the start (32 means none); from inside the circle
        // this is the exit point.
        if (t2 >= 0.0f && t2 < t)
            t = t2;
        if (t <= 1.0f && t < best)
        {
            end[0] = start[0] + dx * t;
            end[1] = start[1] + dy * t;
            // The end lies on the rim, so dividing by the radius gives a unit normal.
            normal[0] = (end[0] - circle.mX) / circle.mRadius;
            normal[1] = (end[1] - circle.mY) / circle.mRadius;
            best = t;
        }
    }
    return best < 2.0f;
}

bool cChickenRun::clipToCoopArea(const sCoopGeom& geom, const float start[2], float end[2], float normal[2])
{
    const float e0[2] = {end[0], end[1]};
    float best = 2.0f;
    for (int i = 0; i < geom.mNumEdges; ++i)
    {
        const sCoopEdge& edge = geom.mEdges[i];
        const sCoopVertex& a = geom.mVertices[edge.mStart];
        const sCoopVertex& b = geom.mVertices[edge.mEnd];
        // The wall's axis, its position, the direction it stops and the
        // extent along the other axis.
        const int axis = edge.mKind % 2 == 0 ? 0 : 1;
        const int other = 1 - axis;
        const float wall = axis == 0 ? a.mX : a.mY;
        const bool stopsDecrease = edge.mKind < 2;
        const bool crosses = stopsDecrease ? start[axis] >= wall && e0[axis] < wall
                                           : start[axis] <= wall && e0[axis] > wall;
        if (!crosses)
            continue;
        // Every wall is tested against the original end e0 so all t values share one scale and
        // best keeps the nearest.
        const float t = clampFloat((wall - start[axis]) / (e0[axis] - start[axis]), 0.0f, 1.0f);
        const float along = start[other] + t * (e0[other] - start[other]);
        const float aOther = other == 0 ? a.mX : a.mY;
        const float bOther = other == 0 ? b.mX : b.mY;
        // Kinds 0 and 3 run from the high end to the low end.
        const bool reversed = edge.mKind == 0 || edge.mKind == 3;
        const float low = reversed ? bOther : aOther;
        const float high = reversed ? aOther : bOther;
        if (along < low || along > high || !(t < best))
            continue;
        end[axis] = wall;
        end[other] = along;
        // The normal faces the side the motion came from: kind 0 blocks leftward crossing and
        // reports +x, kind 2 blocks rightward crossing and reports -x.
        static constexpr float kNormals[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
        normal[0] = kNormals[edge.mKind & 3][0];
        normal[1] = kNormals[edge.mKind & 3][1];
        best = t;
    }
    return best < 2.0f;
}

} // namespace Entity
