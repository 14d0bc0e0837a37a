// The animated model entity: animations picked by Lua name and style from its
// table and written back, blends between them, procedural bone rotations,
// forced sample times and props shown at times of an animation.
#include "entities/anims/anim_model.h"

#include <gtest/gtest.h>

#include <string>

#include "game/heap_table.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/animation/shape_animation_controller.h"
#include "tests/entities/anims/two_bone_clip.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::run;
using Entity::cLuaAnimModel;


// The clips walk and run are written before any model is made, so that make's anims table can name
// them.
class AnimModelTest : public modelentitytest::cModelEntityTest
{
protected:
    AnimModelTest()
    {
        cShapeAnimationController::staticInit();
        // Global animation state is reset here and again in the destructor so no test sees
        // another's state; the animation heap is swapped for mHeap until then.
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
        mSavedAnimationHeap = Mem::animations;
        Mem::animations = &mHeap;
        animtest::writeTwoBoneClip("walk", 1.0f, 1.0f);
        animtest::writeTwoBoneClip("run", 1.0f, 1.0f, 100.0f);
    }
    ~AnimModelTest() override
    {
        Mem::animations = mSavedAnimationHeap;
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
    }

    // The entity "g_level/<name>" of the "bones" model with the clips walk
    // and run, loaded.
    cLuaAnimModel* make(const std::string& keys, const std::string& name = "hero")
    {
        // An existing g_level is kept, so entities made earlier in a test, such as props, stay in
        // the level table. keys is spliced into the table as Lua text.
        run(mScript, "g_level = g_level or {} g_level." + name +
                         " = { model = 'bones', loadTextureGroup = false, animPath = '@app:anims', "
                         "anims = { walk = 'walk', run = 'run' }, " +
                         keys + " }");
        // The name is widened char by char, so it must be ASCII.
        const std::u16string path = u"g_level/" + std::u16string(name.begin(), name.end());
        cLuaAnimModel* model = Entity::iEntity::create<cLuaAnimModel>(
            nullptr, mLevel, cLuaAnimModel::Type, cFxString<char16_t>(path.c_str()), mScript);
        model->loadAssets(mHeap);
        return model;
    }

    static int index(const cLuaAnimModel& model, const char* name)
    {
        // With true the lookup matches case exactly: the priority test finds "B" for the Lua name
        // b only with false.
        return model.findAnimIndex(cFxString<char>(name), true);
    }
    static const Entity::sAnim& record(cLuaAnimModel& model, const char* name)
    {
        // The record shared by every Lua name of the clip's file.
        return model.getCompAnims().getAnim(index(model, name));
    }
    // The arm's posed local matrix.
    static const cFxMatrix4x4& arm(const cLuaAnimModel& model)
    {
        return model.getCompAnims().getAnimController()->getLocalTransforms()[1];
    }

    // The animation heap in force before the fixture, which the destructor puts back.
    cFxMemoryHeap* mSavedAnimationHeap = nullptr;
};
ENGINE_TEST_SUITE_STARTS_THREADS(AnimModelTest);

TEST_F(AnimModelTest, AOneShotPlaysOnceWithWriteBackAndRestartsOnEachReadWithout)
{
    for (const bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "no write-back");
        // Write-back means the entity refreshes the Lua table, here with readFromCppFrequency 1.
        cLuaAnimModel* model =
            make(std::string("writeToCppFrequency = 1, currentAnim = 'walk', animStyle = 'forward', "
                             "readFromCppFrequency = ") +
                 (writeBack ? "1" : "0"));
        // After one step of 0.25 s, Lua sees the walk playing a quarter of the way through.
        model->update(0.0f, 0.25f);
        if (writeBack)
        {
            EXPECT_EQ(eval(mScript, "g_level.hero.playingAnim"), "walk");
            EXPECT_EQ(eval(mScript, "g_level.hero.currentAnimProgress"), "0.25");
        }
        // Four more steps bring the total to 1.25 s, past the clip's end, so the one-shot walk has
        // stopped.
        for (int frame = 0; frame < 4; ++frame)
            model->update(0.0f, 0.25f);
        EXPECT_FALSE(record(*model, "walk").isPlaying());
        EXPECT_EQ(model->getPlayingAnim().length(), 0);
        // With write-back, Lua's currentAnim was cleared when the walk stopped, so nothing
        // restarts. Without it, Lua still asks for walk, which starts again and has run 0.25 s.
        model->update(0.0f, 0.25f);
        if (writeBack)
        {
            EXPECT_FALSE(record(*model, "walk").isPlaying());
            EXPECT_EQ(eval(mScript, "g_level.hero.currentAnim"), "");
            EXPECT_EQ(eval(mScript, "g_level.hero.playingAnim"), "");
            EXPECT_EQ(eval(mScript, "g_level.hero.currentAnimProgress"), "0");
        }
        else
        {
            EXPECT_TRUE(record(*model, "walk").isPlaying());
            EXPECT_FLOAT_EQ(record(*model, "walk").mTime, 0.25f);
        }
        model->unloadAssets();
        model->destroy();
    }
}

