/*
 * Pushes each particle of a sprite batch out of a circular repulsor, keeps it inside a circular
 * play area, and fades it by how far it was moved. updateBatchFromLua reads the sprite table, both
 * circles and the joint list, turning each joint's polar theta and distance into an x, y offset.
 * update runs the batch's own update and then updateParticleSwarm. updateParticleSwarm adds each
 * offset to the play area's centre to get a rest place, and writes sprite k's position and alpha
 * for joint k from the circles and joint count the last read left.
 */
#include "entities/screen/particle_swarm.h"

#include <cmath>

#include "entities/screen/lua_entries.h"
#include "game/script/script.h"

namespace Entity
{

namespace
{
// "centre" {x, y} (kept unless both are numbers) and "radius" of the
// subtable, when the entity's table has it.
void readCircle(const Script::cScript& script, const char* name, cFortuneTellerParticleSwarm::sCircle& circle)
{
    lua_State* L = script.getLuaState();
    // Without the subtable the circle keeps its previous values; nothing was pushed, so nothing is
    // popped.
    if (!pushSubTable(L, name))
        return;
    // The centre is copied back only when the read succeeds, so a bad or missing "centre" leaves
    // the old one standing.
    cFxVector2 centre(circle.mX, circle.mY);
    if (script.tryStackReadXy("centre", centre))
    {
        circle.mX = centre.x;
        circle.mY = centre.y;
    }
    // Unlike the centre, the radius is replaced on every read of the subtable.
    circle.mRadius = script.stackReadFloat("radius");
    // Pops the subtable pushSubTable left, so the entity's table is back on top for the next read.
    lua_pop(L, 1);
}

// The unit vector of (x, y); +x for the zero vector, which has no direction.
cFxVector2 unit(float x, float y, float length)
{
    // Guards the division: a particle exactly on the repulsor's centre would give 0/0, so it is
    // pushed along +x instead.
    if (length > 0.0f)
        return cFxVector2(x / length, y / length);
    return cFxVector2(1.0f, 0.0f);
}
} // namespace

iEntity* cFortuneTellerParticleSwarm::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                                    cFxString<char> path, sFactoryData*)
{
    return create<cFortuneTellerParticleSwarm>(nullptr, owner, cFxString<char16_t>(path), script);
}

cFortuneTellerParticleSwarm::cFortuneTellerParticleSwarm(const iEntityOwner& owner, cFxString<char16_t> fullName,
                                                         Script::cScript& script)
    : cSpriteBatch(owner, Type, fullName, script)
{
}

bool cFortuneTellerParticleSwarm::update(float time, float timeStep)
{
    cSpriteBatch::update(time, timeStep);
    // The swarm runs after the batch's own update each frame, on the joints and circles as last
    // read.
    updateParticleSwarm();
    return true;
}

void cFortuneTellerParticleSwarm::updateBatchFromLua()
{
    const Script::cScript& script = getScript();
    lua_State* L = script.getLuaState();
    // readCircle and pushSubTable read fields of the table on top of the stack, so self must be
    // pushed first; popLuaSelf at the end balances it.
    pushLuaSelf();
    readSpriteTableFromLua();
    readCircle(script, "playArea", mPlayArea);
    readCircle(script, "cursorRepulsor", mRepulsor);
    if (pushSubTable(L, "particleJoints"))
    {
        // At most kMaxSprites entries are visited, so mJoints never overruns; the result becomes
        // the count updateParticleSwarm loops to.
        mJointCount = forEachEntry(L, kMaxSprites,
                                   [&](int k)
                                   {
                                       float theta = 0.0f;
                                       float distance = 0.0f;
                                       // A non-table entry still counts and gives a joint at the
                                       // play area's centre, (0, 0).
                                       if (lua_istable(L, -1))
                                       {
                                           theta = script.stackReadFloat("theta");
                                           distance = script.stackReadFloat("distance");
                                       }
                                       // Polar to Cartesian in double: theta 0 with distance 10
                                       // gives (10, 0).
                                       mJoints[k].mX = static_cast<float>(distance * std::cos(double(theta)));
                                       mJoints[k].mY = static_cast<float>(distance * std::sin(double(theta)));
                                   });
        lua_pop(L, 1);
    }
    popLuaSelf();
}

void cFortuneTellerParticleSwarm::updateParticleSwarm()
{
    // Squared radii let the test compare with squared distances, so only pushed particles need a
    // square root.
    const float repulsorSquared = mRepulsor.mRadius * mRepulsor.mRadius;
    const float playSquared = mPlayArea.mRadius * mPlayArea.mRadius;
    // The fade is complete once a particle has moved half the repulsor's radius: radius 40 makes
    // it fully transparent at 20 or more.
    const float fadeRadius = 0.5f * mRepulsor.mRadius;
    const float fadeSquared = fadeRadius * fadeRadius;
    for (int k = 0; k < mJointCount; ++k)
    {
        const float restX = mPlayArea.mX + mJoints[k].mX;
        const float restY = mPlayArea.mY + mJoints[k].mY;
        float px = restX;
        float py = restY;
        const float size = getSpriteSize(k);

        const float dx = px - mRepulsor.mX;
        const float dy = py - mRepulsor.mY;
        const float dSquared = dx * dx + dy * dy;
        // Only particles strictly inside the repulsor move, onto its rim along the line from its
        // centre: repulsor (0, 0) radius 10 and rest (3, 4) give distance 5, unit (0.6, 0.8), new
        // place (6, 8).
        if (dSquared < repulsorSquared)
        {
            const cFxVector2 d = unit(dx, dy, std::sqrt(dSquared));
            px = mRepulsor.mX + d.x * mRepulsor.mRadius;
            py = mRepulsor.mY + d.y * mRepulsor.mRadius;
            const float ex = px - mPlayArea.mX;
            const float ey = py - mPlayArea.mY;
            const float eSquared = ex * ex + ey * ey;
            // Squared distance from the play centre plus the squared sprite size is tested against
            // the squared play radius. With radius 100 and size 10, distance 99 gives 9801 + 100 ≤
            // 10000 and stays; distance 100 exceeds and is pulled in to 90.
            if (eSquared + size * size > playSquared)
            {
                const cFxVector2 e = unit(ex, ey, std::sqrt(eSquared));
                px = mPlayArea.mX + e.x * (mPlayArea.mRadius - size);
                py = mPlayArea.mY + e.y * (mPlayArea.mRadius - size);
            }
        }
        setSpritePos(k, cFxVector2(px, py));

        float alpha = 1.0f;
        // With no repulsor radius, fadeSquared would be zero, so the division is skipped and alpha
        // stays 1.
        if (mRepulsor.mRadius > 0.0f)
        {
            const float mx = px - restX;
            const float my = py - restY;
            // Radius 40, so fade radius 20, and a move of 10 give ratio 100 / 400 = 0.25 and alpha
            // 0.75; an unmoved particle keeps alpha 1.
            float ratio = (mx * mx + my * my) / fadeSquared;
            ratio = ratio < 0.0f ? 0.0f : ratio > 1.0f ? 1.0f : ratio;
            alpha = 1.0f - ratio;
        }
        setSpriteAlpha(k, alpha);
    }
}

} // namespace Entity
