// The descriptor types that draw: sprite, trail, procedural mesh, mesh and
// pompom.
#include "particles/descriptors/mesh_descriptor.h"
#include "particles/descriptors/pompom_descriptor.h"
#include "particles/descriptors/procedural_mesh_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/descriptors/trail_descriptor.h"
#include "particles/render/platform_resources.h"

#include <cstring>
#include <new>

namespace
{
// Render_Order for types 8, 11 and 13: the sort order and the render mode.
void readRenderOrder(CParticleDescriptor& pd, int order)
{
    pd.Render_Order = order;
    pd.muRenderModes = RenderModeForOrder(order);
}

// An impulse number of a sprite: made on a non-zero value, reused after.
void readImpulse(CNumber*& impulse, SReadScratch& scratch, CTokenArchive& archive)
{
    if (scratch.mNumber.mValue == 0.0f)
    {
        return;
    }
    if (impulse == nullptr)
    {
        void* memory = CParticleInterface::mPI->Malloc(sizeof(CNumber));
        if (memory == nullptr)
        {
            return;
        }
        impulse = new (memory) CNumber();
    }
    archive.GetNumber(scratch.miInt, scratch.mNumber, impulse);
}

void freeImpulse(CNumber*& impulse)
{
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
    muRenderModes = 1;
}

void CPDSimpleSprite::EndRead()
{
    EvaluateUVs(Texture_Number, Texture_Size);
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
        archive.GetNumber(scratch.miInt, scratch.mNumber, &RadiusX);
        archive.GetNumber(scratch.miInt + 1, scratch.mNumber, &RadiusY);
        mbUniformRadius = true;
        return true;
    case eTokFinal_Radius:
        Final_RadiusX = scratch.mFloat;
        Final_RadiusY = scratch.mFloat;
        mbUniformRadius = true;
        return true;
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
        const float top = Life > 0 ? static_cast<float>(Life - 1) : 1.0f;
        const float pct = scratch.mFloat;
        Life_Pct = pct < 0.0f ? 0.0f : (pct > top ? top : pct);
        return true;
    }
    case eTokBlend_Mode:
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
    Axis_Aligned = Axis_Aligned == 1 ? 2 : (Axis_Aligned == 2 ? 1 : Axis_Aligned);
}

// Trail.

std::span<const TFieldRow<CPDTrail>> CPDTrail::Rows()
{
    using R = TFieldRow<CPDTrail>;
    using T = CPDTrail;
    static constexpr R rows[] = {
        R::Int(eTokBlend_Mode, &T::Blend_Mode),
        R::Custom(eTokShader_name),
        R::Custom(eTokTechnique_name),
        R::Custom(eTokShader_params),
        R::Custom(eTokTexture),
        R::Float(eTokWidth, &T::Width),
        R::Float(eTokStart_Width, &T::Start_Width),
        R::Int(eTokNum_Points, &T::Num_Points),
        R::Reference(eTokColour_Range, &T::Colour_Range),
        R::Float(eTokWiggle_Factor, &T::Wiggle_Factor),
        R::Float(eTokDisperse_Rate, &T::Disperse_Rate),
        R::Float(eTokGravityScalar, &T::GravityScalar),
        R::Int(eTokLife, &T::Life),
        R::Int(eTokTaper_Start, &T::Taper_Start),
        R::Int(eTokWidth_With_Life, &T::Width_With_Life),
        R::Int(eTokType, &T::Type),
        R::Reference(eTokImpact_Spawnee, &T::Impact_Spawnee),
        R::Int(eTokTransmit_FoR, &T::Transmit_FoR),
        R::Int(eTokFade_Point, &T::Fade_Point),
        R::Int(eTokUse_Segment_Length, &T::Use_Segment_Length),
        R::Float(eTokSegmentLength, &T::SegmentLength),
        R::Int(eTokManual_Wiggle_Enabled, &T::Manual_Wiggle_Enabled),
        R::Number(eTokWiggle_Length, &T::Wiggle_Length),
        R::Number(eTokYaw_Length, &T::Yaw_Length),
        R::Int(eTokFlat, &T::Flat),
        R::Int(eTokFade_Tail, &T::Fade_Tail),
        R::Int(eTokTrail_Tile, &T::Trail_Tile),
        R::Int(eTokX_Frame_Num, &T::X_Frame_Num),
        R::Int(eTokX_Frame_Start, &T::X_Frame_Start),
        R::Int(eTokX_Frame_Count, &T::X_Frame_Count),
        R::Int(eTokY_Frame_Num, &T::Y_Frame_Num),
        R::Int(eTokY_Frame_Start, &T::Y_Frame_Start),
        R::Int(eTokY_Frame_Count, &T::Y_Frame_Count),
        R::Float(eTokAnim_Speed, &T::Anim_Speed),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
        R::Int(eTokLighting_How, &T::Lighting_How),
        R::Int(eTokLighting_When, &T::Lighting_When),
        R::Int(eTokLighting_update_after_x_millisecs, &T::Lighting_update_after_x_millisecs),
        R::Float(eTokMod_Percentage, &T::Mod_Percentage),
    };
    return rows;
}

