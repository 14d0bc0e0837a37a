/*
 * Runs the herding game entity: construction reads the Lua table, sizes the arrays and places the
 * coops in field coordinates, and the first update places the starting chickens on the main
 * thread. Each update then re-reads "running", "visible" and "padMask", moves the dogs to their
 * pointers, and, while running, respawns one penned chicken when the timer runs out and steps
 * every unpenned chicken. Stepping uses frame-start positions for the neighbour and threat lists,
 * then writes the chicken's feather emitter state into the table. Penning updates the coop count,
 * lock and scores. Render saves the draw state, draws unpenned chickens and the optional overlay,
 * then restores it.
 */
#include "entities/herding/chicken_run.h"

extern "C"
{
#include "lua.h"
}

#include <cmath>
#include <cstdint>

#include "foundation/debug/debug_stream.h"
#include "foundation/maths/random.h"
#include "game/script/script.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/fonts.h"

namespace Entity
{

namespace
{
// Inset of the playable field from "bounds" on every side, and the margin added to coop bounds and
// to the flock and threat reaches.
constexpr float kFieldInset = 12.0f;
constexpr float kSpriteSize = 24.0f;
// 24 squared: a spawn point nearer than 24 units to an earlier slot's chicken is rejected.
constexpr float kMinSpawnDistSq = 576.0f;

float randomUnit()
{
    // FxRand divided by kFxRandMax, used as a fraction for every random timer, speed and position
    // below.
    return static_cast<float>(FxRand()) / static_cast<float>(kFxRandMax);
}

int clampInt(int value, int low, int high)
{
    // When low exceeds high, low wins, because it is tested first.
    return value < low ? low : value > high ? high : value;
}

// The table at `key` of the table on top of the stack, made when missing;
// left on top.
void pushSubtable(lua_State* L, const char* key)
{
    // The stack grows by exactly one table either way; callers undo every push at once with
    // lua_settop.
    lua_getfield(L, -1, key);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        // After the copy, the parent sits at -3, so the copy is stored in it while the new table
        // stays on top.
        lua_setfield(L, -3, key);
    }
}

// A text box corner in whole pixels; a field of any size (or none) still
// gives a defined one.
int toPixel(float v)
{
    // NaN fails both comparisons and also gives 0, so the int cast never sees an out-of-range
    // value.
    return v > -1.0e6f && v < 1.0e6f ? static_cast<int>(v) : 0;
}

cHcTexture* findTexture(const cFxString<char>& name)
{
    return cHcTexture::find(cFxName<char>(name));
}
} // namespace

