// The sprite's fields: reading, writing and links.
#include "particles/descriptors/sprite_descriptor.h"

#include <new>

namespace
{
// An impulse number of a sprite: made on a non-zero value, reused after.
void readImpulse(CNumber*& impulse, SReadScratch& scratch, CTokenArchive& archive)
{
    // A zero value allocates nothing: a missing impulse stays null and an existing one keeps its
    // old number.
    if (scratch.mNumber.mValue == 0.0f)
    {
        return;
    }
    if (impulse == nullptr)
    {
        // Memory comes from the particle interface; if allocation fails, the token is dropped and
        // the impulse stays null.
        void* memory = CParticleInterface::mPI->Malloc(sizeof(CNumber));
        if (memory == nullptr)
        {
            return;
        }
        // Placement new here pairs with the explicit destructor and Free in freeImpulse.
        impulse = new (memory) CNumber();
    }
    archive.GetNumber(scratch.miInt, scratch.mNumber, impulse);
}

void freeImpulse(CNumber*& impulse)
{
    // Null is a no-op and the pointer is reset, so a second call does nothing.
    if (impulse != nullptr)
    {
        impulse->~CNumber();
        CParticleInterface::mPI->Free(impulse);
        impulse = nullptr;
    }
}
} // namespace

// Sprite.

std::span<const TFieldRow<CPDSimpleSprite>> CPDSimpleSprite::Rows()
{
    using R = TFieldRow<CPDSimpleSprite>;
    using T = CPDSimpleSprite;
    // Radius, Sorted and the impulses are custom because their written form varies, and
    // WriteTextureToken writes the shader and texture rows. The Life_Pct, Blend_Mode and
    // Render_Order rows serve writing, while ReadCustom sees those tokens first when reading.
    static constexpr R rows[] = {
        R::Custom(eTokRadius),
        R::Number(eTokTexUGenMin, &T::TexUGenMin),
        R::Number(eTokTexVGenMin, &T::TexVGenMin),
        R::Number(eTokTexUGenMax, &T::TexUGenMax),
        R::Number(eTokTexVGenMax, &T::TexVGenMax),
        R::Int(eTokLife, &T::Life),
        R::Float(eTokLife_Pct, &T::Life_Pct),
        R::Float(eTokGravityScalar, &T::GravityScalar),
        R::Int(eTokBlend_Mode, &T::Blend_Mode),
        R::Custom(eTokShader_name),
        R::Custom(eTokTechnique_name),
        R::Custom(eTokShader_params),
        R::Custom(eTokTexture),
        R::Int(eTokBounce, &T::Bounce),
        R::Int(eTokFade_Col, &T::Fade_Col),
        R::Float(eTokView_Fade_Dist, &T::View_Fade_Dist),
        R::Reference(eTokModifier, &T::Modifier),
        R::Reference(eTokColour_Range, &T::Colour_Range),
        R::Int(eTokTexture_Number, &T::Texture_Number),
        R::Int(eTokTexture_Size, &T::Texture_Size),
        R::Float(eTokVelocity_Damp, &T::Velocity_Damp),
        R::Int(eTokAxis_Aligned, &T::Axis_Aligned),
        R::Int(eTokAnim_Type, &T::Anim_Type),
        R::Int(eTokEnd_Frame, &T::End_Frame),
        R::Float(eTokAnim_Speed, &T::Anim_Speed),
        R::Int(eTokRandom_Start_Frame, &T::Random_Start_Frame),
        R::Number(eTokLength, &T::Length),
        R::Int(eTok_2D, &T::Two_D),
        R::Number(eTokRotation, &T::Rotation),
        R::Int(eTokPosition_From_Bottom, &T::Position_From_Bottom),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
        R::Float(eTokLOD_Bias, &T::LOD_Bias),
        R::Int(eTokFade_Large_Particles, &T::Fade_Large_Particles),
        R::Float(eTokMin_Fade_Out, &T::Min_Fade_Out),
        R::Float(eTokMax_Fade_Out, &T::Max_Fade_Out),
        R::Float(eTokWrapping_Box, &T::Wrapping_Box),
        R::Float(eTokWrapping_Box_Alpha_Band, &T::Wrapping_Box_Alpha_Band),
        R::Custom(eTokX_Impulse),
        R::Custom(eTokY_Impulse),
        R::Int(eTokSnap_To_Ground, &T::Snap_To_Ground),
        R::Float(eTokHeight_Offset, &T::Height_Offset),
        R::Int(eTokVertical_Offset, &T::Vertical_Offset),
        R::Int(eTokPerpendicular_Offset, &T::Perpendicular_Offset),
        R::Int(eTokGround_Check_Param, &T::Ground_Check_Param),
        R::Int(eTokLighting_How, &T::Lighting_How),
        R::Int(eTokLighting_When, &T::Lighting_When),
        R::Int(eTokLighting_update_after_x_millisecs, &T::Lighting_update_after_x_millisecs),
        R::Float(eTokMod_Percentage, &T::Mod_Percentage),
    };
    return rows;
}

CPDSimpleSprite::~CPDSimpleSprite()
{
    freeImpulse(X_Impulse);
    freeImpulse(Y_Impulse);
}

void CPDSimpleSprite::BeginRead()
{
    // Each read starts from render mode 1; Blend_Mode 3 or Render_Order may change it later in the
    // body.
    muRenderModes = 1;
}

