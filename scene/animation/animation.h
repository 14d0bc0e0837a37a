// Skeletal animation clips (".ban" files, versions 0.2 to 0.6). A clip is one
// small object over its file image: the loader checks the image, fills the
// image's reserved slots with the locations of the bone records and key
// arrays (as offsets from the image start) and keeps every key in the image,
// decoding keys only when they are sampled. The version classes and their
// layouts live in scene/animation/animation_versions.h; everything else
// reads a clip through the virtual operations below.
#pragma once

#include <cstddef>
#include <cstdint>

class cFxBitArray;
class cFxMemoryHeap;
class cFxQuaternion;
class cFxVector4;

// Opaque: a clip holds at most one pointer to one and never reads it.
class cAnimationTriggersStream;

class cAnimation
{
public:
    // Records the current main heap as the owner of the object and the image.
    cAnimation();
    cAnimation(const cAnimation&) = delete;
    cAnimation& operator=(const cAnimation&) = delete;

    // Poses every bone whose map entry is not 0xFFFF at `time`: its
    // translation (w 1), its unit rotation and its scale (±1 from the bone's
    // mirror flag, w untouched) at the caller's index, whose bit is set in
    // `written`. Other entries and bits are untouched. `boneCount` is the
    // length of the caller's arrays and is not read.
    virtual void setAtTime(float time, const unsigned short* boneMap, unsigned int boneCount,
                           cFxQuaternion* rotations, cFxVector4* translations, cFxVector4* scales,
                           cFxBitArray& written) = 0;
    // Mixes the pose at `time` into the arrays: translations become
    // existingWeight · held + weight · sample, rotations the same with the
    // held rotation's sign turned towards the sample, then normalised; scales
    // are overwritten as in setAtTime.
    virtual void blendAtTime(float time, float weight, float existingWeight, const unsigned short* boneMap,
                             unsigned int boneCount, cFxQuaternion* rotations, cFxVector4* translations,
                             cFxVector4* scales, cFxBitArray& written) = 0;
    // The header name (terminated: the loader cuts a name that fills its
    // 64-byte field to 63 characters).
    virtual const char* getName() const;
    // How many characters of a bone name count: 16 for version 0.2, else 32.
    virtual unsigned int getMaxBoneNameLength() const = 0;
    virtual unsigned int getNumAnimationBones() const;
    // The bone's record, whose first field is its name; the name is not
    // terminated when it fills getMaxBoneNameLength() characters.
    virtual const char* getBoneName(unsigned int bone) = 0;
    // The bone's translation at `time`, w 1.
    virtual void getBoneTranslation(unsigned int bone, float time, cFxVector4* out) const = 0;
    // The decoded last or first translation key into x, y, z; w is left.
    virtual void getBoneLastFrameTranslation(unsigned int bone, cFxVector4* out) const = 0;
    virtual void getBoneFirstFrameTranslation(unsigned int bone, cFxVector4* out) const = 0;
    virtual unsigned int getFlags() const;
    virtual float getDuration() const;
    virtual void setTriggerStream(cAnimationTriggersStream* stream);
    // Null after loading until setTriggerStream.
    virtual cAnimationTriggersStream* getTriggerStream();
    // Always 0.
    virtual unsigned int getSize() const;
    // Returns the image to the owning heap.
    virtual ~cAnimation();

    // The deleting destructor gives the object back to the current main heap
    // (unload redirects the main heap to the owner first).
    static void operator delete(void* block, std::size_t size);

    // Loads the image of `size` bytes into `heap` (null: the current main
    // heap): the object is made there and takes over the image, which must
    // come from that heap. Null when the version is none of the five, the
    // layout does not fit in `size` bytes, a track has no keys, or the object
    // cannot be allocated; the image is then unchanged and still the caller's.
    // In thread-safe mode the main-heap switch's mutex and the main-heap
    // pointer are held throughout (the mutex is recursive).
    static cAnimation* load(unsigned char* data, unsigned int size, cFxMemoryHeap* heap);
    // The same from the current main heap, without redirection or locking.
    static cAnimation* load(unsigned char* data, unsigned int size);
    // Destroys the clip and frees its object and image to the heap that owns
    // them, whatever the main heap is. Null does nothing.
    static void unload(cAnimation* animation);
    // Why load refuses the image, or null when it would load it.
    static const char* findFault(const unsigned char* data, unsigned int size);

    // Set at start-up when clips may load off the main thread.
    static bool mIsThreadSafe;

protected:
    // Fills the fields the header gives, once the image is checked.
    void attach(unsigned char* image, unsigned int size);

    const unsigned char* image() const { return mImage; }

private:
    uint32_t mSize = 0;
    unsigned char* mImage = nullptr;
    cFxMemoryHeap* mHeap = nullptr;
    unsigned char* mHeader = nullptr;
    // The header's trigger slot is 4 bytes, too small for a pointer here: the
    // loader zeroes it and the pointer lives in the object.
    cAnimationTriggersStream* mTriggerStream = nullptr;
};