TEST_F(AnimModelTest, AnEmptyCurrentAnimLeavesWhatPlaysAndReverseRunsFromTheEndToZero)
{
    cLuaAnimModel* model = make("writeToCppFrequency = 1, currentAnim = 'walk'");
    model->update(0.0f, 0.25f);
    // An empty name counts as no change: the walk keeps playing in its default looped style.
    run(mScript, "g_level.hero.currentAnim = ''");
    model->update(0.0f, 0.25f);
    EXPECT_TRUE(record(*model, "walk").isPlaying());
    EXPECT_EQ(record(*model, "walk").mStyle, Entity::eAnimStyle_ForwardLooped);

    run(mScript, "g_level.hero.currentAnim = 'run' g_level.hero.animStyle = 'reverse'");
    // Reverse starts at the clip's end, 1.0. A 0.75 s step leaves 0.25, and the next 0.5 s step
    // would pass zero, so the time stops at 0 and the clip ends.
    model->update(0.0f, 0.0f);
    // Without blending, the change stops the walk at once.
    EXPECT_FALSE(record(*model, "walk").isPlaying());
    EXPECT_FLOAT_EQ(record(*model, "run").mTime, 1.0f);
    model->update(0.0f, 0.75f);
    EXPECT_FLOAT_EQ(record(*model, "run").mTime, 0.25f);
    model->update(0.0f, 0.5f);
    EXPECT_FALSE(record(*model, "run").isPlaying());
    EXPECT_EQ(record(*model, "run").mTime, 0.0f);
}

// Any other style text gives style 0, which runs backwards once.
TEST_F(AnimModelTest, StyleNamesMapToStyles)
{
    const struct
    {
        const char* text;
        Entity::eAnimStyle style;
    } cases[] = {{"forward", Entity::eAnimStyle_Forward},
                 {"forwardLooped", Entity::eAnimStyle_ForwardLooped},
                 {"reverse", Entity::eAnimStyle_Reverse},
                 {"reverseLooped", Entity::eAnimStyle_ReverseLooped},
                 {"Forward", Entity::eAnimStyle_None},
                 {"", Entity::eAnimStyle_None}};
    // Matching is case-sensitive, so "Forward" is not a style name.
    for (const auto& c : cases)
        EXPECT_EQ(cLuaAnimModel::animStyleFromString(cFxString<char>(c.text)), c.style) << c.text;
}

TEST_F(AnimModelTest, BlendedChangesCrossFadeAndUnblendedOnesStopChannelZeroFirst)
{
    for (const bool blended : {true, false})
    {
        SCOPED_TRACE(blended ? "blended" : "not blended");
        cLuaAnimModel* model = make("writeToCppFrequency = 1, currentAnim = 'walk'");
        model->update(0.0f, 0.25f);
        // With a blend time of 0.5 s, one 0.25 s step takes run halfway in whether or not blending
        // is on.
        run(mScript, std::string("g_level.hero.currentAnim = 'run' g_level.hero.blendTimeIntoCurrentAnim = 0.5 "
                                 "g_level.hero.useBlendedAnimations = ") +
                         (blended ? "true" : "false"));
        model->update(0.0f, 0.25f);
        EXPECT_FLOAT_EQ(record(*model, "run").mStrength, 0.5f);
        // Only a blended change keeps walk, which fades out at the complementary strength of 0.5.
        EXPECT_EQ(record(*model, "walk").isPlaying(), blended);
        if (blended)
        {
            EXPECT_FLOAT_EQ(record(*model, "walk").mStrength, 0.5f);
            EXPECT_EQ(record(*model, "walk").mBlendState, Entity::sAnim::kBlendingOut);
        }
        // A second step completes the 0.5 s blend: walk is gone and run is at full strength.
        model->update(0.0f, 0.25f);
        EXPECT_FALSE(record(*model, "walk").isPlaying());
        EXPECT_FLOAT_EQ(record(*model, "run").mStrength, 1.0f);
        model->unloadAssets();
        model->destroy();
    }
}

