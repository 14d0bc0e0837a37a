/*
 * Checks how descriptor bodies read into fields. It covers rules that depend on the order of
 * lines, values forced into range once reading ends, texts cut to their fields, render and colour
 * modes worked out from other fields, and name and reference handling. The last test writes a
 * default descriptor of every type 1 to 15 and changes each written value with changedBody. It
 * loads the result and checks that writing it, loading that text again and writing once more gives
 * the same body. Descriptors come from the DefinitionFiles fixture's Load and Get, and warnings
 * gather in mPI.
 */
#include "particles/descriptors/control/colour_range_descriptor.h"
#include "particles/descriptors/control/command_descriptor.h"
#include "particles/descriptors/control/mover_descriptor.h"
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/descriptors/descriptor_factory.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/frame_descriptor.h"
#include "particles/descriptors/geometry/mesh_descriptor.h"
#include "particles/descriptors/geometry/trail_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "tests/particles/format/definition_file_fixture.h"
#include "tools/particles/particle_file_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using DescriptorFields = DefinitionFiles;

TEST_F(DescriptorFields, SpriteLifePercentIsClampedByTheLifeBeforeIt)
{
    struct Case
    {
        std::vector<std::string> body;
        float pct;
    };
    // Life_Pct is clamped only against a Life line read before it. With Life 10, 15 becomes 9 and
    // -2 becomes 0; with Life 0, 5 becomes 1. Read before Life, 5.5 is kept.
    const Case cases[] = {
        {{"Life 10", "Life_Pct 15"}, 9.0f},
        {{"Life 10", "Life_Pct -2"}, 0.0f},
        {{"Life 0", "Life_Pct 5"}, 1.0f},
        {{"Life_Pct 5.5", "Life 3"}, 5.5f},
    };
    int k = 0;
    for (const Case& c : cases)
    {
        // A separate file name per case keeps each Spark from replacing the previous one.
        const std::string name = "f" + std::to_string(k++);
        ASSERT_TRUE(Load(name + ".par", {{1, "Spark", c.body}}));
        EXPECT_EQ(Get<CPDSimpleSprite>(name.c_str(), "Spark")->Life_Pct, c.pct) << name;
    }
}

TEST_F(DescriptorFields, AfterReadingRules)
{
    ASSERT_TRUE(Load("after.par",
                     {{1, "Anim", {"Anim_Type 1", "Texture_Number 2", "End_Frame 10", "Life 3"}},
                      {2, "Emit", {"Life 0"}},
                      {6, "Time", {"Particle_Descriptor Anim", "Time 5", "Particle_Descriptor Emit", "Time 6",
                                   "Particle_Descriptor Anim", "Transmit_FoR 0"}},
                      {8, "Trail", {"Texture_Number 6", "X_Frame_Count 0"}},
                      {8, "Whole", {"Texture_Number -1"}},
                      {1, "Push", {"X_Impulse 0 NONE", "Y_Impulse 0.5 NONE"}},
                      {12, "Frame", {"Offset_X: 1.5", "Which_Relative_Cam: 2", "Offset_Y: 2.5"}},
                      {12, "Plain", {"Offset_X: 1.5", "Which_Relative_Cam: 7"}}}));
    auto* anim = Get<CPDSimpleSprite>("after", "Anim");
    // Anim_Type 1 makes Anim_Speed 2.
    EXPECT_EQ(anim->Anim_Speed, 2.0f);
    // Without a batch the sprite draws the whole texture, whatever its cell.
    EXPECT_EQ(anim->mUVs.z, 1.0f);
    // An emitter's Life of 0 is raised to 1.
    EXPECT_EQ(Get<CPDEmitter>("after", "Emit")->Life, 1);

    auto* time = Get<CPDTimeline>("after", "Time");
    // Entry 2 names Anim with no Time of its own, so its time is 0 and its Transmit_FoR is 1. Per
    // these checks, the trailing Transmit_FoR 0 ends on entry 0, and entry 3 stays empty.
    EXPECT_EQ(time->mEntries[2].mpPD, anim);
    EXPECT_EQ(time->mEntries[2].miTime, 0);
    EXPECT_EQ(time->mEntries[2].miTransmitFoR, 1);
    EXPECT_EQ(time->mEntries[0].miTransmitFoR, 0);
    EXPECT_EQ(time->mEntries[3].mpPD, nullptr);

    auto* trail = Get<CPDTrail>("after", "Trail");
    // X_Frame_Count 0 is raised to 1. The u range from 0.5 to 0.75 is the cell Texture_Number 6
    // picks.
    EXPECT_EQ(trail->X_Frame_Start, 2);
    EXPECT_EQ(trail->Y_Frame_Start, 1);
    EXPECT_EQ(trail->X_Frame_Count, 1);
    EXPECT_EQ(trail->mUStart, 0.5f);
    EXPECT_EQ(trail->mUEnd, 0.75f);
    auto* whole = Get<CPDTrail>("after", "Whole");
    // A Texture_Number of -1 means the whole texture: one frame across and a v step of 1.
    EXPECT_EQ(whole->X_Frame_Num, 1);
    EXPECT_EQ(whole->mVStep, 1.0f);

    auto* push = Get<CPDSimpleSprite>("after", "Push");
    // An impulse given as 0 with no function leaves the pointer null, while a non-zero one is kept
    // with its value.
    EXPECT_EQ(push->X_Impulse, nullptr);
    ASSERT_NE(push->Y_Impulse, nullptr);
    EXPECT_EQ(push->Y_Impulse->mValue, 0.5f);

    auto* frame = Get<CPDFoR>("after", "Frame");
    // Which_Relative_Cam 2 sets the alternate camera flag, not the plain one. Offset_Y read after
    // it does not disturb Offset_X.
    EXPECT_TRUE(frame->mbRelativeToCameraAlt);
    EXPECT_FALSE(frame->mbRelativeToCamera);
    EXPECT_EQ(frame->Offset_X, 1.5f);
    // A Which_Relative_Cam of 7 leaves Offset_X at 0, although 1.5 was read before it.
    EXPECT_EQ(Get<CPDFoR>("after", "Plain")->Offset_X, 0.0f);
}

