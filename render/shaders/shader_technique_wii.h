// The console's shader: a list of passes, each of which programs the
// graphics processor's texture environment (coordinate generators, indirect
// stages, colour-combining stages and their constant colours) and blend for
// one pass of a material, with the vertex format its geometry carries and the
// kinds of light it wants.
//
// Every value comes from the shader group file, and nearly every one reaches
// the graphics library unchanged: the enumerations carry the library's own
// numbers, and their member names are what the files contain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory/temporary.h"
#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "render/materials/texture_stage_state.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_table.h"

class cHcShaderTechniqueWii : public cHcShader
{
public:
    enum eIndirectBias : int
    {
        BIAS_NONE = 0,
        BIAS_S = 1,
        BIAS_T = 2,
        BIAS_ST = 3,
        BIAS_U = 4,
        BIAS_SU = 5,
        BIAS_TU = 6,
        BIAS_STU = 7,
    };
    enum eColourInput : int
    {
        COLOURINPUT_REGPREVRGB = 0,
        COLOURINPUT_REGPREVALPHA = 1,
        COLOURINPUT_REG0RGB = 2,
        COLOURINPUT_REG0ALPHA = 3,
        COLOURINPUT_REG1RGB = 4,
        COLOURINPUT_REG1ALPHA = 5,
        COLOURINPUT_REG2RGB = 6,
        COLOURINPUT_REG2ALPHA = 7,
        COLOURINPUT_TEXTURERGB = 8,
        COLOURINPUT_TEXTUREALPHA = 9,
        COLOURINPUT_VERTEXRGB = 10,
        COLOURINPUT_VERTEXALPHA = 11,
        COLOURINPUT_ONE = 12,
        COLOURINPUT_HALF = 13,
        COLOURINPUT_CONSTANTCOLOUR = 14,
        COLOURINPUT_ZERO = 15,
    };
    enum eAlphaInput : int
    {
        ALPHAINPUT_REGPREVALPHA = 0,
        ALPHAINPUT_REG0ALPHA = 1,
        ALPHAINPUT_REG1ALPHA = 2,
        ALPHAINPUT_REG2ALPHA = 3,
        ALPHAINPUT_TEXTUREALPHA = 4,
        ALPHAINPUT_VERTEXALPHA = 5,
        ALPHAINPUT_CONSTANTALPHA = 6,
        ALPHAINPUT_ZERO = 7,
    };
    enum eOutput : int
    {
        OUTPUT_PREV = 0,
        OUTPUT_REG0 = 1,
        OUTPUT_REG1 = 2,
        OUTPUT_REG2 = 3,
    };
    enum eLightingChannel : int
    {
        CHANNEL_COLOUR0A0 = 4,
        CHANNEL_COLOUR1A1 = 5,
        CHANNEL_COLOUR_NULL = 255,
    };
    enum eIndirectTextureFormat : int
    {
        FORMAT_EIGHTBIT = 0,
        FORMAT_FIVEBIT = 1,
        FORMAT_FOURBIT = 2,
        FORMAT_THREEBIT = 3,
    };
    enum eScale : int
    {
        SCALE_1 = 0,
        SCALE_2 = 1,
        SCALE_4 = 2,
        DIVIDE_2 = 3,
    };
    enum eBumpAlphaComponent : int
    {
        BUMPALPHA_OFF = 0,
        BUMPALPHA_S = 1,
        BUMPALPHA_T = 2,
        BUMPALPHA_U = 3,
    };
    enum eTextureMatrixEffects : int
    {
        TME_NOTHING = 0,
        TME_NORMALS_TO_EYE_SPACE = 1,
        TME_BINORMALS_TO_EYE_SPACE = 2,
    };
    enum eBias : int
    {
        BIAS_ZERO = 0,
        BIAS_ADDHALF = 1,
        BIAS_SUBHALF = 2,
    };
    enum eVertexFormat : int
    {
        VF_NONE = 0,
        VF_POS = 1,
        VF_POSTEX = 2,
        VF_POSCOL = 3,
        VF_POSCOLTEX = 4,
        VF_POSNORMTEX = 5,
        VF_POSNORMCOLTEX = 6,
        VF_POSNORMTEXWEIGHT = 7,
        NUM_VERTEX_FORMATS = 8,
    };
    enum eTexGenSource : int
    {
        TEXGENSRC_POSITION = 0,
        TEXGENSRC_NORMAL = 1,
        TEXGENSRC_BINORMAL = 2,
        TEXGENSRC_TANGENT = 3,
        TEXGENSRC_TEX0 = 4,
        TEXGENSRC_TEX1 = 5,
        TEXGENSRC_TEX2 = 6,
        TEXGENSRC_TEX3 = 7,
        TEXGENSRC_TEX4 = 8,
        TEXGENSRC_TEX5 = 9,
        TEXGENSRC_TEX6 = 10,
        TEXGENSRC_TEX7 = 11,
        TEXGENSRC_TEXCOORD0 = 12,
        TEXGENSRC_TEXCOORD1 = 13,
        TEXGENSRC_TEXCOORD2 = 14,
        TEXGENSRC_TEXCOORD3 = 15,
        TEXGENSRC_TEXCOORD4 = 16,
        TEXGENSRC_TEXCOORD5 = 17,
        TEXGENSRC_TEXCOORD6 = 18,
        TEXGENSRC_COLOUR0 = 19,
        TEXGENSRC_COLOUR1 = 20,
    };
    enum eIndirectMatrixMode : int
    {
        IMM_OFF = 0,
        IMM_0SCALE0 = 1,
        IMM_1SCALE1 = 2,
        IMM_2SCALE2 = 3,
        IMM_SSCALE0 = 5,
        IMM_SSCALE1 = 6,
        IMM_SSCALE2 = 7,
        IMM_TSCALE0 = 9,
        IMM_TSCALE1 = 10,
        IMM_TSCALE2 = 11,
    };
    enum eTexGenMatrix : int
    {
        TEXGENMTX_MATRIX0 = 30,
        TEXGENMTX_MATRIX1 = 33,
        TEXGENMTX_MATRIX2 = 36,
        TEXGENMTX_MATRIX3 = 39,
        TEXGENMTX_MATRIX4 = 42,
        TEXGENMTX_MATRIX5 = 45,
        TEXGENMTX_MATRIX6 = 48,
        TEXGENMTX_MATRIX7 = 51,
        TEXGENMTX_MATRIX8 = 54,
        TEXGENMTX_MATRIX9 = 57,
        TEXGENMTX_IDENTITY = 60,
    };
    enum eLogicMode : int
    {
        CLEAR = 0,
        SET = 1,
        COPY = 2,
        INVCOPY = 3,
        NOOP = 4,
        INV = 5,
        AND = 6,
        NAND = 7,
        OR = 8,
        NOR = 9,
        XOR = 10,
        EQUIV = 11,
        REVAND = 12,
        INVAND = 13,
        REVOR = 14,
        INVOR = 15,
    };
    enum eLightType : int
    {
        LT_NONE = 0,
        LT_POINT = 1,
        LT_DIRECTIONAL = 2,
        LT_SPOT = 3,
    };
    enum eTexGenFunc : int
    {
        TEXGENFUNC_MATRIX3X4 = 0,
        TEXGENFUNC_MATRIX2X4 = 1,
        TEXGENFUNC_BUMP0 = 2,
        TEXGENFUNC_BUMP1 = 3,
        TEXGENFUNC_BUMP2 = 4,
        TEXGENFUNC_BUMP3 = 5,
        TEXGENFUNC_BUMP4 = 6,
        TEXGENFUNC_BUMP5 = 7,
        TEXGENFUNC_BUMP6 = 8,
        TEXGENFUNC_BUMP7 = 9,
        TEXGENFUNC_COLOURRG = 10,
    };
    enum eColourOp : int
    {
        COLOUROP_PLUS = 0,
        COLOUROP_MINUS = 1,
        COLOUROP_GREATERTHANR = 2,
        COLOUROP_EQUALR = 3,
        COLOUROP_GREATERTHANGR = 4,
        COLOUROP_EQUALRG = 5,
        COLOUROP_GREATERTHANBGR = 6,
        COLOUROP_EQUALBGR = 7,
        COLOUROP_GREATERTHANRGB = 8,
        COLOUROP_EQUALRGB = 9,
    };
    enum eAlphaOp : int
    {
        ALPHAOP_PLUS = 0,
        ALPHAOP_MINUS = 1,
        ALPHAOP_GREATERTHANR = 2,
        ALPHAOP_EQUALR = 3,
        ALPHAOP_GREATERTHANGR = 4,
        ALPHAOP_EQUALRG = 5,
        ALPHAOP_GREATERTHANBGR = 6,
        ALPHAOP_EQUALBGR = 7,
        ALPHAOP_GREATERTHANA = 8,
        ALPHAOP_EQUALA = 9,
    };
    enum eAlphaConstant : int
    {
        ALPHACONST_ONE = 0,
        ALPHACONST_SEVENEIGHTHS = 1,
        ALPHACONST_SIXEIGHTHS = 2,
        ALPHACONST_FIVEEIGHTHS = 3,
        ALPHACONST_FOUREIGHTHS = 4,
        ALPHACONST_THREEEIGHTHS = 5,
        ALPHACONST_TWOEIGHTHS = 6,
        ALPHACONST_ONEEIGHTHS = 7,
        ALPHACONST_REG0R = 16,
        ALPHACONST_REG1R = 17,
        ALPHACONST_REG2R = 18,
        ALPHACONST_REG3R = 19,
        ALPHACONST_REG0G = 20,
        ALPHACONST_REG1G = 21,
        ALPHACONST_REG2G = 22,
        ALPHACONST_REG3G = 23,
        ALPHACONST_REG0B = 24,
        ALPHACONST_REG1B = 25,
        ALPHACONST_REG2B = 26,
        ALPHACONST_REG3B = 27,
        ALPHACONST_REG0A = 28,
        ALPHACONST_REG1A = 29,
        ALPHACONST_REG2A = 30,
        ALPHACONST_REG3A = 31,
    };
    enum eIndirectScaleFactor : int
    {
        SCALE_NONE = 0,
        SCALE_ONEOVER2 = 1,
        SCALE_ONEOVER4 = 2,
        SCALE_ONEOVER8 = 3,
        SCALE_ONEOVER16 = 4,
        SCALE_ONEOVER32 = 5,
        SCALE_ONEOVER64 = 6,
        SCALE_ONEOVER128 = 7,
        SCALE_ONEOVER256 = 8,
    };
    enum eWrap : int
    {
        WRAP_OFF = 0,
        WRAP_256 = 1,
        WRAP_128 = 2,
        WRAP_64 = 3,
        WRAP_32 = 4,
        WRAP_16 = 5,
        ZERO = 6,
    };
    enum eColourChannel : int
    {
        CHANNEL_RED = 0,
        CHANNEL_GREEN = 1,
        CHANNEL_BLUE = 2,
        CHANNEL_ALPHA = 3,
    };
    enum eColourConstant : int
    {
        COLOURCONST_ONE = 0,
        COLOURCONST_SEVENEIGHTHS = 1,
        COLOURCONST_SIXEIGHTHS = 2,
        COLOURCONST_FIVEEIGHTHS = 3,
        COLOURCONST_FOUREIGHTHS = 4,
        COLOURCONST_THREEEIGHTHS = 5,
        COLOURCONST_TWOEIGHTHS = 6,
        COLOURCONST_ONEEIGHTHS = 7,
        COLOURCONST_REG0RGB = 12,
        COLOURCONST_REG1RGB = 13,
        COLOURCONST_REG2RGB = 14,
        COLOURCONST_REG3RGB = 15,
        COLOURCONST_REG0RRR = 16,
        COLOURCONST_REG1RRR = 17,
        COLOURCONST_REG2RRR = 18,
        COLOURCONST_REG3RRR = 19,
        COLOURCONST_REG0GGG = 20,
        COLOURCONST_REG1GGG = 21,
        COLOURCONST_REG2GGG = 22,
        COLOURCONST_REG3GGG = 23,
        COLOURCONST_REG0BBB = 24,
        COLOURCONST_REG1BBB = 25,
        COLOURCONST_REG2BBB = 26,
        COLOURCONST_REG3BBB = 27,
        COLOURCONST_REG0AAA = 28,
        COLOURCONST_REG1AAA = 29,
        COLOURCONST_REG2AAA = 30,
        COLOURCONST_REG3AAA = 31,
    };
    enum eBlendMode : int
    {
        BLEND = 0,
        LOGIC = 1,
    };

