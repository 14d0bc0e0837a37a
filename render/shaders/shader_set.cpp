/*
 * Implements the two ownership levels of a shader set. A multi-platform set owns its platform
 * technique sets, and a platform set owns its techniques. The destructors delete every stored
 * pointer, including the null slots that destroyItem leaves.
 */
#include "render/shaders/shader_set.h"

#include "render/shaders/shader_technique.h"

cHcPlatformTechniqueSet::~cHcPlatformTechniqueSet()
{
    for (int i = 0; i < mItems.getCount(); ++i)
        delete mItems[i];
}

bool cHcPlatformTechniqueSet::insertItem(cHcShaderTechnique* technique)
{
    return mItems.insert(technique, "cHcPlatformTechniqueSet::Item");
}

cHcShaderTechnique* cHcPlatformTechniqueSet::getItem(int index) const
{
    return index >= 0 && index < mItems.getCount() ? mItems[index] : nullptr;
}

// On an empty or one-element list the loop does nothing and truncate(1) leaves the count
// unchanged.
void cHcPlatformTechniqueSet::destroyAllButFirst()
{
    for (int i = 1; i < mItems.getCount(); ++i)
        delete mItems[i];
    mItems.truncate(1);
}

cHcMultiPlatformShaderSet::~cHcMultiPlatformShaderSet()
{
    for (int i = 0; i < mItems.getCount(); ++i)
        delete mItems[i];
}

bool cHcMultiPlatformShaderSet::insertItem(cHcPlatformTechniqueSet* set)
{
    return mItems.insert(set, "cHcMultiPlatformShaderSet::Item");
}

cHcPlatformTechniqueSet* cHcMultiPlatformShaderSet::getItem(int index) const
{
    return index >= 0 && index < mItems.getCount() ? mItems[index] : nullptr;
}

void cHcMultiPlatformShaderSet::destroyItem(int index)
{
    if (index < 0 || index >= mItems.getCount())
        return;
    delete mItems[index];
    // The slot is nulled rather than removed, so the count and the indices of the later sets stay
    // valid for a caller's loop.
    mItems[index] = nullptr;
}