void CPDSimpleSprite::EndRead()
{
    EvaluateUVs(Texture_Number, Texture_Size);
    // A type 1 animation spreads its frames over the life: Texture_Number 2, End_Frame 10 and Life
    // 15 give 8 / 16 = 0.5. A negative Life counts as 0, so the divisor is at least 1.
    if (Anim_Type == 1)
    {
        const int life = Life < 0 ? 0 : Life;
        Anim_Speed = static_cast<float>(End_Frame - Texture_Number) / static_cast<float>(life + 1);
    }
}

bool CPDSimpleSprite::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive)
{
    switch (token)
    {
    case eTokRadius:
        // The uniform token fills both numbers, X from entry miInt and Y from the next entry, and
        // marks the radius uniform.
        archive.GetNumber(scratch.miInt, scratch.mNumber, &RadiusX);
        archive.GetNumber(scratch.miInt + 1, scratch.mNumber, &RadiusY);
        mbUniformRadius = true;
        return true;
    case eTokFinal_Radius:
        Final_RadiusX = scratch.mFloat;
        Final_RadiusY = scratch.mFloat;
        mbUniformRadius = true;
        return true;
    // The separate tokens clear the uniform mark; whichever radius token comes last decides the
    // form written back.
    case eTokRadiusX:
    case eTokRadiusY:
        archive.GetNumber(scratch.miInt, scratch.mNumber, token == eTokRadiusX ? &RadiusX : &RadiusY);
        mbUniformRadius = false;
        return true;
    case eTokFinal_RadiusX:
        Final_RadiusX = scratch.mFloat;
        mbUniformRadius = false;
        return true;
    case eTokFinal_RadiusY:
        Final_RadiusY = scratch.mFloat;
        mbUniformRadius = false;
        return true;
    case eTokLife_Pct:
    {
        // Life_Pct is clamped to 0..Life-1 using the Life read so far, with a top of 1 when Life
        // is 0 or less. With Life 10, 12 becomes 9 and -3 becomes 0.
        const float top = Life > 0 ? static_cast<float>(Life - 1) : 1.0f;
        const float pct = scratch.mFloat;
        Life_Pct = pct < 0.0f ? 0.0f : (pct > top ? top : pct);
        return true;
    }
    case eTokBlend_Mode:
        // Blend mode 3 sets render mode 8; the value itself is stored by the table if
        // ReadTextureToken does not take the token.
        if (scratch.miInt == 3)
        {
            muRenderModes = 8;
        }
        return ReadTextureToken(token, scratch);
    case eTokSorted:
        ReadSorted(*this, scratch.miInt);
        return true;
    case eTokRender_Order:
        Render_Order = scratch.miInt;
        // Blend mode 3 keeps render mode 8 over any order; otherwise a negative order leaves the
        // mode as it was, and order 1 gives mode 2.
        if (Blend_Mode == 3)
        {
            muRenderModes = 8;
        }
        else if (scratch.miInt >= 0)
        {
            muRenderModes = RenderModeForOrder(scratch.miInt);
        }
        return true;
    case eTokX_Impulse:
        readImpulse(X_Impulse, scratch, archive);
        return true;
    case eTokY_Impulse:
        readImpulse(Y_Impulse, scratch, archive);
        return true;
    case eTokGravity:
        // This token has no row and is only read, giving GravityScalar 0.1 when non-zero and 0
        // otherwise.
        GravityScalar = scratch.miInt != 0 ? 0.1f : 0.0f;
        return true;
    default:
        return ReadTextureToken(token, scratch);
    }
}

void CPDSimpleSprite::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    switch (token)
    {
    case eTokRadius:
        // The uniform form writes X's number, with Final_RadiusX standing for both finals;
        // otherwise all four separate tokens are written.
        if (mbUniformRadius)
        {
            archive.WriteToken(eTokRadius, &RadiusX);
            archive.WriteToken(eTokFinal_Radius, Final_RadiusX);
        }
        else
        {
            archive.WriteToken(eTokRadiusX, &RadiusX);
            archive.WriteToken(eTokRadiusY, &RadiusY);
            archive.WriteToken(eTokFinal_RadiusX, Final_RadiusX);
            archive.WriteToken(eTokFinal_RadiusY, Final_RadiusY);
        }
        return;
    case eTokSorted:
        archive.WriteToken(token, WrittenSorted(*this));
        return;
    case eTokX_Impulse:
    case eTokY_Impulse:
        // An impulse is written only when it was allocated.
        if (CNumber* impulse = token == eTokX_Impulse ? X_Impulse : Y_Impulse)
        {
            archive.WriteToken(token, impulse);
        }
        return;
    default:
        WriteTextureToken(archive, token);
        return;
    }
}

void CPDSimpleSprite::CollectLinks(SLinks& links)
{
    links.Add(Modifier);
    links.Add(Colour_Range);
    links.Add(RadiusX);
    links.Add(RadiusY);
    links.Add(Rotation);
    if (X_Impulse != nullptr)
    {
        links.Add(*X_Impulse);
    }
    if (Y_Impulse != nullptr)
    {
        links.Add(*Y_Impulse);
    }
    links.Add(TexUGenMin);
    links.Add(TexUGenMax);
    links.Add(TexVGenMin);
    links.Add(TexVGenMax);
}

void CPDSimpleSprite::ConvertFromV1ToV2()
{
    // Axis alignment values 1 and 2 trade places, and 0 or any other value stays.
    Axis_Aligned = Axis_Aligned == 1 ? 2 : (Axis_Aligned == 2 ? 1 : Axis_Aligned);
}