iEntity* cChickenRun::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                    sFactoryData*)
{
    return create<cChickenRun>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cChickenRun::cChickenRun(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                         Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script)
{
    // Keys with slashes, such as "bounds/x", address nested tables under this entity's path.
    const cFxString<char> self = getFullName();
    auto readInt = [&](const char* key) { return script.readInt(self, key); };
    auto readFloat = [&](const char* key) { return script.readFloat(self, key); };

    const int maxNumChickens = readInt("maxNumChickens");
    const int startNumChickens = readInt("startNumChickens");
    mNumFramesInWalkCycle = readInt("numFramesInWalkCycle");
    mLengthOfEachWalkCycleFrame = readFloat("lengthOfEachWalkCycleFrame");
    mWalkCycleImageCommonName = script.readString(self, "walkCycleImageCommonName");
    mWalkCycleIdleFrame = readInt("walkCycleIdleFrame");
    mNumFramesInScaredWalkCycle = readInt("numFramesInScaredWalkCycle");
    mLengthOfEachScaredWalkCycleFrame = readFloat("lengthOfEachScaredWalkCycleFrame");
    mScaredWalkCycleImageCommonName = script.readString(self, "scaredWalkCycleImageCommonName");
    mShadowTextureName = script.readString(self, "shadowTextureName");
    mLockLevel = readInt("lockLevel");
    mDrawDebugInfo = script.readBool(self, "drawDebugInfo");
    mRespawnBaseTime = readFloat("respawnBaseTime");
    mRespawnRandomTime = readFloat("respawnRandomTime");
    mMaxFlockDist = readFloat("maxFlockDist");
    mMaxThreatDist = readFloat("maxThreatDist");
    // Example: bounds x 100, w 600 gives mField.mX 112 and mW 576; positions are then relative to
    // (112, …).
    mField = {readFloat("bounds/x") + kFieldInset, readFloat("bounds/y") + kFieldInset,
              readFloat("bounds/w") - 2.0f * kFieldInset, readFloat("bounds/h") - 2.0f * kFieldInset};
    mSpawnX = readInt("spawnArea/x");
    mSpawnY = readInt("spawnArea/y");
    mSpawnW = readInt("spawnArea/w");
    mSpawnH = readInt("spawnArea/h");
    mPercentageChanceToSpawnInPriorityArea = readInt("percentageChanceToSpawnInPriorityArea");

    // Slot indices are 8-bit, and the first chickens must fit in the slots.
    mMaxNumChickens = clampInt(maxNumChickens, 0, kMaxChickens);
    if (maxNumChickens > kMaxChickens)
        cDebugStream::outputWarning("chickenRun %s: maxNumChickens %d is more than %d slots; %d are used\n",
                                    self.getCStr(), maxNumChickens, kMaxChickens, kMaxChickens);
    mChickenCount = clampInt(startNumChickens, 0, mMaxNumChickens);

    mTexName = script.readString(self, "texName");
    // May fail here because the reference texture is loaded later; loadAssets retries.
    mScaleKnown = findReferenceScale();
    const int numCoops = readInt("numCoops");
    // Clamped before the SCoop array is sized from it; a count of 0 gives an empty array and no
    // coops.
    mNumCoops = clampInt(numCoops, 0, kMaxCoops);
    if (numCoops > kMaxCoops)
        cDebugStream::outputWarning("chickenRun %s: numCoops %d is more than %d; %d are used\n", self.getCStr(),
                                    numCoops, kMaxCoops, kMaxCoops);
    mNumPlayers = readInt("numPlayers");
    const float coopBaseX = readFloat("coopBaseX");
    const float coopBaseY = readFloat("coopBaseY");
    // Sets mRunning, mVisible and mDogMask before the first update.
    refreshFromLua();

    // Zero-filled: slots never in play still take part in the neighbour
    // search and the spawn distance test.
    mChickens = new SChicken[static_cast<size_t>(mMaxNumChickens)]();
    mNeighbours = new SChicken*[static_cast<size_t>(mMaxNumChickens)]();
    mDogs = new SBowWow[kNumDogs]();
    mCoops = new SCoop[static_cast<size_t>(mNumCoops)]();

    // Coop positions in the table are screen-based, so subtracting the field origin turns them
    // into field coordinates.
    InitCoops(coopBaseX - mField.mX, coopBaseY - mField.mY);

    // Every slot starts penned; InitChicken frees the ones put into play.
    for (int i = 0; i < mMaxNumChickens; ++i)
    {
        mChickens[i].mIndex = static_cast<uint8_t>(i);
        mChickens[i].mPenState = kPenned;
    }
}

void cChickenRun::placeStartingChickens()
{
    // Set first so update never calls this again, even when mChickenCount is 0.
    mStartPlaced = true;
    for (int i = 0; i < mChickenCount; ++i)
        InitChicken(i, false);
    // The first respawn comes between base and base plus random seconds after placement.
    mRespawnTimer = mRespawnBaseTime + mRespawnRandomTime * randomUnit();
}

cChickenRun::~cChickenRun()
{
    delete[] mChickens;
    delete[] mNeighbours;
    delete[] mDogs;
    delete[] mCoops;
}

bool cChickenRun::findReferenceScale()
{
    cHcTexture* reference = findTexture(mTexName);
    if (reference == nullptr || reference->getWidth() == 0 || reference->getHeight() == 0)
        return false;
    // Example: a 48×32 reference gives scales 0.5 and 0.75, so that texture draws at 24×24 and
    // other frames keep the same ratio.
    mScaleX = kSpriteSize / static_cast<float>(reference->getWidth());
    mScaleY = kSpriteSize / static_cast<float>(reference->getHeight());
    return true;
}

void cChickenRun::loadAssets(cFxMemoryHeap& heap)
{
    cLuaEntity::loadAssets(heap);
    // The level's texture resources load their groups in their own
    // loadAssets, after every entity of the level is made: a reference
    // texture from one of them is found only now.
    if (!mScaleKnown)
    {
        mScaleKnown = findReferenceScale();
        if (!mScaleKnown)
            cDebugStream::outputWarning("chickenRun %s: no texture \"%s\" to size the chickens by; scale 1\n",
                                        getFullName().getCStr(), mTexName.getCStr());
    }
}

void cChickenRun::unloadAssets()
{
    cLuaEntity::unloadAssets();
}

void cChickenRun::refreshFromLua()
{
    Script::cScript& script = getScript();
    const cFxString<char> self = getFullName();
    mRunning = script.readBool(self, "running");
    mVisible = script.readBool(self, "visible");
    // Bit k+1 of "padMask" enables dog k; for example padMask 6 gives mask 3, dogs 0 and 1.
    mDogMask = script.readInt(self, "padMask") >> 1;
}

void cChickenRun::InitCoops(float offsetX, float offsetY)
{
    Script::cScript& script = getScript();
    for (int k = 0; k < mNumCoops; ++k)
    {
        // Coop tables are numbered from 1: coop index 0 reads "<self>/coop1".
        const cFxString<char> table = cFxString<char>::format("%s/coop%d", getFullName().getCStr(), k + 1);
        auto read = [&](const char* key) { return script.readFloat(table, key); };
        const float dx = offsetX + read("x");
        const float dy = offsetY + read("y");
        auto readRect = [&](const char* name) {
            const cFxString<char> prefix(name);
            // Rectangle corners move with the coop, but widths and heights are taken as they
            // stand.
            return SRect{read((prefix + "/x").getCStr()) + dx, read((prefix + "/y").getCStr()) + dy,
                         read((prefix + "/w").getCStr()), read((prefix + "/h").getCStr())};
        };
        SCoop& coop = mCoops[k];
        coop.mHutBox = readRect("hutBox");
        coop.mRamp = readRect("ramp");
        coop.mEntranceX = read("entranceCircle/x") + dx;
        coop.mEntranceY = read("entranceCircle/y") + dy;
        coop.mEntranceR = read("entranceCircle/r");
        coop.mEntranceAttractX = read("entranceAttractPoint/x") + dx;
        coop.mEntranceAttractY = read("entranceAttractPoint/y") + dy;
        coop.mHutAttractX = read("hutAttractPoint/x") + dx;
        coop.mHutAttractY = read("hutAttractPoint/y") + dy;
        coop.mFinishX = read("finishPoint/x") + dx;
        coop.mFinishY = read("finishPoint/y") + dy;
        coop.mCoopBounds = readRect("coopBounds");
        // A direction, so no offset is added.
        coop.mEntranceDirX = read("entranceDirection/x");
        coop.mEntranceDirY = read("entranceDirection/y");
        // All coops share one collision shape, placed at each coop's coopBounds corner.
        coop.mGeometry = &g_Geom;
        coop.mCount = 0;
        // A coop starts locked only for a lock level of 0 or below other than -1; -1 means coops
        // never lock.
        coop.mLocked = mLockLevel != -1 && 0 >= mLockLevel;
    }
}

void cChickenRun::placeCalm(SChicken& c)
{
    // About 30% of placements walk, for up to 7 s at speed 25 with a turn rate in [-30, 30]; the
    // rest stand still for up to 4 s.
    if (randomUnit() > 0.7f)
    {
        c.mMode = kWalking;
        c.mModeTimer = 7.0f * randomUnit();
        c.mSpeed = 25.0f;
        c.mTurnRate = 30.0f * (2.0f * randomUnit() - 1.0f);
    }
    else
    {
        c.mMode = kStanding;
        c.mModeTimer = 4.0f * randomUnit();
        c.mSpeed = 0.0f;
        c.mTurnRate = 0.0f;
    }
}

void cChickenRun::InitChicken(int slot, bool respawn)
{
    SChicken& c = mChickens[slot];
    // Overwrites all motion state, so a slot reused from a penned chicken keeps nothing but its
    // old position, which the spawn test may still see.
    c.mPenState = kFree;
    c.mCoopIndex = 0;
    c.mIndex = static_cast<uint8_t>(slot);
    c.mSpeed = 0.0f;
    c.mAngle = 0.0f;
    c.mHeadingX = 0.0f;
    c.mHeadingY = 1.0f;
    c.mFrameTimer = 0.0f;
    c.mFear = 0.0f;
    c.mFrame = static_cast<uint8_t>(mWalkCycleIdleFrame);

    // A priority area without width or height has no points: such a draw
    // falls back to the whole field.
    const bool areaUsable = mSpawnW > 0 && mSpawnH > 0;
    float x = 0.0f;
    float y = 0.0f;
    for (int tries = 0;; ++tries)
    {
        // With a percentage of 30, FxRand() % 100 falls below it for about 30 of the 100 residues,
        // so about 30% of draws use the priority area.
        if (FxRand() % 100 < mPercentageChanceToSpawnInPriorityArea && areaUsable)
        {
            // The sum is done in 64 bits before conversion; FxRand() % mSpawnW stays within
            // 0..mSpawnW-1.
            x = static_cast<float>(static_cast<int64_t>(mSpawnX) + FxRand() % mSpawnW);
            y = static_cast<float>(static_cast<int64_t>(mSpawnY) + FxRand() % mSpawnH);
        }
        else
        {
            x = mField.mW * randomUnit();
            y = mField.mH * randomUnit();
        }
        // A crowded field may have no free point left: the search ends.
        if (tries >= kMaxSpawnTries)
            break;
        bool rejected = false;
        for (int k = 0; k < mNumCoops && !rejected; ++k)
        {
            const SRect& b = mCoops[k].mCoopBounds;
            // Rejected inside any coop's bounds grown by 12 on each side.
            rejected = x > b.mX - kFieldInset && y > b.mY - kFieldInset && x < b.mX + b.mW + kFieldInset &&
                       y < b.mY + b.mH + kFieldInset;
        }
        // Only lower slots are compared, so chickens placed in one pass keep 24 units apart in
        // slot order.
        for (int j = 0; j < slot && !rejected; ++j)
        {
            const float dx = x - mChickens[j].mX;
            const float dy = y - mChickens[j].mY;
            rejected = dx * dx + dy * dy < kMinSpawnDistSq;
        }
        if (!rejected)
            break;
    }
    c.mTargetX = x;
    c.mTargetY = y;

    if (respawn)
    {
        c.mX = c.mTargetX;
        // Screen y = field y + mField.mY, so this starts 0 to 50 pixels above the top of the
        // screen, at the landing x.
        c.mY = -mField.mY - 50.0f * randomUnit();
        c.mMode = kDroppingIn;
        c.mModeTimer = 0.0f;
        // Heading (0, 1) points down the screen, so the chicken falls toward its target at 10 to
        // 20 units per second.
        c.mSpeed = 10.0f + 10.0f * randomUnit();
        c.mTurnRate = 0.0f;
    }
    else
    {
        c.mX = c.mTargetX;
        c.mY = c.mTargetY;
        placeCalm(c);
    }
    // Velocity always matches speed along the heading here; standing chickens get zero.
    c.mVelX = c.mSpeed * c.mHeadingX;
    c.mVelY = c.mSpeed * c.mHeadingY;
}

void cChickenRun::UpdateBowWows(float step)
{
    for (int k = 0; k < kNumDogs; ++k)
    {
        SBowWow& dog = mDogs[k];
        int x = 0;
        int y = 0;
        bool xValid = false;
        bool yValid = false;
        // A dog is inactive unless its mask bit is set, a source is installed, the source returns
        // true, and both coordinates are valid.
        if ((mDogMask & (1 << k)) == 0 || mPointerSource == nullptr ||
            !mPointerSource(static_cast<unsigned int>(k), x, xValid, y, yValid) || !xValid || !yValid)
        {
            dog.mActive = false;
            continue;
        }
        const float fieldX = static_cast<float>(x) - mField.mX;
        const float fieldY = static_cast<float>(y) - mField.mY;
        if (!dog.mActive)
        {
            // On the first active frame, previous equals current, so velocity is zero rather than
            // a jump from a stale position.
            dog.mX = dog.mPrevX = fieldX;
            dog.mY = dog.mPrevY = fieldY;
            dog.mVelX = dog.mVelY = 0.0f;
        }
        else
        {
            dog.mPrevX = dog.mX;
            dog.mPrevY = dog.mY;
            dog.mX = fieldX;
            dog.mY = fieldY;
            // Example: a move of 3 pixels in a 0.05 s step gives a velocity of 60 per second.
            dog.mVelX = (dog.mX - dog.mPrevX) / step;
            dog.mVelY = (dog.mY - dog.mPrevY) / step;
        }
        dog.mActive = true;
    }
}

bool cChickenRun::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // Placement waits for the main thread; see the constructor's comment.
    if (!mStartPlaced)
        placeStartingChickens();
    // Read before the dogs, so a padMask change applies in the same frame.
    refreshFromLua();
    UpdateBowWows(timeStep);
    if (mRunning)
        UpdateChickens(timeStep);
    return true;
}