void CPDTrail::BeginRead()
{
    muRenderModes = 1;
}

void CPDTrail::EndRead()
{
    X_Frame_Count = X_Frame_Count < 1 ? 1 : X_Frame_Count;
    Y_Frame_Count = Y_Frame_Count < 1 ? 1 : Y_Frame_Count;
    mUStart = static_cast<float>(X_Frame_Start) / static_cast<float>(X_Frame_Num);
    mUEnd = static_cast<float>(X_Frame_Start + X_Frame_Count) / static_cast<float>(X_Frame_Num);
    mVStep = 1.0f / static_cast<float>(Y_Frame_Num);
}

bool CPDTrail::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    switch (token)
    {
    case eTokSorted:
        ReadSorted(*this, scratch.miInt);
        return true;
    case eTokRender_Order:
        readRenderOrder(*this, scratch.miInt);
        return true;
    case eTokGravity:
        GravityScalar = scratch.miInt != 0 ? 0.1f : 0.0f;
        return true;
    case eTokTexture_Number:
        if (scratch.miInt == -1)
        {
            X_Frame_Num = 1;
            Y_Frame_Num = 1;
            X_Frame_Start = 0;
            Y_Frame_Start = 0;
        }
        else
        {
            X_Frame_Start = scratch.miInt % 4;
            Y_Frame_Start = scratch.miInt / 4;
        }
        return true;
    default:
        return ReadTextureToken(token, scratch);
    }
}

void CPDTrail::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    if (token == eTokSorted)
    {
        archive.WriteToken(token, WrittenSorted(*this));
        return;
    }
    WriteTextureToken(archive, token);
}

void CPDTrail::CollectLinks(SLinks& links)
{
    links.Add(Colour_Range);
    links.Add(Impact_Spawnee);
    links.Add(Wiggle_Length);
    links.Add(Yaw_Length);
}

unsigned int CPDTrail::PropagateRenderModesFromLeaves()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        muRenderModes |= RenderModesOf(Colour_Range) | RenderModesOf(Impact_Spawnee);
    }
    return muRenderModes;
}

void CPDTrail::forceSortOrderRecursive(int order)
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        Render_Order = order;
        ForceSortOrder(Colour_Range, order);
        ForceSortOrder(Impact_Spawnee, order);
    }
}

void CPDTrail::setRenderInReflectionRecursive()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        muFlags2 |= kPDFlag2RenderInReflection;
        SetRenderInReflection(Colour_Range);
        SetRenderInReflection(Impact_Spawnee);
    }
}

// Procedural mesh.

std::span<const TFieldRow<CPDPMesh>> CPDPMesh::Rows()
{
    using R = TFieldRow<CPDPMesh>;
    using T = CPDPMesh;
    static constexpr R rows[] = {
        R::Int(eTokType, &T::Type),
        R::Int(eTokLife, &T::Life),
        R::Int(eTokBlend_Mode, &T::Blend_Mode),
        R::Custom(eTokShader_name),
        R::Custom(eTokTechnique_name),
        R::Custom(eTokShader_params),
        R::Custom(eTokTexture),
        R::Reference(eTokColour_Range, &T::Colour_Range),
        R::Reference(eTokColour_Range2, &T::Colour_Range2),
        R::Number(eTokTile_U, &T::Tile_U),
        R::Number(eTokTile_V, &T::Tile_V),
        R::Number(eTokScroll_U, &T::Scroll_U),
        R::Number(eTokScroll_V, &T::Scroll_V),
        R::Float(eTokLOD_Level_1_Dist, &T::LOD_Level_1_Dist),
        R::Float(eTokLOD_Level_2_Dist, &T::LOD_Level_2_Dist),
        R::Int(eTokCylinder_NumPtsAxial, &T::Cylinder_NumPtsAxial),
        R::Int(eTokCylinder_NumPtsRadial, &T::Cylinder_NumPtsRadial),
        R::Number(eTokCylinder_Radius, &T::Cylinder_Radius),
        R::Number(eTokCylinder_Radius2, &T::Cylinder_Radius2),
        R::Number(eTokCylinder_Length, &T::Cylinder_Length),
        R::Int(eTokCylinder_Centre, &T::Cylinder_Centre),
        R::Int(eTokSphere_NumPtsAx, &T::Sphere_NumPtsAx),
        R::Int(eTokSphere_NumPtsRad, &T::Sphere_NumPtsRad),
        R::Number(eTokSphere_RadiusTime, &T::Sphere_RadiusTime),
        R::Number(eTokSphere_Latitude_Start, &T::Sphere_Latitude_Start),
        R::Number(eTokSphere_Latitude_End, &T::Sphere_Latitude_End),
        R::Number(eTokSphere_Longitude_Start, &T::Sphere_Longitude_Start),
        R::Number(eTokSphere_Longitude_End, &T::Sphere_Longitude_End),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
        R::Int(eTokLighting_How, &T::Lighting_How),
        R::Int(eTokLighting_When, &T::Lighting_When),
        R::Int(eTokLighting_update_after_x_millisecs, &T::Lighting_update_after_x_millisecs),
        R::Float(eTokMod_Percentage, &T::Mod_Percentage),
    };
    return rows;
}

