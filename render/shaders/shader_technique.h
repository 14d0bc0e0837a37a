// A technique of a shader group file: one way of drawing a shader on one
// platform, with the shader object that does it and what it requires.
#pragma once

#include "foundation/memory/temporary.h"
#include "foundation/text/string.h"
#include "render/shaders/shader_list.h"

class cHcShader;

// Stored as the file gives it; nothing reads it.
class cHcTechniqueRequirement : public cHcTemporary
{
public:
    cFxString<char> mName;
    cFxString<char> mMinNumber;
};

class cHcShaderTechnique : public cHcTemporary
{
public:
    static constexpr int kMaxRequirements = 16;

    cHcShaderTechnique() = default;
    cHcShaderTechnique(const cHcShaderTechnique&) = delete;
    cHcShaderTechnique& operator=(const cHcShaderTechnique&) = delete;
    // Destroys the requirements and the shader, unless the shader was taken.
    ~cHcShaderTechnique() override;

    bool insertRequirement(cHcTechniqueRequirement* requirement);
    int getRequirementCount() const { return mRequirements.getCount(); }
    cHcTechniqueRequirement* getRequirement(int index) const;

    // Takes ownership; a shader set before is destroyed.
    void setShader(cHcShader* shader);
    cHcShader* getShader() const { return mShader; }
    // Gives the shader up (to the registry): the technique no longer owns it.
    cHcShader* takeShader();

private:
    tHcShaderList<cHcTechniqueRequirement*, kMaxRequirements> mRequirements;
    cHcShader* mShader = nullptr;
};