void cChickenRun::UpdateChickens(float step)
{
    // Runs before the snapshot, so a chicken respawned this frame already takes part in the
    // searches.
    UpdateChickenSpawn(step);
    for (int i = 0; i < mMaxNumChickens; ++i)
    {
        // Snapshot of the frame-start positions: the searches below read mStartX/mStartY, so
        // chickens moved earlier in this loop do not change what later ones see.
        mChickens[i].mStartX = mChickens[i].mX;
        mChickens[i].mStartY = mChickens[i].mY;
    }
    // The reaches include the 12-unit inset; for example mMaxFlockDist 50 gives 62, squared 3844.
    const float flockReach = mMaxFlockDist + kFieldInset;
    const float flockReachSq = flockReach * flockReach;
    const float threatReach = mMaxThreatDist + kFieldInset;
    const float threatReachSq = threatReach * threatReach;
    for (int i = 0; i < mMaxNumChickens; ++i)
    {
        SChicken& c = mChickens[i];
        if (c.mPenState == kPenned)
            continue;
        int numNeighbours = 0;
        // Every other slot within reach is listed, penned or not; mNeighbours holds at most
        // mMaxNumChickens - 1 entries, so it fits.
        for (int j = 0; j < mMaxNumChickens; ++j)
        {
            if (j == i)
                continue;
            SChicken& other = mChickens[j];
            const float dx = other.mStartX - c.mStartX;
            const float dy = other.mStartY - c.mStartY;
            const float distSq = dx * dx + dy * dy;
            if (distSq <= flockReachSq)
            {
                // The distance is cached on the neighbour for the flocking step; it is overwritten
                // by the next chicken's search.
                other.mDistSq = distSq;
                mNeighbours[numNeighbours++] = &other;
            }
        }
        SBowWow* threats[kNumDogs];
        int numThreats = 0;
        for (int k = 0; k < kNumDogs; ++k)
        {
            const SBowWow& dog = mDogs[k];
            const float dx = dog.mX - c.mStartX;
            const float dy = dog.mY - c.mStartY;
            if (dog.mActive && dx * dx + dy * dy <= threatReachSq)
                threats[numThreats++] = &mDogs[k];
        }
        UpdateChicken(c, step, mNeighbours, numNeighbours, threats, numThreats);
        UpdateChickenParticles(c);
    }
}