    class cPass;
    class cStage;
    class cTexGen;
    class cIndirectStage;

    // What `LightType` gives: this many lights, all of one kind.
    static constexpr int kLights = 8;

    cHcShaderTechniqueWii() = default;
    ~cHcShaderTechniqueWii() override;

    int getUVChannel(unsigned int) override { return 0; }
    void updateMatrices(cHcMatrixPipeline&) override {}
    void updateBlendingMatrices(unsigned int, const unsigned short*) override {}

    // `VertexFormat` writes the field; `PreferredVertexCreationFormat` writes
    // and reads it.
    void setVertexFormat(eVertexFormat format) { mVertexFormat = format; }
    eVertexFormat getVertexFormat() const { return mVertexFormat; }

    // Sets the lighting channel of every stage of every pass loaded so far.
    void setLightingChannel(eLightingChannel channel);
    // Pass 0's stage 0 channel; the stage default when there is none.
    eLightingChannel getLightingChannel() const;

    // Destroys any passes there were and makes room for `count` (none for 0;
    // a negative count is refused with a message).
    void setPassCount(int count);
    // Takes ownership of the pass; an index outside the count is refused
    // with a message (and the pass stays the caller's).
    bool setPass(int index, cPass* pass);
    cPass* getPass(int index) const;

    // All eight lights of the given kind.
    void setLightType(eLightType type);
    // Light 0's kind; LT_NONE when there are no lights.
    eLightType getLightType() const;
    void setLightCount(int count);
    bool setLight(int index, eLightType type);
    eLightType getLight(int index) const;
    uint32_t getLightCount() const { return mLights.getCount(); }

private:
    eVertexFormat mVertexFormat = VF_NONE;
    tHcOwningShaderTable<cPass> mPasses{"cHcShaderTechniqueWii::Pass"};
    tHcShaderTable<eLightType> mLights{"cHcShaderTechniqueWii::Light"};
};