TEST_F(DescriptorFields, TimelineLinesPastTenEntriesAreIgnored)
{
    std::vector<std::string> body{"Num_Entries 12"};
    for (int k = 0; k < 12; ++k)
    {
        body.push_back("Time " + std::to_string(k + 1));
    }
    ASSERT_TRUE(Load("long.par", {{6, "Time", body}}));
    auto* time = Get<CPDTimeline>("long", "Time");
    // Twelve entries are declared, but only the first ten are kept. The tenth keeps its time of
    // 10, and lines past it are dropped.
    EXPECT_EQ(time->mEntries[9].miTime, 10);
    EXPECT_EQ(time->EntriesInUse(), 10);
}

TEST_F(DescriptorFields, LongTextsAreCutToTheirFields)
{
    const std::string command(300, 'c');
    const std::string shader(250, 's');
    ASSERT_TRUE(Load("texts.par", {{14, "Say", {"Command " + command}}, {1, "Spark", {"Shader_name " + shader}}}));
    // Texts longer than their fields are cut: the command to 255 characters and the shader name to
    // 199.
    EXPECT_EQ(std::string(Get<CPDCommand>("texts", "Say")->Command), command.substr(0, 255));
    EXPECT_EQ(std::string(Get<CPDSimpleSprite>("texts", "Spark")->Shader_name), shader.substr(0, 199));
}

TEST_F(DescriptorFields, TheTextureIsLookedUpWithTheBlendModeReadBeforeIt)
{
    ASSERT_TRUE(Load("blend.par", {{1, "Early", {"Texture spark", "Blend_Mode 1"}},
                                   {1, "Late", {"Blend_Mode 1", "Texture spark"}}}));
    // Early reads its texture before Blend_Mode 1, so it gets the default additive type. Late
    // reads Blend_Mode 1 first and gets modulate.
    EXPECT_EQ(Get<CPDSimpleSprite>("blend", "Early")->mpTexture->mAlphaType, eAlphaAdditive);
    EXPECT_EQ(Get<CPDSimpleSprite>("blend", "Late")->mpTexture->mAlphaType, eAlphaModulate);
}