void cChickenRun::UpdateChickenSpawn(float step)
{
    // Nothing respawns while every slot is counted as in play.
    if (mChickenCount == mMaxNumChickens)
        return;
    mRespawnTimer -= step;
    if (mRespawnTimer > 0.0f)
        return;
    // At most one chicken returns per expiry, the lowest penned slot; the timer is reset even when
    // none is found.
    for (int i = 0; i < mMaxNumChickens; ++i)
    {
        if (mChickens[i].mPenState == kPenned)
        {
            InitChicken(i, true);
            break;
        }
    }
    mRespawnTimer = mRespawnBaseTime + mRespawnRandomTime * randomUnit();
}

void cChickenRun::UpdateChickenParticles(const SChicken& chicken)
{
    lua_State* L = getScript().getLuaState();
    // Saved so the lua_settop below drops the self table and every subtable pushed, whatever their
    // number.
    const int top = lua_gettop(L);
    pushLuaSelf();
    pushSubtable(L, "featherParticleEmittersDetails");
    // Emitters are numbered from 1, so slot 0 drives "Feathers_1".
    const cFxString<char> name = cFxString<char>::format("Feathers_%d", chicken.mIndex + 1);
    pushSubtable(L, name.getCStr());
    // Feathers are on only while the chicken is afraid.
    lua_pushboolean(L, chicken.mFear > 0.0f);
    lua_setfield(L, -2, "active");
    pushSubtable(L, "position2D");
    // Screen coordinates: field position plus field origin.
    lua_pushnumber(L, chicken.mX + mField.mX);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, chicken.mY + mField.mY);
    lua_setfield(L, -2, "y");
    lua_settop(L, top);
}

