// The herding mini-game ("chickenRun"): chickens wander, flock and flee from
// up to four dogs that follow the players' pointers; a chicken driven up a
// coop's ramp into its hut is penned, the score goes into the entity's
// table, the coop's feather emitter is told to restart, and after a while
// the chicken drops back in from the top of the screen. Everything is drawn
// in 2D over the frame.
//
// Positions are in field coordinates: the table's "bounds" shrunk by 12 on
// every side, with its corner as origin (screen = field + origin). A coop's
// collision shape (coop_geometry.h) is placed at its "coopBounds" corner.
//
// The pointers live above the entities: the program installs the query the
// dogs read them through (setPointerSource); without one every dog stays
// inactive. Random numbers come from the program's one rand (FxRand).
//
// Main thread only, but for construction, which runs on the worker with the
// level.
#pragma once

#include <cstdint>

#include "entities/herding/coop_geometry.h"
#include "entities/lua/lua_entity.h"
#include "foundation/text/string.h"

class cHcDrawInterface;
class cHcColour;

namespace Entity
{

struct sFactoryData;

// The nearest obstacle ahead of a chicken.
struct SHitData
{
    float mDistance;
    float mForce;
    float mNormalX;
    float mNormalY;
    bool mHit;
};

class cChickenRun : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static constexpr int kNumDogs = 4;
    // Chicken indices are 8-bit.
    static constexpr int kMaxChickens = 256;
    static constexpr int kMaxCoops = 256;
    // Above this, a spawn point is taken even when it is rejected.
    static constexpr int kMaxSpawnTries = 1000;

    enum eMode : uint8_t
    {
        kStanding = 0,
        kWalking = 1,
        kDroppingIn = 5,
    };
    enum ePenState : uint8_t
    {
        kFree = 0,
        kAtEntrance = 1,
        kOnRamp = 2,
        kInHut = 3,
        kPenned = 4,
    };

    struct SRect
    {
        float mX, mY, mW, mH;
    };

    struct SCoop
    {
        SRect mHutBox;
        SRect mRamp;
        float mEntranceX, mEntranceY, mEntranceR;
        float mEntranceDirX, mEntranceDirY;
        float mEntranceAttractX, mEntranceAttractY;
        float mHutAttractX, mHutAttractY;
        float mFinishX, mFinishY;
        SRect mCoopBounds;
        const sCoopGeom* mGeometry;
        int32_t mCount;
        bool mLocked;
    };

    struct SBowWow
    {
        float mX, mY;
        float mPrevX, mPrevY;
        float mVelX, mVelY;
        bool mActive;
    };

    struct SChicken
    {
        float mTargetX, mTargetY;
        float mX, mY;
        float mVelX, mVelY;
        float mSpeed;
        float mAngle;
        float mHeadingX, mHeadingY;
        float mModeTimer;
        float mFrameTimer;
        float mTurnRate;
        float mFear;
        uint8_t mMode;
        uint8_t mCoopIndex;
        uint8_t mPenState;
        uint8_t mFrame;
        uint8_t mIndex;
        float mStartX, mStartY;
        // Scratch of this frame's neighbour search and flocking.
        float mDistSq;
        float mDirX, mDirY;
    };

    // The pointer of a controller channel in screen pixels: false when there
    // is no controller; otherwise each coordinate says whether it is valid.
    using tPointerSource = bool (*)(unsigned int channel, int& x, bool& xValid, int& y, bool& yValid);
    static void setPointerSource(tPointerSource source) { mPointerSource = source; }
    static tPointerSource getPointerSource() { return mPointerSource; }

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads the whole table and places the coops. The first chickens are
    // placed by the first update (placeStartingChickens): construction runs
    // on the worker, and the random draws of their placement must not
    // interleave with those the main thread makes meanwhile, or no two runs
    // would place them alike.
    cChickenRun(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                Script::cScript& script);

    // Dogs always; chickens only while "running". Always true.
    bool update(float time, float timeStep) override;
    // Only while "visible".
    void render() override;
    // Sizes the chickens by the reference texture when construction could
    // not find it (it is loaded with the level's texture resources).
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    // "running", "visible" and "padMask".
    void refreshFromLua();

    // The first startNumChickens chickens and the respawn timer; once, by
    // the first update at the latest.
    void placeStartingChickens();
    bool areStartingChickensPlaced() const { return mStartPlaced; }
    void InitCoops(float offsetX, float offsetY);
    void InitChicken(int slot, bool respawn);
    void UpdateChickenSpawn(float step);
    void UpdateBowWows(float step);
    void UpdateChickens(float step);
    void UpdateChickenParticles(const SChicken& chicken);
    // Into the coop of the chicken's coop index, for good.
    void penChicken(SChicken& chicken);