// A texture-coordinate generator. Files give it as an object of its own,
// whose values the pass copies into its table.
class cHcShaderTechniqueWii::cTexGen : public cHcTemporary
{
public:
    eTexGenFunc mFunc = TEXGENFUNC_MATRIX2X4;
    eTexGenSource mSource = TEXGENSRC_TEX0;
    eTexGenMatrix mMatrix = TEXGENMTX_MATRIX0;
};

// An indirect texture stage, given and copied as cTexGen is.
class cHcShaderTechniqueWii::cIndirectStage : public cHcTemporary
{
public:
    int32_t mUVIndex = 0;
    int32_t mTextureIndex = 0;
    eIndirectScaleFactor mSCoordScale = SCALE_NONE;
    eIndirectScaleFactor mTCoordScale = SCALE_NONE;
};

// One colour-combining stage of the texture environment.
class cHcShaderTechniqueWii::cStage
{
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    eColourChannel mTextureRedChannel = CHANNEL_RED;
    eColourChannel mTextureGreenChannel = CHANNEL_GREEN;
    eColourChannel mTextureBlueChannel = CHANNEL_BLUE;
    eColourChannel mTextureAlphaChannel = CHANNEL_ALPHA;
    eColourChannel mVertexRedChannel = CHANNEL_RED;
    eColourChannel mVertexGreenChannel = CHANNEL_GREEN;
    eColourChannel mVertexBlueChannel = CHANNEL_BLUE;
    eColourChannel mVertexAlphaChannel = CHANNEL_ALPHA;
    int32_t mTextureIndex = 0;
    int32_t mUVChannel = 0;
    // The stage's coordinates come per vertex from reflected view rays.
    bool mReflectionMapped = false;
    eAlphaInput mAlphaInputA = ALPHAINPUT_ZERO;
    eAlphaInput mAlphaInputB = ALPHAINPUT_TEXTUREALPHA;
    eAlphaInput mAlphaInputC = ALPHAINPUT_VERTEXALPHA;
    eAlphaInput mAlphaInputD = ALPHAINPUT_ZERO;
    eAlphaOp mAlphaOp = ALPHAOP_PLUS;
    eBias mAlphaBias = BIAS_ZERO;
    eScale mAlphaScale = SCALE_1;
    eAlphaConstant mAlphaConstant = ALPHACONST_ONE;
    eOutput mAlphaOutput = OUTPUT_PREV;
    eColourInput mColourInputA = COLOURINPUT_ZERO;
    eColourInput mColourInputB = COLOURINPUT_TEXTUREALPHA;
    eColourInput mColourInputC = COLOURINPUT_VERTEXALPHA;
    eColourInput mColourInputD = COLOURINPUT_ZERO;
    eColourOp mColourOp = COLOUROP_PLUS;
    eScale mColourScale = SCALE_1;
    eOutput mColourOutput = OUTPUT_PREV;
    eBias mColourBias = BIAS_ZERO;
    eColourConstant mColourConstant = COLOURCONST_ONE;
    bool mClamp = false;
    bool mIndirectTexture = false;
    eIndirectTextureFormat mIndirectTextureFormat = FORMAT_EIGHTBIT;
    eIndirectBias mIndirectBias = BIAS_NONE;
    int8_t mIndirectScale = 0; // stored, not used
    int8_t mIndirectStage = 0;
    eIndirectMatrixMode mIndirectMatrixMode = IMM_OFF;
    eWrap mIndirectSWrap = WRAP_OFF;
    eWrap mIndirectTWrap = WRAP_OFF;
    eBumpAlphaComponent mIndirectBumpAlphaComponent = BUMPALPHA_OFF;
    bool mIndirectAddPrevStageCoords = false;
    bool mIndirectUseUnmodifiedCoordsForLOD = false;
    cHcTextureStageState::eMaterialTexturePass mMaterialTexturePass = cHcTextureStageState::MTP_DEFAULT;
    eLightingChannel mStageLightingChannel = CHANNEL_COLOUR0A0;
};