TEST_F(AnimModelTest, AnUnregisteredNameStartsNothing)
{
    for (const char* blended : {"true", "false"})
    {
        SCOPED_TRACE(blended);
        cLuaAnimModel* model = make(std::string("writeToCppFrequency = 1, readFromCppFrequency = 1, "
                                                "currentAnim = 'walk', useBlendedAnimations = ") +
                                    blended);
        model->update(0.0f, 0.25f);
        // fly is not among the model's anims, so no record starts.
        run(mScript, "g_level.hero.currentAnim = 'fly'");
        model->update(0.0f, 0.25f);
        model->update(0.0f, 0.25f);
        EXPECT_EQ(record(*model, "run").isPlaying(), false);
        // What played goes on only when kept by a blended change.
        EXPECT_EQ(record(*model, "walk").isPlaying(), std::string(blended) == "true");
        // Lua keeps the unknown name in currentAnim, while playingAnim is empty and progress is 0.
        EXPECT_EQ(eval(mScript, "g_level.hero.playingAnim"), "");
        EXPECT_EQ(eval(mScript, "g_level.hero.currentAnim"), "fly");
        EXPECT_EQ(eval(mScript, "g_level.hero.currentAnimProgress"), "0");
        model->unloadAssets();
        model->destroy();
    }
}

TEST_F(AnimModelTest, LuaNamesOfOneFileShareARecordInPriorityOrder)
{
    run(mScript, "g_level = { hero = { animPath = '@app:anims/', anims = { a = 'walk', b = 'run', c = 'walk' }, "
                 "animPriorities = { a = 3, b = 1, c = 2 } } }");
    // The stack height before the entity reads its table.
    const int top = lua_gettop(mScript.getLuaState());
    cLuaAnimModel* model = Entity::iEntity::create<cLuaAnimModel>(nullptr, mLevel, cLuaAnimModel::Type,
                                                                  cFxString<char16_t>(u"g_level/hero"), mScript);
    // Reading the whole table leaves the stack as it was: the factory walks
    // the level's list on it meanwhile.
    EXPECT_EQ(lua_gettop(mScript.getLuaState()), top);
    // There are three Lua names but two records, because a and c name the same file, walk.
    EXPECT_EQ(model->getLuaNameCount(), 3);
    EXPECT_EQ(model->getCompAnims().getAnimCount(), 2);
    // b has the lowest priority number, 1, and takes record 0.
    EXPECT_EQ(index(*model, "b"), 0);
    EXPECT_EQ(index(*model, "a"), index(*model, "c"));
    // The record keeps animPath exactly as given, trailing slash included.
    EXPECT_STREQ(model->getCompAnims().getAnim(0).mPath.getCStr(), "@app:anims/");
    EXPECT_EQ(model->findAnimIndex(cFxString<char>("B"), false), 0);
    EXPECT_EQ(model->findAnimIndex(cFxString<char>("B"), true), -1);
}

