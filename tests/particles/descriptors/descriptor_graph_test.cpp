/*
 * Checks the links between loaded descriptors and the walks over them. It covers link lookup and
 * removal, which types are containers, the recursive spread of sort order, reflection flag and
 * render modes, the conversion of version-1 files, and graphs with cycles. Each test loads a small
 * set through the DefinitionFiles fixture and calls the walks on its top descriptor. The cycle
 * test checks that every walk ends and leaves each walking flag clear.
 */
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/pompom_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "tests/particles/format/definition_file_fixture.h"

#include <gtest/gtest.h>

namespace
{

using ParticleGraph = DefinitionFiles;

TEST_F(ParticleGraph, GetLinkSkipsAbsentLinksAndLeavesTheWeight)
{
    ASSERT_TRUE(Load("links.par", {{5, "Colours", {}}, {10, "Curve", {}},
                                   {1, "Spark", {"Colour_Range Colours", "Rotation 1.0 Curve"}}}));
    CParticleDescriptor* spark = PARTICLE_SET.GetPD("links", "Spark");
    float w = 7.0f;
    // Links are counted over present links only. The colour range is 0 and the rotation's function
    // is 1, and past the last one GetLink returns null and leaves the weight at 7.
    EXPECT_EQ(spark->GetLink(0, w), PARTICLE_SET.GetPD("links", "Colours"));
    EXPECT_EQ(spark->GetLink(1, w), PARTICLE_SET.GetPD("links", "Curve"));
    EXPECT_EQ(spark->GetLink(2, w), nullptr);
    EXPECT_EQ(w, 7.0f);

    // After the curve is removed it can no longer be found at index 1.
    spark->DeleteReferences(PARTICLE_SET.GetPD("links", "Curve"));
    EXPECT_EQ(spark->GetLink(1, w), nullptr);
}

TEST_F(ParticleGraph, TypeIdentityAndContainers)
{
    ASSERT_TRUE(Load("ids.par", {{2, "E", {}}, {4, "S", {}}, {6, "T", {}}, {12, "F", {}}, {1, "P", {}}}));
    // Emitters, timelines and frames of reference are containers; selectors and sprites are not.
    EXPECT_TRUE(PARTICLE_SET.GetPD("ids", "E")->IsContainer());
    EXPECT_TRUE(PARTICLE_SET.GetPD("ids", "T")->IsContainer());
    EXPECT_TRUE(PARTICLE_SET.GetPD("ids", "F")->IsContainer());
    EXPECT_FALSE(PARTICLE_SET.GetPD("ids", "S")->IsContainer());
    EXPECT_FALSE(PARTICLE_SET.GetPD("ids", "P")->IsContainer());
    EXPECT_STREQ(PARTICLE_SET.GetPD("ids", "F")->GetTypeName(), "Frame of Reference");
    EXPECT_STREQ(PARTICLE_SET.GetPD("ids", "S")->GetShortName(), "SEL");
}

TEST_F(ParticleGraph, AnEmitterPassesTheSortOrderOnButKeepsItsOwn)
{
    ASSERT_TRUE(Load("order.par", {{1, "Spark", {}}, {4, "Pick", {"Particle_Descriptor_2 Spark"}},
                                   {2, "Emit", {"Particle_Descriptor Pick"}}}));
    CParticleDescriptor* emit = PARTICLE_SET.GetPD("order", "Emit");
    // The emitter keeps Render_Order 0, while the selector below it and the sprite below that both
    // get 3.
    emit->forceSortOrderRecursive(3);
    EXPECT_EQ(emit->Render_Order, 0);
    EXPECT_EQ(PARTICLE_SET.GetPD("order", "Pick")->Render_Order, 3);
    EXPECT_EQ(PARTICLE_SET.GetPD("order", "Spark")->Render_Order, 3);
}

TEST_F(ParticleGraph, VersionOneFilesAreConverted)
{
    // The "1.0" version string makes the loader convert the old lines.
    ASSERT_TRUE(Load("old.par", DefinitionFile({{2, "Emit",
                                                 {"Initial_Velocity_X 1 NONE", "Initial_Velocity_Y 2 NONE",
                                                  "Initial_Velocity_Z 3 NONE"}},
                                                {1, "Spark", {"Axis_Aligned 1"}},
                                                {7, "Shape", {"RandomSZ 4.0", "Ring_Axis 2"}}},
                                               "1.0")));
    auto* emit = Get<CPDEmitter>("old", "Emit");
    EXPECT_EQ(emit->Initial_Velocity_X.mValue, 1.0f);
    // In a version-1 file, y and z swap and the new y is negated: (1, 2, 3) reads as (1, -3, 2).
    EXPECT_EQ(emit->Initial_Velocity_Y.mValue, -3.0f);
    EXPECT_EQ(emit->Initial_Velocity_Z.mValue, 2.0f);
    // Axis_Aligned 1 in the old format reads as 2.
    EXPECT_EQ(Get<CPDSimpleSprite>("old", "Spark")->Axis_Aligned, 2);
}

TEST_F(ParticleGraph, AReflectiveTimelineMarksItsSpritesNotItsEmitter)
{
    ASSERT_TRUE(Load("mirror.par", {{1, "Spark", {}}, {2, "Emit", {"Particle_Descriptor Spark"}},
                                    {6, "Time", {"Num_Entries 1", "RenderInReflection 1", "Particle_Descriptor Emit"}},
                                    {1, "Other", {}}}));
    auto flagged = [](const char* name) {
        return (PARTICLE_SET.GetPD("mirror", name)->muFlags2 & kPDFlag2RenderInReflection) != 0;
    };
    // The flag reaches the timeline and the sprite under its emitter, but the emitter itself is
    // skipped. A sprite outside the timeline stays unflagged.
    EXPECT_TRUE(flagged("Time"));
    EXPECT_TRUE(flagged("Spark"));
    EXPECT_FALSE(flagged("Emit"));
    EXPECT_FALSE(flagged("Other"));
}

TEST_F(ParticleGraph, ThePriorityTestPassesOrdersFromZero)
{
    ASSERT_TRUE(Load("prio.par", {{1, "Below", {"Render_Order -1"}}, {1, "Zero", {}}}));
    // An order of -1 fails the test and the default order 0 passes.
    EXPECT_FALSE(PARTICLE_SET.GetPD("prio", "Below")->determineRenderBasedOnPriority());
    EXPECT_TRUE(PARTICLE_SET.GetPD("prio", "Zero")->determineRenderBasedOnPriority());
}

TEST_F(ParticleGraph, RenderModesRiseFromTheLeaves)
{
    ASSERT_TRUE(Load("modes.par", {{1, "Near", {"Render_Order 1"}}, {1, "Far", {"Render_Order 2"}},
                                   {4, "Pick", {"Particle_Descriptor_0 Near", "Particle_Descriptor_3 Far"}},
                                   {2, "Emit", {"Particle_Descriptor Pick"}}, {2, "Empty", {}}}));
    // The emitter's modes are combined from Near's and Far's through the selector; an emitter with
    // no children gives 0.
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Emit")->PropagateRenderModesFromLeaves(), 6u);
    EXPECT_EQ(PARTICLE_SET.GetPD("modes", "Empty")->PropagateRenderModesFromLeaves(), 0u);
}

TEST_F(ParticleGraph, CyclesLoadAndEveryWalkEnds)
{
    // A links to B, and B links back to A and to itself. C selects only itself, and P and Q spawn
    // each other.
    ASSERT_TRUE(Load("cycle.par", {{2, "A", {"Particle_Descriptor B"}},
                                   {6, "B", {"Num_Entries 2", "RenderInReflection 1", "Particle_Descriptor A",
                                             "Particle_Descriptor B"}},
                                   {4, "C", {"Particle_Descriptor_0 C"}},
                                   {15, "P", {"pom_pom_spawn_pd Q"}},
                                   {15, "Q", {"pom_pom_spawn_pd P", "pom_pom_colour_range C"}}}));
    CParticleDescriptor* a = PARTICLE_SET.GetPD("cycle", "A");
    CParticleDescriptor* b = PARTICLE_SET.GetPD("cycle", "B");
    CParticleDescriptor* c = PARTICLE_SET.GetPD("cycle", "C");
    a->forceSortOrderRecursive(2);
    // The order spreads to B through the cycle, and B's reflection flag survives the walk.
    EXPECT_EQ(b->Render_Order, 2);
    EXPECT_NE(b->muFlags2 & kPDFlag2RenderInReflection, 0u);
    c->forceSortOrderRecursive(1);
    c->setRenderInReflectionRecursive();
    // A and B are on one cycle, so A's modes are B's.
    EXPECT_EQ(a->PropagateRenderModesFromLeaves(), b->muRenderModes);
    // A selector whose only choice is itself has no leaf below it.
    EXPECT_EQ(c->PropagateRenderModesFromLeaves(), 0u);
    // Removing C from P reaches Q through the spawn link and clears Q's colour range, which named
    // C.
    PARTICLE_SET.GetPD("cycle", "P")->DeleteReferences(c);
    EXPECT_EQ(Get<CPDPomPom>("cycle", "Q")->pom_pom_colour_range, nullptr);
    for (CParticleDescriptor* pd : {a, b, c})
    {
        // After every walk, no descriptor on the cycles is left marked as walking.
        EXPECT_EQ(pd->muFlags2 & kPDFlag2Walking, 0u);
    }
}

} // namespace
