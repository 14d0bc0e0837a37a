// The descriptor types that hold values for others: modifier, colour range,
// shape, mover, function and command.
#include "particles/descriptors/control/colour_range_descriptor.h"
#include "particles/descriptors/control/command_descriptor.h"
#include "particles/descriptors/control/function_descriptor.h"
#include "particles/descriptors/control/modifier_descriptor.h"
#include "particles/descriptors/control/mover_descriptor.h"
#include "particles/descriptors/control/shape_descriptor.h"
#include "particles/format/c_locale_text.h"
#include "particles/runtime/particle_interface.h"

// Modifier.

std::span<const TFieldRow<CPDModifier>> CPDModifier::Rows()
{
    // There are no table rows: the modifier writes no fields and reads none through the table.
    return {};
}

// Colour range.

std::span<const TFieldRow<CPDColourRange>> CPDColourRange::Rows()
{
    using R = TFieldRow<CPDColourRange>;
    using T = CPDColourRange;
    // Twelve colour numbers come first, then the two switches and the transition point, in the
    // order they are written.
    static constexpr R rows[] = {
        R::Number(eTokStart_Red, &T::Start_Red),
        R::Number(eTokStart_Green, &T::Start_Green),
        R::Number(eTokStart_Blue, &T::Start_Blue),
        R::Number(eTokStart_Alpha, &T::Start_Alpha),
        R::Number(eTokEnd_Red, &T::End_Red),
        R::Number(eTokEnd_Green, &T::End_Green),
        R::Number(eTokEnd_Blue, &T::End_Blue),
        R::Number(eTokEnd_Alpha, &T::End_Alpha),
        R::Number(eTokTransition_Red, &T::Transition_Red),
        R::Number(eTokTransition_Green, &T::Transition_Green),
        R::Number(eTokTransition_Blue, &T::Transition_Blue),
        R::Number(eTokTransition_Alpha, &T::Transition_Alpha),
        R::Int(eTokUse_End, &T::Use_End),
        R::Int(eTokUse_Transition, &T::Use_Transition),
        R::Float(eTokTransition_Point, &T::Transition_Point),
    };
    return rows;
}

void CPDColourRange::CollectLinks(SLinks& links)
{
    // Only the twelve numbers can link; the switches and Transition_Point are plain values.
    for (CNumber* number : {&Start_Red, &Start_Green, &Start_Blue, &Start_Alpha, &End_Red, &End_Green, &End_Blue,
                            &End_Alpha, &Transition_Red, &Transition_Green, &Transition_Blue, &Transition_Alpha})
    {
        links.Add(*number);
    }
}

namespace
{
// Packs a colour whose four numbers have no function; false otherwise.
bool packConstant(FTColour& out, const CNumber& r, const CNumber& g, const CNumber& b, const CNumber& a)
{
    // On false, out is left as it was; only the flag tells that the colour is not packed.
    if (r.mpFunction != nullptr || g.mpFunction != nullptr || b.mpFunction != nullptr || a.mpFunction != nullptr)
    {
        return false;
    }
    // Each channel is scaled from 0..1 to byte range, so 0.5 is passed as 127.5.
    out = FTColour{FloatToByte(255.0f * r.mValue), FloatToByte(255.0f * g.mValue), FloatToByte(255.0f * b.mValue),
                   FloatToByte(255.0f * a.mValue)};
    return true;
}
} // namespace

void CPDColourRange::UpdateConstantColours()
{
    mbStartConstant = packConstant(mStartColour, Start_Red, Start_Green, Start_Blue, Start_Alpha);
    mbEndConstant = packConstant(mEndColour, End_Red, End_Green, End_Blue, End_Alpha);
    mbTransitionConstant =
        packConstant(mTransitionColour, Transition_Red, Transition_Green, Transition_Blue, Transition_Alpha);
}

// The packed colours are recomputed on every link query, before the base class answers it.
CParticleDescriptor* CPDColourRange::GetLink(int index, float& weight)
{
    UpdateConstantColours();
    return TLinkedDescriptor<CPDColourRange>::GetLink(index, weight);
}

void CPDColourRange::DeleteReferences(CParticleDescriptor* d)
{
    // The colours are recomputed after the base call, so the flags follow the numbers as that call
    // leaves them.
    TLinkedDescriptor<CPDColourRange>::DeleteReferences(d);
    UpdateConstantColours();
}

void CPDColourRange::onDataReady()
{
    UpdateConstantColours();
    miColourMode = 0;
    // A fixed mode is chosen only when all three colours are constant, even ones the switches
    // leave unused. Use_Transition gives 3, else Use_End gives 2, else 1; mode 1 keeps the start
    // colour as the fixed one. Any function gives 0.
    if (mbStartConstant && mbEndConstant && mbTransitionConstant)
    {
        miColourMode = Use_Transition != 0 ? 3 : (Use_End != 0 ? 2 : 1);
        if (miColourMode == 1)
        {
            mFixedColour = mStartColour;
        }
    }
}

// Shape.

