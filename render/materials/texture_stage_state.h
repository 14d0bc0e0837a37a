// The texture stage state of the explicit-state material. Stand-in: only the
// texture-slot enumeration that shader stages name is here so far.
#pragma once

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
};