// The slots for the saved matrices come with the load even while the
// rotations are off, so that turning them on later works.
TEST_F(AnimModelTest, AProceduralRotationLastsForOneWorldComputation)
{
    cLuaAnimModel* model = make("writeToCppFrequency = 1, currentAnim = 'walk', "
                                "proceduralAnimation = { bones = { arm = { rotation = { x = 0, y = math.pi / 2, "
                                "z = 0 } }, Missing = {} } }");
    // Rotations stay off until Lua sets enableProceduralAnimations.
    EXPECT_FALSE(model->getIsProcedural());
    EXPECT_EQ(model->getSavedMatrixCount(), 2);
    run(mScript, "g_level.hero.enableProceduralAnimations = true");
    model->update(0.0f, 0.5f);
    ASSERT_TRUE(model->getIsProcedural());
    const cFxMatrix4x4& world = model->getCompAnims().getAnimController()->getFinalTransforms()[2];
    // A quarter turn about y sends the x axis to (0, 0, −1), which is row 0 of this world matrix.
    entitytest::expectRow(world, 0, 0.0f, 0.0f, -1.0f, 0.0f);
    EXPECT_NEAR(world.m[12], 4.0f + 5.0f, 1e-4f);
    // The local matrix is back as the clip posed it.
    entitytest::expectRow(arm(*model), 0, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(arm(*model).m[12], 5.0f, 1e-4f);

    // With the table gone, the next world computation uses the clip's pose, and row 0 is the x
    // axis again.
    run(mScript, "g_level.hero.proceduralAnimation = nil");
    model->update(0.0f, 0.1f);
    entitytest::expectRow(model->getCompAnims().getAnimController()->getFinalTransforms()[2], 0, 1.0f, 0.0f, 0.0f,
                          0.0f);
}

TEST_F(AnimModelTest, AForcedTimePosesOneAnimationButNotABlendOfTwo)
{
    const struct
    {
        const char* keys;
        bool posedAtForcedTime;
    } cases[] = {
        {"currentAnim = 'walk'", true},
        {"currentAnim = 'run', useBlendedAnimations = true, blendTimeIntoCurrentAnim = 1", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys);
        // x[0] is the arm's x in the free run and x[1] in the forced run. Each run uses its own
        // entity name, so their Lua tables are separate.
        float x[2] = {};
        for (int forced = 0; forced < 2; ++forced)
        {
            const std::string name = forced ? "forced" : "free";
            cLuaAnimModel* model = make("writeToCppFrequency = 1, currentAnim = 'walk'", name);
            model->update(0.0f, 0.3f);
            // This copies the case's keys into the entity's table, and in the forced run it also
            // sets forcedAnimTime to 0.7.
            run(mScript, "local t = g_level." + name + " local keys = {" + c.keys +
                             "} for k, v in pairs(keys) do t[k] = v end" +
                             (forced ? " t.forcedAnimTime = 0.7" : ""));
            model->update(0.0f, 0.2f);
            x[forced] = arm(*model).m[12];
            model->unloadAssets();
            model->destroy();
        }
        if (c.posedAtForcedTime)
        {
            // The walk puts the arm at x 5 at 0.5 s and at 7 at 0.7 s, so 7 shows that the forced
            // time was used.
            EXPECT_NEAR(x[1], 7.0f, 1e-4f);
        }
        else
        {
            // With a blend of two clips, the forced time has no effect and both runs pose the arm
            // alike.
            EXPECT_NEAR(x[1], x[0], 1e-4f);
        }
    }
}

// With a rate of 1 and steps of 0.25 s the walk's time is exactly 0.5 at the
// end of the second frame: the crossing test is strict on both sides.
TEST_F(AnimModelTest, APropIsShownOnlyWhenItsStartTimeLiesStrictlyInsideAFrame)
{
    // The two prop entities are made first; the model shows or hides a prop through its
    // doCppRender in Lua.
    run(mScript, "g_level = { propA = { doCppRender = false, readFromCppFrequency = 1 }, "
                 "propB = { doCppRender = false, readFromCppFrequency = 1 } }");
    for (const char* prop : {"propA", "propB"})
        Entity::cLuaEntity::createFromLua(mLevel, mScript, cFxString<char>("g_level/") + prop);
    cLuaAnimModel* model = make("writeToCppFrequency = 1, readFromCppFrequency = 1, currentAnim = 'walk', "
                                "props = { { anim = 'WALK', entity = 'propA', startTime = 0.5 }, "
                                "{ anim = 'walk', entity = 'propB', startTime = 0.4, endTime = 0.9 }, "
                                "{ anim = 'walk', entity = 'nobody', startTime = 0.1 } }");
    // All three entries count, including the one naming no existing entity.
    EXPECT_EQ(model->getPropCount(), 3);
    // Frames end at 0.25, 0.5, 0.75 and 1.0 s. propB shows from the frame crossing its start of
    // 0.4 and hides in the one crossing its end of 0.9, while propA stays hidden throughout.
    const struct
    {
        const char* a;
        const char* b;
    } frames[] = {{"false", "false"}, {"false", "true"}, {"false", "true"}, {"false", "false"}};
    for (const auto& expected : frames)
    {
        model->update(0.0f, 0.25f);
        EXPECT_EQ(eval(mScript, "g_level.propA.doCppRender"), expected.a);
        EXPECT_EQ(eval(mScript, "g_level.propB.doCppRender"), expected.b);
    }
}

TEST_F(AnimModelTest, BoneFramesArePosedAndTakenIntoTheWorld)
{
    for (const bool objectSpace : {true, false})
    {
        // The bone frames come out the same in either space.
        cLuaAnimModel* model = make(std::string("currentAnim = 'walk', position = { x = 1, y = 2, z = 3 }, "
                                                "useObjectSpaceTransforms = ") +
                                    (objectSpace ? "true" : "false"));
        model->update(0.0f, 0.5f);
        cFxMatrix4x4 frame;
        // Bone names match here regardless of case, so "ARM" finds arm.
        model->getFramefromBone(cFxString<char>("ARM"), frame);
        // The model's position plus the arm's posed offset at 0.5 s gives x 1 + 4 + 5 = 10 and y 2
        // + 5 = 7.
        EXPECT_NEAR(frame.m[12], 1.0f + 4.0f + 5.0f, 1e-4f);
        EXPECT_NEAR(frame.m[13], 2.0f + 5.0f, 1e-4f);
        // An unknown bone leaves the frame's x at the model's position, 1.
        model->getFramefromBone(cFxString<char>("tail"), frame);
        EXPECT_EQ(frame.m[12], 1.0f);
        model->unloadAssets();
        model->destroy();
    }
}

} // namespace