void CPDPMesh::BeginRead()
{
    muRenderModes = 1;
}

bool CPDPMesh::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    switch (token)
    {
    case eTokSorted:
        ReadSorted(*this, scratch.miInt);
        return true;
    case eTokRender_Order:
        readRenderOrder(*this, scratch.miInt);
        return true;
    default:
        return ReadTextureToken(token, scratch);
    }
}

void CPDPMesh::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    if (token == eTokSorted)
    {
        archive.WriteToken(token, WrittenSorted(*this));
        return;
    }
    WriteTextureToken(archive, token);
}

void CPDPMesh::CollectLinks(SLinks& links)
{
    links.Add(Colour_Range);
    links.Add(Colour_Range2);
    for (CNumber* number : {&Tile_U, &Tile_V, &Scroll_U, &Scroll_V, &Cylinder_Radius, &Cylinder_Radius2,
                            &Cylinder_Length, &Sphere_Latitude_Start, &Sphere_Latitude_End, &Sphere_Longitude_Start,
                            &Sphere_Longitude_End, &Sphere_RadiusTime})
    {
        links.Add(*number);
    }
}

// Mesh.

std::span<const TFieldRow<CPDMesh>> CPDMesh::Rows()
{
    using R = TFieldRow<CPDMesh>;
    using T = CPDMesh;
    static constexpr R rows[] = {
        R::Custom(eTokMesh),
        R::Int(eTokGravity, &T::Gravity),
        R::Int(eTokLife, &T::Life),
        R::Int(eTokBounce, &T::Bounce),
        R::Float(eTokAngular_Momentum, &T::Angular_Momentum),
        R::Reference(eTokImpact_Spawnee, &T::Impact_Spawnee),
        R::Int(eTokTransmit_FoR, &T::Transmit_FoR),
        R::Int(eTokAuto_Centre, &T::Auto_Centre),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
    };
    return rows;
}

bool CPDMesh::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    switch (token)
    {
    case eTokMesh:
    {
        const char* name = std::strrchr(scratch.mText, '\\');
        mpMesh = CParticleInterface::mPI->GetMesh(name != nullptr ? name + 1 : scratch.mText);
        return true;
    }
    case eTokSorted:
        ReadSorted(*this, scratch.miInt);
        return true;
    case eTokRender_Order:
        readRenderOrder(*this, scratch.miInt);
        return true;
    default:
        return false;
    }
}

void CPDMesh::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    if (token == eTokSorted)
    {
        archive.WriteToken(token, WrittenSorted(*this));
    }
    else if (token == eTokMesh && mpMesh != nullptr && mpMesh->GetName() != nullptr)
    {
        archive.WriteToken(token, mpMesh->GetName());
    }
}

// Pompom.

std::span<const TFieldRow<CPDPomPom>> CPDPomPom::Rows()
{
    using R = TFieldRow<CPDPomPom>;
    using T = CPDPomPom;
    static constexpr R rows[] = {
        R::Number(eTokpom_pom_len, &T::pom_pom_len),
        R::Number(eTokpom_pom_radius, &T::pom_pom_radius),
        R::Int(eTokpom_pom_num_particles, &T::pom_pom_num_particles),
        R::Int(eTokpom_pom_axis, &T::pom_pom_axis),
        R::Int(eTokpom_pom_life, &T::pom_pom_life),
        R::Reference(eTokpom_pom_colour_range, &T::pom_pom_colour_range),
        R::Reference(eTokpom_pom_spawn_pd, &T::pom_pom_spawn_pd),
    };
    return rows;
}

void CPDPomPom::CollectLinks(SLinks& links)
{
    links.Add(pom_pom_radius);
    links.Add(pom_pom_colour_range);
    links.Add(pom_pom_spawn_pd);
    links.Add(pom_pom_len);
}

void CPDPomPom::DeleteReferences(CParticleDescriptor* d)
{
    const CWalkGuard guard(*this);
    if (!guard.Entered())
    {
        return;
    }
    TLinkedDescriptor<CPDPomPom>::DeleteReferences(d);
    if (pom_pom_spawn_pd != nullptr)
    {
        pom_pom_spawn_pd->DeleteReferences(d);
    }
}
