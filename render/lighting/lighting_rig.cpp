/*
 * Two lighting rigs work over a light array that they point at but do not own. Each setLights
 * stores the array and sorts its lights into per-type lists. The reducable rig also caps the array
 * at 16 lights, records a reach box for each light and selects them all; it can later narrow its
 * point lights to a box, and it rebuilds its best-light list after each change.
 * makeContextSafeCopy returns the rig itself when its flags allow. Otherwise it copies the rig,
 * and usually its lights, into a heap and moves each stored pointer to the new array.
 */
#include "render/lighting/lighting_rig.h"

#include <cstring>
#include <new>

#include "foundation/memory/heaps/memory_heap.h"

namespace
{

constexpr int kRigAlignment = 16;

bool isType(unsigned int type)
{
    // The enum value is converted to unsigned, so a negative value becomes large and fails as
    // well; the per-type accessors check this before indexing their arrays.
    return type < static_cast<unsigned int>(cHcLightSource::kNumLightTypes);
}

// Fills the per-type lists with the lights of each type, in array order, up
// to the capacity of a list.
template <unsigned int tCapacity>
void sortByType(cHcLightSource* lights, unsigned int count,
                uint32_t (&counts)[cHcLightSource::kNumLightTypes],
                cHcLightSource* (&lists)[cHcLightSource::kNumLightTypes][tCapacity])
{
    // Each type scans the whole array, so every list keeps array order. A light goes into the list
    // of each type whose bit it has, and lights beyond tCapacity are left out of that list.
    for (int type = 0; type < cHcLightSource::kNumLightTypes; ++type)
    {
        counts[type] = 0;
        for (unsigned int i = 0; i < count; ++i)
            if (lights[i].checkType(static_cast<cHcLightSource::eLightType>(type)) &&
                counts[type] < tCapacity)
                lists[type][counts[type]++] = &lights[i];
    }
}

// Copies `rig` into `heap`. Unless the rig shares its light array, the copy
// gets its own array, and every pointer into the old array is moved to the
// same position in the new one. The copy is never destroyed: it goes with
// the heap.
template <class tRig> cHcLightingRig* copyRig(const tRig& rig, cFxMemoryHeap& heap, unsigned int lightCount)
{
    void* place = heap.allocAligned(static_cast<int>(sizeof(tRig)), kRigAlignment);
    if (place == nullptr)
        return nullptr;
    tRig* copy = new (place) tRig(rig);
    // In these cases the copy keeps pointing at the original lights, because they are shared or
    // there are none to copy.
    if (rig.sharesData() || rig.mLights == nullptr || lightCount == 0)
        return copy;
    const int bytes = static_cast<int>(lightCount * sizeof(cHcLightSource));
    auto* lights = static_cast<cHcLightSource*>(heap.allocAligned(bytes, kRigAlignment));
    if (lights == nullptr)
    {
        // Rather no lights than lights that may be gone by the time it draws.
        copy->~tRig();
        heap.freeAligned(place, static_cast<int>(sizeof(tRig)));
        return nullptr;
    }
    for (unsigned int i = 0; i < lightCount; ++i)
        new (&lights[i]) cHcLightSource(rig.mLights[i]);
    copy->mLights = lights;
    // Each pointer keeps its index: one at rig.mLights + 3 becomes lights + 3. Null entries, such
    // as unused list slots, stay null.
    copy->forEachLightPointer(
        [&](cHcLightSource*& pointer)
        {
            if (pointer != nullptr)
                pointer = lights + (pointer - rig.mLights);
        });
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------
// Predetermined rig
// ---------------------------------------------------------------------------

void cHcLightingRigPredetermined::setLights(unsigned int count, cHcLightSource* lights)
{
    // A null array counts as no lights, so the type counts end at 0 and getLight returns null.
    if (lights == nullptr)
        count = 0;
    mLights = lights;
    mNumLights = count;
    mNumSelected = count;
    sortByType(lights, count, mNumLightsByType, mLightsByType);
}

cHcLightingRig* cHcLightingRigPredetermined::makeContextSafeCopy(cFxMemoryHeap& heap)
{
    if (isUsableAsIs())
        return this;
    return copyRig(*this, heap, mNumLights);
}

const cHcLightSource* cHcLightingRigPredetermined::getLight(unsigned int index) const
{
    return index < mNumLights && mLights != nullptr ? &mLights[index] : nullptr;
}

const cHcLightSource* cHcLightingRigPredetermined::getBestLight(unsigned int index) const
{
    return getLight(index);
}

unsigned int cHcLightingRigPredetermined::getNumBestLightsByType(cHcLightSource::eLightType type) const
{
    return isType(type) ? mNumLightsByType[type] : 0;
}

const cHcLightSource* cHcLightingRigPredetermined::getBestLightByType(unsigned int index,
                                                                      cHcLightSource::eLightType type) const
{
    return isType(type) && index < mNumLightsByType[type] ? mLightsByType[type][index] : nullptr;
}

uint64_t cHcLightingRigPredetermined::getSelected()
{
    // This builds a mask of the first mNumSelected bits; for example, 3 lights give 0b111 = 7. At
    // 64 or more every bit is set, because shifting a 64-bit value by 64 is undefined.
    return mNumSelected >= 64 ? ~uint64_t{0} : (uint64_t{1} << mNumSelected) - 1;
}

// ---------------------------------------------------------------------------
// Reducable rig
// ---------------------------------------------------------------------------

void cHcLightingRigReducable::setLights(unsigned int count, cHcLightSource* lights)
{
    if (lights == nullptr)
        count = 0;
    // The reach boxes and per-type lists hold only kMaxLights entries, so lights beyond that are
    // ignored.
    if (count > kMaxLights)
        count = kMaxLights;
    mLights = lights;
    mLightCount = count;
    mNumLights = count;
    // This is close to the largest float, so a non-point light's box spans all of space.
    constexpr float kEverywhere = 3.4e38f;
    for (unsigned int i = 0; i < count; ++i)
    {
        const cHcLightSource& light = lights[i];
        if (light.checkType(cHcLightSource::LIGHT_TYPE_POINT))
        {
            const float r = light.mRange;
            // The box is a cube around the light: position (10, 0, 0) with range 5 gives (5, -5,
            // -5) to (15, 5, 5).
            mReachMin[i].setXYZW(light.mPosition.x - r, light.mPosition.y - r, light.mPosition.z - r, 0.0f);
            mReachMax[i].setXYZW(light.mPosition.x + r, light.mPosition.y + r, light.mPosition.z + r, 0.0f);
        }
        else
        {
            mReachMin[i].setXYZW(-kEverywhere, -kEverywhere, -kEverywhere, 0.0f);
            mReachMax[i].setXYZW(kEverywhere, kEverywhere, kEverywhere, 0.0f);
        }
    }
    selectAll();
}

void cHcLightingRigReducable::selectAll()
{
    sortByType(mLights, mLightCount, mNumLightsByType, mLightsByType);
    mSelected = mLightCount >= 64 ? ~uint64_t{0} : (uint64_t{1} << mLightCount) - 1;
    rebuildBestLights();
}

void cHcLightingRigReducable::selectPointLightsOverlapping(const cFxVector4& min, const cFxVector4& max)
{
    // This is a reference to the point-light entry, so the list is refilled in place starting from
    // empty.
    uint32_t& count = mNumLightsByType[cHcLightSource::LIGHT_TYPE_POINT];
    cHcLightSource** list = mLightsByType[cHcLightSource::LIGHT_TYPE_POINT];
    count = 0;
    for (unsigned int i = 0; i < mLightCount; ++i)
    {
        if (!mLights[i].checkType(cHcLightSource::LIGHT_TYPE_POINT))
            continue;
        const cFxVector4& lightMin = mReachMin[i];
        const cFxVector4& lightMax = mReachMax[i];
        // The boxes overlap only when they overlap on all three axes. Equal edges count, so a
        // light max.x of 5 and a box min.x of 5 overlap.
        const bool overlaps = lightMax.x >= min.x && lightMax.y >= min.y && lightMax.z >= min.z &&
                              max.x >= lightMin.x && max.y >= lightMin.y && max.z >= lightMin.z;
        if (overlaps)
        {
            list[count++] = &mLights[i];
            mSelected |= uint64_t{1} << i;
        }
        else
            mSelected &= ~(uint64_t{1} << i);
    }
    rebuildBestLights();
}

void cHcLightingRigReducable::rebuildBestLights()
{
    mNumBestLights = 0;
    // The best lights are the per-type lists joined in type order (directional, point, spot) and
    // cut at kMaxBestLights, so point lights dropped by a reduction leave this list too.
    for (int type = 0; type < cHcLightSource::kNumLightTypes; ++type)
        for (uint32_t i = 0; i < mNumLightsByType[type] && mNumBestLights < kMaxBestLights; ++i)
            mBestLights[mNumBestLights++] = mLightsByType[type][i];
}

cHcLightingRig* cHcLightingRigReducable::makeContextSafeCopy(cFxMemoryHeap& heap)
{
    if (isUsableAsIs())
        return this;
    return copyRig(*this, heap, mLightCount);
}

const cHcLightSource* cHcLightingRigReducable::getLight(unsigned int index) const
{
    return index < mLightCount && mLights != nullptr ? &mLights[index] : nullptr;
}

const cHcLightSource* cHcLightingRigReducable::getBestLight(unsigned int index) const
{
    // This bound matters because rebuildBestLights does not clear entries beyond mNumBestLights.
    return index < mNumBestLights ? mBestLights[index] : nullptr;
}

unsigned int cHcLightingRigReducable::getNumBestLightsByType(cHcLightSource::eLightType type) const
{
    return isType(type) ? mNumLightsByType[type] : 0;
}

const cHcLightSource* cHcLightingRigReducable::getBestLightByType(unsigned int index,
                                                                  cHcLightSource::eLightType type) const
{
    return isType(type) && index < mNumLightsByType[type] ? mLightsByType[type][index] : nullptr;
}