// One pass: what apply loads into the graphics processor. The tables are
// sized by their count setters (which drop what was there) and filled by
// index.
class cHcShaderTechniqueWii::cPass
{
public:
    static constexpr int kConstantColours = 4;
    // The blend every pass leaves: inverse source alpha onto source alpha.
    static constexpr GXBlendFactor kBlendSource = GX_BL_INVSRCALPHA;
    static constexpr GXBlendFactor kBlendDestination = GX_BL_SRCALPHA;

    cPass() = default;
    cPass(const cPass&) = delete;
    cPass& operator=(const cPass&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // Loads the constant colours, the counts, the indirect stages, the
    // coordinate generators, every stage and the blend. Always true.
    bool apply(const cHcShaderTechniqueWii& technique) const;
    // Loads the texture matrices of the pass's effects, which depend on the
    // camera: effect i fills texture matrix slot 30 + 3i from the draw
    // interface's object-to-view matrix.
    void applyMatrices() const;
    // The same with the given object-to-view matrix.
    void applyMatrices(const cFxMatrix4x4& objectToView) const;

    void setStageCount(int count) { mStages.resize(count); }
    bool setStage(int index, cStage* stage) { return mStages.set(index, stage); }
    cStage* getStage(int index) const { return mStages.find(index); }
    int getStageCount() const { return static_cast<int>(mStages.getCount()); }

    void setTexGenCount(int count) { mTexGens.resize(count); }
    bool setTexGen(int index, const cTexGen& texGen) { return mTexGens.set(index, texGen); }
    const cTexGen* getTexGen(int index) const { return mTexGens.find(index); }
    int getTexGenCount() const { return static_cast<int>(mTexGens.getCount()); }

    void setIndirectStageCount(int count) { mIndirectStages.resize(count); }
    bool setIndirectStage(int index, const cIndirectStage& stage)
    {
        return mIndirectStages.set(index, stage);
    }
    const cIndirectStage* getIndirectStage(int index) const { return mIndirectStages.find(index); }
    int getIndirectStageCount() const { return static_cast<int>(mIndirectStages.getCount()); }

    void setTextureMatrixEffectCount(int count) { mTextureMatrixEffects.resize(count); }
    bool setTextureMatrixEffect(int index, eTextureMatrixEffects effect)
    {
        return mTextureMatrixEffects.set(index, effect);
    }
    eTextureMatrixEffects getTextureMatrixEffect(int index) const
    {
        const eTextureMatrixEffects* effect = mTextureMatrixEffects.find(index);
        return effect != nullptr ? *effect : TME_NOTHING;
    }
    int getTextureMatrixEffectCount() const { return static_cast<int>(mTextureMatrixEffects.getCount()); }

    eBlendMode mBlendMode = BLEND; // stored; the blend apply leaves does not depend on it
    eLogicMode mLogicMode = CLEAR; // stored, not used
    cHcColour mConstantColour[kConstantColours];
    uint8_t mNumTextures = 0; // stored, not used by the pass
    // Set after apply by the material, through the draw interface.
    eFixedAlphaMode mFrameAlphaMode = FIXED_ALPHA_MODE_DISABLE;

private:
    tHcShaderTable<cTexGen> mTexGens{"cPass::TexGen"};
    tHcOwningShaderTable<cStage> mStages{"cPass::Stage"};
    tHcShaderTable<eTextureMatrixEffects> mTextureMatrixEffects{"cPass::TextureMatrixEffect"};
    tHcShaderTable<cIndirectStage> mIndirectStages{"cPass::IndirectStage"};
};
