// The sets of a shader group file: a shader's name with one technique set per
// platform, and a platform's techniques, preferred first.
#pragma once

#include "foundation/memory/temporary.h"
#include "foundation/text/string.h"
#include "render/shaders/shader_list.h"

class cHcShaderTechnique;

class cHcPlatformTechniqueSet : public cHcTemporary
{
public:
    static constexpr int kMaxTechniques = 8;

    cHcPlatformTechniqueSet() = default;
    cHcPlatformTechniqueSet(const cHcPlatformTechniqueSet&) = delete;
    cHcPlatformTechniqueSet& operator=(const cHcPlatformTechniqueSet&) = delete;
    ~cHcPlatformTechniqueSet() override;

    void setPlatform(const cFxString<char>& platform) { mPlatform = platform; }
    const cFxString<char>& getPlatform() const { return mPlatform; }

    bool insertItem(cHcShaderTechnique* technique);
    int getItemCount() const { return mItems.getCount(); }
    cHcShaderTechnique* getItem(int index) const;
    // Destroys every technique but the first.
    void destroyAllButFirst();

private:
    cFxString<char> mPlatform;
    tHcShaderList<cHcShaderTechnique*, kMaxTechniques> mItems;
};

class cHcMultiPlatformShaderSet : public cHcTemporary
{
public:
    static constexpr int kMaxPlatforms = 8;

    cHcMultiPlatformShaderSet() = default;
    cHcMultiPlatformShaderSet(const cHcMultiPlatformShaderSet&) = delete;
    cHcMultiPlatformShaderSet& operator=(const cHcMultiPlatformShaderSet&) = delete;
    ~cHcMultiPlatformShaderSet() override;

    void setName(const cFxString<char>& name) { mName = name; }
    const cFxString<char>& getName() const { return mName; }

    bool insertItem(cHcPlatformTechniqueSet* set);
    int getItemCount() const { return mItems.getCount(); }
    // Null for a set destroyed by destroyItem.
    cHcPlatformTechniqueSet* getItem(int index) const;
    void destroyItem(int index);

private:
    cFxString<char> mName;
    tHcShaderList<cHcPlatformTechniqueSet*, kMaxPlatforms> mItems;
};
