// The audio entities a level's script places as Lua tables: an event
// (optionally positioned in 3D), a music cue, an event project with its sound
// data, and a reverb (the global preset, or a 3D zone). Each reads its table
// every update and turns it into calls on the audio manager; its own
// middleware calls are made under the manager's lock. They are updated on
// the main thread only.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector4.h"
#include "platform/audio/fmod.h"

namespace Audio
{
class cAudioManager;
}

namespace Entity
{

struct sFactoryData;

// One middleware event. Table keys: "soundEventName", "parentProject" and
// "SoundEventPath" (the event is "<parentProject>/<SoundEventPath>/<name>"),
// "position" (its presence makes the event 3D), "minimumRange",
// "maximumRange", "volume", "isPlaying" (the request; set false when the
// event ends) and "duration" (written, in seconds).
class cAudioEvent : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Made with the audio manager's instance.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);
    cAudioEvent(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                Audio::cAudioManager* manager);

    bool update(float time, float timeStep) override;
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    void aquireSoundEvent();
    void releaseSoundEvent();
    // immediate: at once; otherwise the event plays out its loops and ends.
    void stop(bool immediate = false);
    void sync3DAtributes();
    void resolveAudioCallback(FMOD_EVENT_CALLBACKTYPE type, void* param1, void* param2);
    static FMOD_RESULT eventCallBack(FMOD_EVENT* event, FMOD_EVENT_CALLBACKTYPE type, void* param1,
                                     void* param2, void* userData);

    FMOD::Event* getEvent() const { return mEvent; }
    bool isPlaying() const { return mPlaying; }
    bool is3D() const { return mIs3D; }

protected:
    ~cAudioEvent() override;

private:
    Audio::cAudioManager* mAudioManager;
    cFxString<char> mSoundEventName;
    cFxString<char> mParentProject;
    cFxString<char> mSoundEventPath;
    bool mAssetsLoaded = false;
    int mSoundDefIndex = 0;
    cFxVector4 mPosition{0.0f, 0.0f, 0.0f, 1.0f};
    cFxVector4 mVelocity{0.0f, 0.0f, 0.0f, 1.0f};
    cFxVector4 mOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    float mMinimumRange = 0.0f;
    float mMaximumRange = 10.0f;
    bool mAcquired = false;
    bool mPlaying = false;
    float mVolume = 1.0f;
    FMOD::Event* mEvent = nullptr;
    bool mIs3D = false;
};

// A cue of the interactive music system. Table keys: "musicCueName" (else
// "musicCueId"), "isPlaying" (the request), "isActive" and "isReady"
// (written).
class cAudioMusicCue : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Made with the factory data's audio manager.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);
    cAudioMusicCue(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                   Audio::cAudioManager* manager);

    bool update(float time, float timeStep) override;
    void loadAssets(cFxMemoryHeap&) override {}
    void unloadAssets() override;

    void start();
    void stop();
    void syncWithLua();
    void aquireMusicPrompt();

    int getCueId() const { return mCueId; }
    bool isPromptReady() const { return mPromptReady; }

private:
    // Takes the cue from the table.
    void readCue();

    Audio::cAudioManager* mAudioManager;
    int mCueId = -1;
    cFxString<char> mCueName;
    bool mPlaying = false;
    bool mPromptReady = false;
    FMOD::MusicPrompt* mPrompt = nullptr;
};

// An event project and its sound data. Table keys: "projectName", "file",
// "isLocalised" (the file lives in the language's folder below the media
// path) and "mediaPath" (the folder of its banks below the media path).
class cAudioProject : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Made with the audio manager's instance.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);
    cAudioProject(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                  Audio::cAudioManager* manager);

    // Until every group's data is ready: a group whose load failed because
    // the disc was out is loaded again.
    bool update(float time, float timeStep) override;
    // The heap is not used.
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    bool isLocalised() const { return mLocalised; }
    bool isLoaded() const { return mLoaded; }
    bool areAllGroupsReady() const { return mAllGroupsReady; }
    FMOD::EventProject* getProject() const { return mProject; }

private:
    Audio::cAudioManager* mAudioManager;
    cFxString<char> mProjectName;
    cFxString<char> mFile;
    bool mLoaded = false;
    bool mLocalised = false;
    bool mAllGroupsReady = false;
    FMOD::EventProject* mProject = nullptr;
};

// A reverb: the preset "soundReverbName" applied globally, or, with a
// "position" (and "minimumRange", "maximumRange"), a 3D reverb zone.
// "isActive" is the request (read only); "isReady" is written.
class cAudioReverb : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Made with the factory data's audio manager.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);
    cAudioReverb(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                 Audio::cAudioManager* manager);

    bool update(float time, float timeStep) override;
    void loadAssets(cFxMemoryHeap&) override { syncReverbName(); }
    void unloadAssets() override;

    void activate();
    void deactivate();
    cFxString<char> getReverbName() const { return mReverbName; }
    bool is3DReverb() const { return mIs3D; }
    bool isActive() const { return mActive; }
    void syncWithLua();
    void syncReverbName();
    void aquireSoundReverbProps();
    void update3DReverb();

    FMOD::EventReverb* get3DReverb() const { return m3DReverb; }

protected:
    ~cAudioReverb() override;

private:
    Audio::cAudioManager* mAudioManager;
    cFxString<char> mReverbName;
    cFxVector4 mPosition{0.0f, 0.0f, 0.0f, 0.0f};
    float mMinimumRange = 0.0f;
    float mMaximumRange = 10.0f;
    bool mReady = false;
    bool mActive = false;
    bool mIs3D = false;
    bool mApplied = false;
    FMOD::EventReverb* m3DReverb = nullptr;
    FMOD_REVERB_PROPERTIES mProperties = {};
};

// Deactivates the owner's global reverb entities named otherwise than
// `name`: the audio manager's notification when a reverb is applied.
void deactivateOtherGlobalReverbs(const iEntityOwner& owner, const cFxString<char>& name);

// Unloads and loads again every localised audio project of the manager's
// lists, so that each loads from the current language's audio folder. The
// language (below the entities) calls it through the hook the program
// installs with Language::setLocalisedAudioReload.
void reloadLocalisedAudio(cEntityMngr& entities);

} // namespace Entity
