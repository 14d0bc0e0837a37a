// Lighting rigs: the set of lights offered to a model draw, its best lights
// of each type, and the lights it has selected.
//
// A rig points at its owner's light array and never owns it, except in a
// copy made for a deferred draw, which lives in that draw's heap. Rigs hold
// no shared state: each is used by one thread at a time.
#pragma once

#include <cstdint>

#include "render/draw/colour.h"
#include "render/lighting/context_element.h"
#include "render/lighting/light_source.h"

class cFxMemoryHeap;

class cHcLightingRig : public cHcContextElement
{
public:
    // A rig that stays valid for a draw deferred beyond the frame's draw
    // call: the rig itself when it may be used as it is, else a copy in
    // `heap` (null when the heap has no room).
    virtual cHcLightingRig* makeContextSafeCopy(cFxMemoryHeap& heap) = 0;
    // Light i of the light array; null beyond it.
    virtual const cHcLightSource* getLight(unsigned int index) const = 0;
    virtual const cHcColour& getAmbient() const = 0;
    virtual float calcPriority(const cHcLightSource& light) const = 0;
    virtual bool isLightAllowed(const cHcLightSource& light) const = 0;
    virtual unsigned int getNumBestLights() const = 0;
    virtual const cHcLightSource* getBestLight(unsigned int index) const = 0;
    virtual unsigned int getNumBestLightsByType(cHcLightSource::eLightType type) const = 0;
    // Entry i of the best lights of a type; null beyond them.
    virtual const cHcLightSource* getBestLightByType(unsigned int index,
                                                     cHcLightSource::eLightType type) const = 0;
    // Bit i set: light i is selected.
    virtual uint64_t getSelected() = 0;
    virtual void selectAll() {}
    virtual ~cHcLightingRig() = default;

    uint32_t mNumLights = 0;
    uint32_t mReserved = 0;
};

// A rig whose lights are all selected, sorted by type in array order.
class cHcLightingRigPredetermined : public cHcLightingRig
{
public:
    static constexpr unsigned int kMaxLightsPerType = 16;

    // Takes the first `count` lights of `lights` (none for 0 or null). Lights
    // beyond 16 of one type are left out of that type's list.
    void setLights(unsigned int count, cHcLightSource* lights);

    cHcLightingRig* makeContextSafeCopy(cFxMemoryHeap& heap) override;
    const cHcLightSource* getLight(unsigned int index) const override;
    const cHcColour& getAmbient() const override { return mAmbient; }
    float calcPriority(const cHcLightSource&) const override { return 1.0f; }
    bool isLightAllowed(const cHcLightSource&) const override { return true; }
    unsigned int getNumBestLights() const override { return mNumSelected; }
    const cHcLightSource* getBestLight(unsigned int index) const override;
    unsigned int getNumBestLightsByType(cHcLightSource::eLightType type) const override;
    const cHcLightSource* getBestLightByType(unsigned int index,
                                             cHcLightSource::eLightType type) const override;
    uint64_t getSelected() override;

    // Calls f with every pointer into the light array, so that a copy can
    // move them to its own array.
    template <class tFunction> void forEachLightPointer(tFunction&& f)
    {
        for (auto& list : mLightsByType)
            for (cHcLightSource*& light : list)
                f(light);
    }

    uint32_t mNumSelected = 0;
    uint32_t mNumLightsByType[cHcLightSource::kNumLightTypes] = {};
    cHcLightSource* mLights = nullptr;
    cHcLightSource* mLightsByType[cHcLightSource::kNumLightTypes][kMaxLightsPerType] = {};
    cHcColour mAmbient;
};

// A rig that narrows its point lights to those whose reach touches a box.
// Each light reaches a box: for a point light its position ± its range in x,
// y and z; lights of other types reach everywhere.
class cHcLightingRigReducable : public cHcLightingRig
{
public:
    static constexpr unsigned int kMaxLights = 16;
    static constexpr unsigned int kMaxBestLights = 20;

    // Takes the first `count` lights of `lights` (at most 16), works out the
    // box each reaches and selects them all.
    void setLights(unsigned int count, cHcLightSource* lights);
    // Keeps the point lights whose box overlaps [min, max] (touching counts)
    // and deselects the others; lights of other types keep their state.
    void selectPointLightsOverlapping(const cFxVector4& min, const cFxVector4& max);

    cHcLightingRig* makeContextSafeCopy(cFxMemoryHeap& heap) override;
    const cHcLightSource* getLight(unsigned int index) const override;
    const cHcColour& getAmbient() const override { return mAmbient; }
    float calcPriority(const cHcLightSource&) const override { return 1.0f; }
    bool isLightAllowed(const cHcLightSource&) const override { return true; }
    unsigned int getNumBestLights() const override { return mNumBestLights; }
    const cHcLightSource* getBestLight(unsigned int index) const override;
    unsigned int getNumBestLightsByType(cHcLightSource::eLightType type) const override;
    const cHcLightSource* getBestLightByType(unsigned int index,
                                             cHcLightSource::eLightType type) const override;
    uint64_t getSelected() override { return mSelected; }
    // Every light selected again, as after setLights.
    void selectAll() override;

    // Calls f with every pointer into the light array.
    template <class tFunction> void forEachLightPointer(tFunction&& f)
    {
        for (auto& list : mLightsByType)
            for (cHcLightSource*& light : list)
                f(light);
        for (cHcLightSource*& light : mBestLights)
            f(light);
    }

    uint32_t mLightCount = 0;
    cHcLightSource* mLights = nullptr;
    cFxVector4 mReachMin[kMaxLights];
    cFxVector4 mReachMax[kMaxLights];
    uint32_t mNumLightsByType[cHcLightSource::kNumLightTypes] = {};
    cHcLightSource* mLightsByType[cHcLightSource::kNumLightTypes][kMaxLights] = {};
    uint32_t mNumBestLights = 0;
    cHcLightSource* mBestLights[kMaxBestLights] = {};
    uint64_t mSelected = 0;
    cHcColour mAmbient;

private:
    void rebuildBestLights();
};