TEST_F(DescriptorFields, RenderModesFromBlendModeAndOrder)
{
    ASSERT_TRUE(Load("modes.par", {{1, "Default", {}},
                                   {1, "Second", {"Render_Order 1"}},
                                   {1, "Blend3", {"Render_Order 2", "Blend_Mode 3"}},
                                   {1, "Negative", {"Render_Order 2", "Render_Order -1"}},
                                   {8, "Trail", {"Render_Order -1"}},
                                   {11, "Mesh", {}}}));
    // A sprite with no order gets mode 1 and order 1 gets 2. Order 2 with Blend_Mode 3 gets 8, and
    // a later order of -1 gives 4. A trail with -1 still gets 1, and a mesh gets no mode.
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Default")->muRenderModes, 1u);
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Second")->muRenderModes, 2u);
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Blend3")->muRenderModes, 8u);
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Negative")->muRenderModes, 4u);
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Trail")->muRenderModes, 1u);
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Mesh")->muRenderModes, 0u);
}

TEST_F(DescriptorFields, ColourRangeModes)
{
    ASSERT_TRUE(Load("colours.par", {{10, "Curve", {}},
                                     {5, "Default", {}},
                                     {5, "Transition", {"Use_Transition 1"}},
                                     {5, "Fixed", {"Use_End 0", "Start_Red 0.5 NONE"}},
                                     {5, "Animated", {"End_Blue 1.0 Curve"}}}));
    auto* fixed = Get<CPDColourRange>("colours", "Fixed");
    // No lines gives mode 2 and Use_Transition 1 gives mode 3.
    EXPECT_EQ(Get<CPDColourRange>("colours", "Default")->miColourMode, 2);
    EXPECT_EQ(Get<CPDColourRange>("colours", "Transition")->miColourMode, 3);
    EXPECT_EQ(fixed->miColourMode, 1);
    // Use_End 0 makes a fixed colour. Start_Red 0.5 becomes 127, since 0.5 × 255 = 127.5 is cut
    // down, while the unset channels stay 255.
    EXPECT_EQ(fixed->mFixedColour.r, 127);
    EXPECT_EQ(fixed->mFixedColour.g, 255);
    auto* animated = Get<CPDColourRange>("colours", "Animated");
    // A function on any colour field makes the range animated, mode 0. Only the end with the
    // function is marked non-constant.
    EXPECT_EQ(animated->miColourMode, 0);
    EXPECT_FALSE(animated->mbEndConstant);
    EXPECT_TRUE(animated->mbStartConstant);
}

TEST_F(DescriptorFields, MoverAnglesAndTheirFunctions)
{
    // Yaw_Function read before Yaw still attaches; Yaw and Pitch fill the value of their numbers.
    ASSERT_TRUE(Load("mover.par", {{10, "Curve", {}}, {9, "Move", {"Yaw_Function Curve", "Yaw 0.5", "Pitch 0.25"}}}));
    auto* move = Get<CPDMover>("mover", "Move");
    EXPECT_EQ(move->Yaw_Num.mValue, 0.5f);
    EXPECT_EQ(move->Yaw_Num.mpFunction, PARTICLE_SET.GetPD("mover", "Curve"));
    EXPECT_EQ(move->Pitch_Num.mValue, 0.25f);
}

TEST_F(DescriptorFields, MeshNamesLoseTheirDirectory)
{
    ASSERT_TRUE(Load("mesh.par", {{11, "Rock", {"Mesh x\\y\\rock.ext"}}}));
    // Both backslash-separated directories are dropped before the interface is asked for the mesh.
    EXPECT_EQ(mPI.mMeshNames, std::vector<std::string>{"rock.ext"});
    EXPECT_NE(Get<CPDMesh>("mesh", "Rock")->mpMesh, nullptr);
}

