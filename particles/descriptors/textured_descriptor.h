#pragma once

#include "particles/descriptors/linked_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/render/shader_params.h"
#include "particles/runtime/particle_interface.h"

// Descriptors that draw through a texture batch (sprite, trail, procedural
// mesh): the blend mode, shader and technique names and shader parameters
// that pick the batch, and the batch, looked up as soon as the "Texture" line
// is read (so the lines that pick it must come before it).
template <class Self> class TTexturedDescriptor : public TLinkedDescriptor<Self>
{
public:
    TTexturedDescriptor()
    {
        CopyName(Shader_name, kNoShaderString);
        CopyName(Technique_name, kNoShaderString);
    }
    ~TTexturedDescriptor() override
    {
        if (mpShaderParams != nullptr)
        {
            delete mpShaderParams;
        }
    }

    CShaderParams* GetShaderParams() override { return mpShaderParams; }
    void SetShaderParams(CShaderParams* params) override { mpShaderParams = params; }
    const char* GetShaderName() override { return Shader_name; }
    const char* GetTechniqueName() override { return Technique_name; }
    void SetShaderName(const char* name) override { CopyName(Shader_name, name); }
    void SetTechniqueName(const char* name) override { CopyName(Technique_name, name); }
    CParticleTexture* GetRenderTexture() override
    {
        if (mpTexture == nullptr)
        {
            return nullptr;
        }
        mpTexture->mpShaderParams = mpShaderParams;
        if (mpShaderParams != nullptr && mpShaderParams->mbNeedsIds && mpTexture->mpShader != nullptr)
        {
            mpShaderParams->LookUpIds(*mpTexture->mpShader);
        }
        return mpTexture;
    }

    // The five lines every textured type takes; true when token was one.
    bool ReadTextureToken(EArchiveToken token, SReadScratch& scratch)
    {
        switch (token)
        {
        case eTokBlend_Mode:
            Blend_Mode = scratch.miInt;
            return true;
        case eTokShader_name:
            CopyName(Shader_name, scratch.mText);
            return true;
        case eTokTechnique_name:
            CopyName(Technique_name, scratch.mText);
            return true;
        case eTokShader_params:
            if (mpShaderParams != nullptr)
            {
                delete mpShaderParams;
            }
            mpShaderParams = CreateParamsFromToken(scratch.mText);
            return true;
        case eTokTexture:
            mpTexture = CParticleTexture::GetTextureByName(scratch.mText, static_cast<EAlphaType>(Blend_Mode + 1),
                                                           Shader_name, Technique_name);
            return true;
        default:
            return false;
        }
    }

    // Writes one of those lines; the parameters and the texture only when set.
    bool WriteTextureToken(CTokenArchive& archive, EArchiveToken token)
    {
        switch (token)
        {
        case eTokShader_name:
            archive.WriteToken(token, static_cast<const char*>(Shader_name));
            return true;
        case eTokTechnique_name:
            archive.WriteToken(token, static_cast<const char*>(Technique_name));
            return true;
        case eTokShader_params:
            if (mpShaderParams != nullptr)
            {
                char text[CTokenArchive::kLineSize];
                if (WriteParamsToToken(mpShaderParams, text, sizeof text))
                {
                    archive.WriteToken(token, static_cast<const char*>(text));
                }
            }
            return true;
        case eTokTexture:
            if (mpTexture != nullptr)
            {
                archive.WriteToken(token, static_cast<const char*>(mpTexture->mName));
            }
            return true;
        default:
            return false;
        }
    }

    int Blend_Mode = 0;
    char Shader_name[kShaderNameSize];
    char Technique_name[kShaderNameSize];
    // Owned.
    CShaderParams* mpShaderParams = nullptr;
    CParticleTexture* mpTexture = nullptr;

private:
    // Names keep 199 characters.
    static void CopyName(char* out, const char* name)
    {
        int n = 0;
        for (; name != nullptr && name[n] != '\0' && n + 1 < kShaderNameSize; ++n)
        {
            out[n] = name[n];
        }
        out[n] = '\0';
    }
};