std::span<const TFieldRow<CPDShape>> CPDShape::Rows()
{
    using R = TFieldRow<CPDShape>;
    using T = CPDShape;
    static constexpr R rows[] = {
        R::Int(eTokType, &T::Type),
        R::Int(eTokRing_Axis, &T::Ring_Axis),
        R::Int(eTokHemisphere, &T::Hemisphere),
        R::Int(eTokNum_Particles, &T::Num_Particles),
        // The two-target token: only its first target is bound.
        R::Number(eTokRadius, &T::Radius),
        R::Int(eTokHollow, &T::Hollow),
        R::Float(eTokRandomSX, &T::RandomSX),
        R::Float(eTokRandomSY, &T::RandomSY),
        R::Float(eTokRandomSZ, &T::RandomSZ),
        R::Number(eTokPos_X, &T::Pos_X),
        R::Number(eTokPos_Y, &T::Pos_Y),
        R::Number(eTokPos_Z, &T::Pos_Z),
    };
    return rows;
}

void CPDShape::CollectLinks(SLinks& links)
{
    // Only the four numbers can link; the ints and floats carry no links.
    links.Add(Radius);
    links.Add(Pos_X);
    links.Add(Pos_Y);
    links.Add(Pos_Z);
}

void CPDShape::ConvertFromV1ToV2()
{
    // Ring axes 1 and 2 trade places, and 0 or any other value stays; RandomSY takes the negated
    // RandomSZ.
    RandomSY = -RandomSZ;
    Ring_Axis = Ring_Axis == 1 ? 2 : (Ring_Axis == 2 ? 1 : Ring_Axis);
}

// Mover.

std::span<const TFieldRow<CPDMover>> CPDMover::Rows()
{
    using R = TFieldRow<CPDMover>;
    using T = CPDMover;
    // The angle numbers have rows here, but their plain and function forms are taken earlier by
    // ReadCustom.
    static constexpr R rows[] = {
        R::Number(eTokGravityPC, &T::GravityPC),
        R::Number(eTokMoverVelocityDamp, &T::MoverVelocityDamp),
        R::Int(eTokOrientation_Active, &T::Orientation_Active),
        R::Int(eTokOrientation_Add, &T::Orientation_Add),
        R::Number(eTokYaw_Num, &T::Yaw_Num),
        R::Number(eTokPitch_Num, &T::Pitch_Num),
        R::Number(eTokRoll_Num, &T::Roll_Num),
        R::Int(eTokPos_Active, &T::Pos_Active),
        R::Number(eTokPos_X, &T::Pos_X),
        R::Number(eTokPos_Y, &T::Pos_Y),
        R::Number(eTokPos_Z, &T::Pos_Z),
    };
    return rows;
}

bool CPDMover::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive)
{
    CNumber* angle = nullptr;
    // Six tokens are claimed, with each plain angle and its function form picking the same number;
    // any other token returns false for the table to handle.
    switch (token)
    {
    case eTokYaw:
    case eTokYaw_Function:
        angle = &Yaw_Num;
        break;
    case eTokPitch:
    case eTokPitch_Function:
        angle = &Pitch_Num;
        break;
    case eTokRoll:
    case eTokRoll_Function:
        angle = &Roll_Num;
        break;
    default:
        return false;
    }
    if (token == eTokYaw || token == eTokPitch || token == eTokRoll)
    {
        // A plain angle sets the value and drops any function the number had.
        angle->mValue = scratch.mFloat;
        angle->mpFunction = nullptr;
    }
    else
    {
        // The function form binds the descriptor whose entry index the token read into miInt.
        archive.GetPD(scratch.miInt, &angle->mpFunction);
    }
    return true;
}

void CPDMover::CollectLinks(SLinks& links)
{
    for (CNumber* number : {&GravityPC, &MoverVelocityDamp, &Yaw_Num, &Pitch_Num, &Roll_Num, &Pos_X, &Pos_Y, &Pos_Z})
    {
        links.Add(*number);
    }
}

// Function.

std::span<const TFieldRow<CPDFunction>> CPDFunction::Rows()
{
    using R = TFieldRow<CPDFunction>;
    using T = CPDFunction;
    static constexpr R rows[] = {
        R::Number(eTokParam_A, &T::Param_A),
        R::Number(eTokParam_B, &T::Param_B),
        R::Number(eTokParam_C, &T::Param_C),
        R::Number(eTokParam_D, &T::Param_D),
        R::Int(eTokParam_Function, &T::Param_Function),
        R::Int(eTokClip, &T::Clip),
    };
    return rows;
}

void CPDFunction::CollectLinks(SLinks& links)
{
    // Param_Function and Clip are plain ints; only the four parameters can link.
    links.Add(Param_A);
    links.Add(Param_B);
    links.Add(Param_C);
    links.Add(Param_D);
}

// Command.

std::span<const TFieldRow<CPDCommand>> CPDCommand::Rows()
{
    using R = TFieldRow<CPDCommand>;
    using T = CPDCommand;
    // The command text has no field kind of its own, so its row is custom.
    static constexpr R rows[] = {
        R::Int(eTokLife, &T::Life),
        R::Custom(eTokCommand),
    };
    return rows;
}

bool CPDCommand::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    if (token != eTokCommand)
    {
        return false;
    }
    // The text is cut to the buffer's size and its token is cached at once; the particle step uses
    // that token unless it is -1, and otherwise uses the text.
    CopyCut(Command, scratch.mText, sizeof Command);
    miCommandToken = CParticleInterface::mPI->CacheCommandToken(Command);
    return true;
}

void CPDCommand::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    // Only the text is written; the cached token is rebuilt when the body is read.
    archive.WriteToken(token, static_cast<const char*>(Command));
}