// A body of every written line of a default descriptor of the type, each
// value changed: ints by one, floats by a half, numbers to another value,
// function and modifier fields, references to "Target", texts to others.
std::vector<std::string> changedBody(int type, const std::string& written)
{
    // Each written line is split at its first space into token and value; a line with no space has
    // an empty value.
    std::vector<std::string> body;
    std::istringstream lines(written);
    std::string line;
    while (std::getline(lines, line))
    {
        // A trailing carriage return would otherwise stay on the value and break std::stoi and
        // std::stof.
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        const std::size_t space = line.find(' ');
        const std::string token = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        const EArchiveToken id = FindToken(token.c_str());
        if (token == "****1:")
        {
            // The first number of a ****1: line is raised by 0.25 and given the Curve function,
            // and anything else on the line is dropped.
            body.push_back("****1: " + std::to_string(std::stof(value.substr(0, value.find(' '))) + 0.25f) + " Curve");
            continue;
        }
        if (token == "****2:")
        {
            body.push_back("****2: 1 50.0 2 2.5 3 4");
            continue;
        }
        // Unknown tokens are treated like tokens of no kind: the line is copied unchanged in the
        // default branch.
        switch (id == eTokNone ? eKindNone : GetTokenKind(id))
        {
        case eKindInt:
            // "Which_Relative_Cam:" takes 1 or 2 only; 0 would clear the offsets.
            body.push_back(token + " " + std::to_string(id == eTokWhich_Relative_Cam ? 2 : std::stoi(value) + 1));
            break;
        case eKindFloat:
            // std::to_string writes six decimals, e.g. 1 becomes "1.500000", which the reader
            // parses back as 1.5.
            body.push_back(token + " " + std::to_string(std::stof(value) + 0.5f));
            break;
        case eKindReference:
            body.push_back(token + " Target");
            break;
        case eKindString:
            body.push_back(token + " other " + token);
            break;
        default:
            body.push_back(line);
            break;
        }
    }
    // Lines a default descriptor does not write.
    switch (type)
    {
    // Case 1 falls through so sprites also get the shader and texture lines of types 8 and 13.
    case 1:
        body.insert(body.end(), {"RadiusX 0.25 Curve", "RadiusY 0.75 NONE"});
        body.push_back("X_Impulse 2.0 Curve");
        [[fallthrough]];
    case 8:
    case 13:
        body.push_back("Shader_params cVal 2 1.0 2.0 ");
        body.push_back("Texture spark");
        break;
    case 6:
        // Two timeline entries: Target at time 4 with Transmit_FoR 0, then Curve.
        body.insert(body.end(), {"Num_Entries 2", "Particle_Descriptor Target", "Time 4", "Transmit_FoR 0", "Particle_Descriptor Curve"});
        break;
    case 11:
        body.push_back("Mesh dir\\rock.msh");
        break;
    case 14:
        body.push_back("Command say hello");
        break;
    default:
        break;
    }
    return body;
}

// Writes the descriptor's lines through a token archive into a storing archive. The collected text
// is returned only after the token archive has been deleted.
std::string bodyOf(CParticleDescriptor& pd)
{
    CStoringArchive archive;
    auto* tokens = new CTokenArchive(archive);
    pd.Write(*tokens);
    delete tokens;
    return archive.mText;
}

TEST_F(DescriptorFields, EveryTypeReadsBackWhatItWrites)
{
    for (int type = 1; type <= 15; ++type)
    {
        CParticleDescriptor* fresh = CreateDescriptorOfType(type);
        ASSERT_NE(fresh, nullptr);
        // The defaults are written once from a freshly created descriptor of the type and then
        // freed. They are both the input for changedBody and the baseline the read body must
        // differ from.
        const std::string defaults = bodyOf(*fresh);
        delete fresh;

        const std::string first = "first" + std::to_string(type);
        const std::string second = "second" + std::to_string(type);
        // Curve and Target are loaded in the same file, so the function and reference lines of the
        // changed body resolve.
        ASSERT_TRUE(Load(first + ".par", {{10, "Curve", {}}, {type, "Target", {}},
                                          {type, "Body", changedBody(type, defaults)}}))
            << type;
        CParticleDescriptor* read = PARTICLE_SET.GetPD(first.c_str(), "Body");
        ASSERT_NE(read, nullptr);
        const std::string written = bodyOf(*read);
        // The modifier has no lines of its own.
        EXPECT_TRUE(type == 3 || written != defaults) << type;

        // A second file holding only the read descriptor is written and loaded. Its body must
        // match the first read's exactly and keep its type ID.
        const std::string file = WriteParticleFile({read});
        ASSERT_TRUE(Load(second + ".par", file)) << file;
        CParticleDescriptor* again = PARTICLE_SET.GetPD(second.c_str(), "Body");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(bodyOf(*again), written) << type;
        EXPECT_EQ(again->GetID(), type);
    }
    // Reading every changed line of every type must raise no warning.
    EXPECT_TRUE(mPI.mWarnings.empty());
}

} // namespace
