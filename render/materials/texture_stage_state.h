// The texture stage state of a shader pass as a file describes it: the
// colour and alpha operations and arguments of one stage, and the material
// texture slot it reads. Stand-in: the values are kept, nothing applies them.
#pragma once

enum eHcTextureOp : int
{
    TEXTUREOP_MODULATE = 0,
    TEXTUREOP_MODULATE2X = 1,
    TEXTUREOP_SELECTARG1 = 2,
    TEXTUREOP_SELECTARG2 = 3,
    TEXTUREOP_FORCE_DWORD = 0x7FFFFFFF,
};

enum eHcTextureArg : int
{
    TEXTUREARG_TEXTURE = 0,
    TEXTUREARG_DIFFUSE = 1,
    TEXTUREARG_CURRENT = 2,
    TEXTUREARG_FORCE_DWORD = 0x7FFFFFFF,
};

class cHcTextureStageState
{
public:
    // Which of the material's texture slots a stage reads.
    enum eMaterialTexturePass : int
    {
        MTP_UNTEXTURED = -2,
        MTP_DEFAULT = -1,
        MTP_0 = 0,
        MTP_1 = 1,
        MTP_2 = 2,
        MTP_3 = 3,
        MTP_4 = 4,
        MTP_5 = 5,
        MTP_6 = 6,
        MTP_7 = 7,
        NUM_MATERIAL_TEXTURE_PASSES = 8,
    };

    eHcTextureOp mColorOp = TEXTUREOP_MODULATE;
    eHcTextureArg mColorArg1 = TEXTUREARG_TEXTURE;
    eHcTextureArg mColorArg2 = TEXTUREARG_DIFFUSE;
    eHcTextureOp mAlphaOp = TEXTUREOP_MODULATE;
    eHcTextureArg mAlphaArg1 = TEXTUREARG_TEXTURE;
    eHcTextureArg mAlphaArg2 = TEXTUREARG_DIFFUSE;
    eMaterialTexturePass mMaterialTexturePass = MTP_DEFAULT;
};
