// "fortuneTellerParticleSwarm": a sprite batch whose first sprites are
// particles resting at joints (polar offsets from the centre of a circular
// play area). A circular repulsor, typically following a pointer, pushes the
// particles inside it out onto its rim; a pushed particle stays inside the
// play area and fades with its distance from its rest place. The play area,
// the repulsor and the joints keep their last values while their tables are
// absent; joints past the 500th are not read.
#pragma once

#include "entities/screen/sprite_batch.h"

namespace Entity
{

class cFortuneTellerParticleSwarm : public cSpriteBatch
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    struct sCircle
    {
        float mX = 0.0f;
        float mY = 0.0f;
        float mRadius = 0.0f;
    };

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cFortuneTellerParticleSwarm(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script);

    // The batch's update (with this class's read), then updateParticleSwarm.
    bool update(float time, float timeStep) override;
    // "sprites", then "playArea", "cursorRepulsor" and "particleJoints".
    void updateBatchFromLua() override;
    // Places joint k's particle in sprite k and sets its alpha.
    virtual void updateParticleSwarm();

    int getJointCount() const { return mJointCount; }
    cFxVector2 getJoint(int index) const { return cFxVector2(mJoints[index].mX, mJoints[index].mY); }
    const sCircle& getPlayArea() const { return mPlayArea; }
    const sCircle& getRepulsor() const { return mRepulsor; }

private:
    // Rest offsets from the play area's centre.
    struct sJoint
    {
        float mX = 0.0f;
        float mY = 0.0f;
    } mJoints[kMaxSprites];
    int mJointCount = 0;
    sCircle mPlayArea;
    sCircle mRepulsor;
};

} // namespace Entity