void cChickenRun::penChicken(SChicken& chicken)
{
    // The chicken's mCoopIndex must be a valid coop index here.
    SCoop& coop = mCoops[chicken.mCoopIndex];
    chicken.mPenState = kPenned;
    ++coop.mCount;
    // With lock level 3, the third chicken penned into a coop locks it.
    if (mLockLevel != -1 && coop.mCount >= mLockLevel)
        coop.mLocked = true;

    Script::cScript& script = getScript();
    const cFxString<char> self = getFullName();
    if (mNumPlayers == 1)
    {
        // One player scores the total over all coops in "scores/[0]"; otherwise each coop's count
        // goes to the score slot of its own index.
        int sum = 0;
        for (int k = 0; k < mNumCoops; ++k)
            sum += mCoops[k].mCount;
        script.writeInt(self, "scores/[0]", sum);
    }
    else
    {
        script.writeInt(self, cFxString<char>::format("scores/[%d]", chicken.mCoopIndex), coop.mCount);
    }
    // Frees room for UpdateChickenSpawn to bring a chicken back.
    --mChickenCount;

    // Emitters are numbered from 1, for example "<intoCoopParticleName>1" for coop 0, under
    // g_level.
    const cFxString<char> emitter = cFxString<char>::format(
        "g_level/%s%d", script.readString(self, "intoCoopParticleName").getCStr(), chicken.mCoopIndex + 1);
    script.writeBool(emitter, "restartEmitter", true);
    script.writeBool(emitter, "isActive", true);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void cChickenRun::drawChicken(cHcDrawInterface& draw, const SChicken& c) const
{
    // A falling chicken always uses the scared cycle.
    const bool scared = c.mFear > 0.0f || c.mMode == kDroppingIn;
    const cFxString<char> name = cFxString<char>::format(
        "%s%02i", (scared ? mScaredWalkCycleImageCommonName : mWalkCycleImageCommonName).getCStr(), c.mFrame);
    const cHcPrimCoord screen{c.mX + mField.mX, c.mY + mField.mY};
    // A missing frame texture skips the sprite, but a falling chicken's shadow is still drawn.
    if (cHcTexture* texture = findTexture(name))
    {
        // Size is the texture size times the reference scale; the offset of minus half the size
        // centres the sprite on the position.
        const cHcPrimCoord size{static_cast<float>(texture->getWidth()) * mScaleX,
                                static_cast<float>(texture->getHeight()) * mScaleY};
        // Heading right: the mirrored addressing shows u from −1 to 0 flipped.
        const bool right = c.mAngle > 0.0f && c.mAngle < static_cast<float>(M_PI);
        const cHcUV uv0{right ? -1.0f : 0.0f, 0.0f};
        const cHcUV uv1{right ? 0.0f : 1.0f, 1.0f};
        draw.setTexture(texture, 0);
        draw.drawPrimitive(cHcSpriteRotateable(screen, {-size.mX * 0.5f, -size.mY * 0.5f}, size,
                                               cHcColour(1.0f, 1.0f, 1.0f, 1.0f), uv0, uv1, 0.0f),
                           0.0f);
    }
    if (c.mMode != kDroppingIn)
        return;
    if (cHcTexture* shadow = findTexture(mShadowTextureName))
    {
        const cHcPrimCoord size{static_cast<float>(shadow->getWidth()) * mScaleX,
                                static_cast<float>(shadow->getHeight()) * mScaleY};
        // The shadow marks the landing point, 12 pixels below it, at 40% alpha.
        const cHcPrimCoord landing{c.mTargetX + mField.mX, c.mTargetY + mField.mY + 12.0f};
        draw.setTexture(shadow, 0);
        draw.drawPrimitive(cHcSpriteRotateable(landing, {-size.mX * 0.5f, -size.mY * 0.5f}, size,
                                               cHcColour(1.0f, 1.0f, 1.0f, 0.4f), {0.0f, 0.0f}, {1.0f, 1.0f},
                                               0.0f),
                           0.0f);
    }
}

void cChickenRun::render()
{
    if (!mVisible)
        return;
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    Graphics::resetRenderStates();
    eHcFilterMode mag = HC_FILTER_MODE_LINEAR;
    eHcFilterMode min = HC_FILTER_MODE_LINEAR;
    eHcFilterMode mip = HC_FILTER_MODE_LINEAR;
    // Saved to be restored after drawing; mirror wrap is needed for the flipped UVs in
    // drawChicken.
    draw.getFilterMode(mag, min, mip, 0);
    draw.setFilterMode(HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, 0, false);
    const eHcTextureAddrMode wrap = Graphics::setTextureWrapMode(HC_TEXTURE_ADDR_MODE_MIRROR);
    draw.setFrameAlphaMode(FIXED_ALPHA_MODE_BLEND);
    draw.mWii.startDrawPrimitives();
    for (int i = 0; i < mMaxNumChickens; ++i)
    {
        if (mChickens[i].mPenState != kPenned)
            drawChicken(draw, mChickens[i]);
    }
    if (mDrawDebugInfo)
        drawDebugInfo(draw);
    draw.mWii.endDrawPrimitives();
    Graphics::setTextureWrapMode(wrap);
    draw.setFilterMode(mag, min, mip, 0, false);
    // The alpha mode is switched off rather than restored to a saved value.
    draw.setFrameAlphaMode(FIXED_ALPHA_MODE_DISABLE);
}

cHcColour cChickenRun::debugEdgeColour(int edge)
{
    // Negative edges give a negative remainder and fall to green.
    switch (edge % 3)
    {
    case 0:
        return cHcColour(1.0f, 0.0f, 0.0f, 1.0f);
    case 1:
        return cHcColour(0.0f, 0.0f, 1.0f, 1.0f);
    default:
        return cHcColour(0.0f, 1.0f, 0.0f, 1.0f);
    }
}

void cChickenRun::drawDebugInfo(cHcDrawInterface& draw) const
{
    for (int k = 0; k < mNumCoops; ++k)
    {
        const SCoop& coop = mCoops[k];
        const SRect& hut = coop.mHutBox;
        const SRect& ramp = coop.mRamp;
        // Translucent hut in red and ramp in green, converted from field to screen by
        // addFieldOrigin.
        debug_drawQuad(draw, hut.mX, hut.mY, hut.mW, hut.mH, cHcColour(1, 0, 0, 0.2f), true);
        debug_drawQuad(draw, ramp.mX, ramp.mY, ramp.mW, ramp.mH, cHcColour(0, 1, 0, 0.2f), true);
        const struct
        {
            float x, y;
            cHcColour colour;
        } marks[] = {
            {coop.mHutAttractX, coop.mHutAttractY, cHcColour(1, 0, 0, 0.5f)},
            {coop.mEntranceAttractX, coop.mEntranceAttractY, cHcColour(1, 0, 1, 0.5f)},
            {coop.mEntranceX, coop.mEntranceY, cHcColour(1, 1, 0, 0.5f)},
            {coop.mFinishX, coop.mFinishY, cHcColour(0, 1, 0, 0.5f)},
            {coop.mEntranceX, coop.mEntranceY, cHcColour(0, 0, 1, 0.5f)},
        };
        // Each point is drawn as a 5×5 square from its corner, not centred on it.
        for (const auto& mark : marks)
            debug_drawQuad(draw, mark.x, mark.y, 5.0f, 5.0f, mark.colour, true);
    }
    if (mNumCoops == 0)
        return;
    // The shared shape, placed at the first coop.
    const float originX = mCoops[0].mCoopBounds.mX;
    const float originY = mCoops[0].mCoopBounds.mY;
    const sCoopGeom& geom = g_Geom;
    NSBFont::cFont* font = Font::getFontNamed("orva20");
    for (int e = 0; e < geom.mNumEdges; ++e)
    {
        const sCoopEdge& edge = geom.mEdges[e];
        const sCoopVertex& a = geom.mVertices[edge.mStart];
        const sCoopVertex& b = geom.mVertices[edge.mEnd];
        debug_drawLine(draw, a.mX + originX, a.mY + originY, b.mX + originX, b.mY + originY, debugEdgeColour(e),
                       true);
        if (font == nullptr)
            continue;
        // Each edge labels both ends, so a shared vertex is labelled once per edge that uses it.
        for (const int vertex : {edge.mStart, edge.mEnd})
        {
            const sCoopVertex& v = geom.mVertices[vertex];
            // Label boxes are 100×50, with their corner placed 18 left of and 37 above the vertex.
            const Graphics::sRect box{toPixel(v.mX + originX + mField.mX - 18.0f),
                                      toPixel(v.mY + originY + mField.mY - 37.0f), 100, 50};
            Font::renderEx(*font, cFxString<char16_t>(cFxString<char>::format("%d", vertex)), box,
                           Font::renderExVars{}, 0.0f);
        }
    }
}

void cChickenRun::debug_drawQuad(cHcDrawInterface& draw, float x, float y, float w, float h,
                                 const cHcColour& colour, bool addFieldOrigin) const
{
    // False means the coordinates are already in screen space.
    if (addFieldOrigin)
    {
        x += mField.mX;
        y += mField.mY;
    }
    draw.drawPrimitive(cHcDrawPrimRectCol({x, y}, {w, h}, colour), 0.0f, false);
}

void cChickenRun::debug_drawLine(cHcDrawInterface& draw, float x0, float y0, float x1, float y1,
                                 const cHcColour& colour, bool addFieldOrigin) const
{
    if (addFieldOrigin)
    {
        x0 += mField.mX;
        y0 += mField.mY;
        x1 += mField.mX;
        y1 += mField.mY;
    }
    draw.drawPrimitive(cHcDrawPrimLine({x0, y0}, {x1, y1}, colour), 0.0f);
}

} // namespace Entity