    // One chicken's frame: steering, motion, pen state and collision.
    void UpdateChicken(SChicken& c, float step, SChicken** neighbours, int numNeighbours, SBowWow** threats,
                       int numThreats);
    void steerFromBowWows(SChicken& c, float force[2], SBowWow** threats, int count);
    void steerToFlock(SChicken& c, float force[2], float step, SChicken** neighbours, int count);
    void steerToAvoidObstacles(SChicken& c, float force[2], float step);
    void checkForBoundary(SHitData& hit, float force[2], const float start[2], const float heading[2],
                          const float probe[2], float lookAhead);
    bool boundaryPush(float x, float y, float force[2], float out[2]) const;
    void checkForCoops(SHitData& hit, float force[2], const float start[2], const float heading[2],
                       const float probe[2], float lookAhead, const SChicken& c);
    static bool isInHut(const SRect& rect, float x, float y);
    // Pushes a point (field coordinates) out of the coop's solid areas and
    // circle; true when it was inside. The normal is optional.
    bool inCoop(const SChicken& c, const SCoop& coop, int coopIndex, float point[2], float* normal) const;
    bool inCoopArea(const SChicken& c, const SCoop& coop, int coopIndex, float point[2], float normal[2]) const;
    bool inCoopCircle(const SCoop& coop, float point[2], float normal[2]) const;
    // 0 no hit, 1 the step start → end was shortened, −1 the end lay inside
    // and was pushed out.
    int clipToCoop(const SChicken& c, const SCoop& coop, int coopIndex, const float start[2], float end[2],
                   float normal[2], bool skipInsideTest) const;
    // In geometry coordinates.
    static bool clipToCoopCircle(const sCoopGeom& geom, const float start[2], float end[2], float normal[2]);
    static bool clipToCoopArea(const sCoopGeom& geom, const float start[2], float end[2], float normal[2]);
    void ClampMotion(SChicken& c, float p[2]);
    static void truncate(float v[2], float limit);

    void debug_drawQuad(cHcDrawInterface& draw, float x, float y, float w, float h, const cHcColour& colour,
                        bool addFieldOrigin) const;
    void debug_drawLine(cHcDrawInterface& draw, float x0, float y0, float x1, float y1, const cHcColour& colour,
                        bool addFieldOrigin) const;
    // Edge e of the debug overlay: red, blue, green by e mod 3.
    static cHcColour debugEdgeColour(int edge);

    // State, for the program's tests and tools.
    int getMaxNumChickens() const { return mMaxNumChickens; }
    int getChickenCount() const { return mChickenCount; }
    int getNumCoops() const { return mNumCoops; }
    int getNumPlayers() const { return mNumPlayers; }
    int getLockLevel() const { return mLockLevel; }
    int getDogMask() const { return mDogMask; }
    bool isRunning() const { return mRunning; }
    bool isVisible() const { return mVisible; }
    float getRespawnTimer() const { return mRespawnTimer; }
    void setRespawnTimer(float seconds) { mRespawnTimer = seconds; }
    const SRect& getField() const { return mField; }
    float getScaleX() const { return mScaleX; }
    float getScaleY() const { return mScaleY; }
    SChicken& getChicken(int slot) { return mChickens[slot]; }
    SCoop& getCoop(int coop) { return mCoops[coop]; }
    SBowWow& getDog(int dog) { return mDogs[dog]; }

protected:
    ~cChickenRun() override;

private:
    // The scale of a 24-pixel sprite from the reference texture; false while
    // no texture of that name is loaded.
    bool findReferenceScale();
    // Standing or walking after a first placement or a landing.
    void placeCalm(SChicken& c);
    // The coop index a chicken entering a hut at field x gets.
    uint8_t hutCoopIndex(float x) const;
    // Points a chicken at (seek) with the desired speed.
    void seek(const SChicken& c, float force[2], float x, float y, float desired) const;
    void drawChicken(cHcDrawInterface& draw, const SChicken& c) const;
    void drawDebugInfo(cHcDrawInterface& draw) const;

    inline static tPointerSource mPointerSource = nullptr;

    cFxString<char> mTexName;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    bool mScaleKnown = false;
    bool mStartPlaced = false;
    int mMaxNumChickens = 0;
    int mChickenCount = 0;
    int mWalkCycleIdleFrame = 0;
    int mPercentageChanceToSpawnInPriorityArea = 0;
    float mLengthOfEachWalkCycleFrame = 0.0f;
    cFxString<char> mWalkCycleImageCommonName;
    int mNumFramesInScaredWalkCycle = 0;
    float mLengthOfEachScaredWalkCycleFrame = 0.0f;
    cFxString<char> mScaredWalkCycleImageCommonName;
    cFxString<char> mShadowTextureName;
    int mNumCoops = 0;
    int mNumPlayers = 0;
    int mNumFramesInWalkCycle = 0;
    int mLockLevel = -1;
    float mMaxFlockDist = 0.0f;
    float mMaxThreatDist = 0.0f;
    SRect mField = {};
    int mSpawnX = 0, mSpawnY = 0, mSpawnW = 0, mSpawnH = 0;
    float mRespawnBaseTime = 0.0f;
    float mRespawnRandomTime = 0.0f;
    float mRespawnTimer = 0.0f;
    int mDogMask = 0;
    bool mRunning = false;
    bool mVisible = false;
    bool mDrawDebugInfo = false;
    SChicken* mChickens = nullptr;
    SChicken** mNeighbours = nullptr;
    SBowWow* mDogs = nullptr;
    SCoop* mCoops = nullptr;
};

} // namespace Entity
