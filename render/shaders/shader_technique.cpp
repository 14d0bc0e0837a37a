/*
 * A technique owns its requirements and its shader. setShader replaces the shader and destroys the
 * old one, and takeShader hands it over so that the destructor no longer deletes it.
 */
#include "render/shaders/shader_technique.h"

#include "render/shaders/shader.h"

cHcShaderTechnique::~cHcShaderTechnique()
{
    for (int i = 0; i < mRequirements.getCount(); ++i)
        delete mRequirements[i];
    delete mShader;
}

bool cHcShaderTechnique::insertRequirement(cHcTechniqueRequirement* requirement)
{
    return mRequirements.insert(requirement, "cHcShaderTechnique::Requirement");
}

cHcTechniqueRequirement* cHcShaderTechnique::getRequirement(int index) const
{
    return index >= 0 && index < mRequirements.getCount() ? mRequirements[index] : nullptr;
}

void cHcShaderTechnique::setShader(cHcShader* shader)
{
    // Setting the same pointer again would otherwise delete the shader being kept.
    if (shader == mShader)
        return;
    delete mShader;
    mShader = shader;
}

cHcShader* cHcShaderTechnique::takeShader()
{
    cHcShader* shader = mShader;
    // Nulled so that neither the destructor nor a later setShader deletes the shader the registry
    // now holds.
    mShader = nullptr;
    return shader;
}
