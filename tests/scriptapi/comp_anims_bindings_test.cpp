// The animation sound-event script through its binding: the object it is
// handed fills the event and sound tables, and wrong calls raise.

#include "entities/anims/anim_sound_events.h"
#include "entities/anims/comp_anims.h"
#include "tests/scriptapi/script_api_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Fixture that clears the global anim tables before and after each test, so entries from one test
// never reach the next, and opens the cCompAnimsInterface binding so scripts can call methods on
// the object.
class CompAnimsBindingTest : public scriptapitest::cScriptApiTest
{
protected:
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        // Assigning a default-constructed sCompAnimsGlobals empties whatever earlier tests
        // registered; without it the zero counts checked in the wrong-call test could see stale
        // entries.
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
        mScript.exposeCppFuncs(tolua_cCompAnimsInterface_open);
    }
    void TearDown() override
    {
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
        cScriptApiTest::TearDown();
    }

    // The object handed to the script; it lives as long as the fixture, so a script may keep it in
    // a global and call it in later chunks.
    Entity::cCompAnimsInterface mInterface;
};
// The first fixture of a process opens the disc, whose reader thread starts then.
ENGINE_TEST_SUITE_STARTS_THREADS(CompAnimsBindingTest);

TEST_F(CompAnimsBindingTest, TheSoundEventScriptFillsTheTablesThroughItsObject)
{
    run("function initialiseSoundEvents(events)\n"
        "  events:addEvent('walk', 0.5, 'step')\n"
        "  events:addEvent('walk', 0.25, 'scuff')\n"
        "  events:registerAnimSound('step', 'dog', 'paw', 'Sound/dog', 0.75, 2, 9)\n"
        "end");
    // The format "p" and the type name let the script's function receive mInterface as its events
    // object, the way the game hands it over.
    mScript.callFunction(cFxString<char>("initialiseSoundEvents"), cFxString<char>("p"),
                         "Entity::cCompAnimsInterface", &mInterface);

    const Entity::sAnimWithSoundEvents* walk = Entity::findAnimSoundEvents(cFxString<char16_t>("walk"));
    ASSERT_NE(walk, nullptr);
    // 'scuff' was added second but heads the list, so one anim's events are kept ordered by time,
    // not by insertion: 0.25 comes before 0.5.
    EXPECT_STREQ(walk->mFirst->mSoundName.getCStr(), "scuff");
    EXPECT_FLOAT_EQ(walk->mFirst->mTime, 0.25f);
    EXPECT_STREQ(walk->mFirst->mNext->mSoundName.getCStr(), "step");
    // The sound is looked up by the two names the script passed first to registerAnimSound, 'step'
    // and 'dog'.
    const Entity::sSoundEventSound* sound = Entity::getAnimSound(cFxString<char>("step"), cFxString<char>("dog"));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->mEventName == cFxString<char16_t>("paw"));
    EXPECT_FLOAT_EQ(sound->mVolume, 0.75f);
    // The script's last two integer arguments, 2 and 9, arrive as the float ranges.
    EXPECT_FLOAT_EQ(sound->mRange1, 2.0f);
    EXPECT_FLOAT_EQ(sound->mRange2, 9.0f);
}

TEST_F(CompAnimsBindingTest, WrongCallsRaiseNamingTheMethodAndAddNothing)
{
    // keep stores the object in the global held, so each case below can call through it without
    // being handed it again.
    run("function keep(events) held = events end");
    mScript.callFunction(cFxString<char>("keep"), cFxString<char>("p"), "Entity::cCompAnimsInterface",
                         &mInterface);
    // The cases are a string where the time belongs, a missing sound name, a plain table as self
    // through a dot call, and registerAnimSound one argument short.
    const struct
    {
        const char* chunk;
        const char* named;
    } cases[] = {
        {"held:addEvent('walk', 'soon', 'step')", "addEvent"},
        {"held:addEvent('walk', 0.5)", "addEvent"},
        {"held.addEvent({}, 'walk', 0.5, 'step')", "addEvent"},
        {"held:registerAnimSound('step', 'dog', 'paw', 'Sound/dog', 1, 2)", "registerAnimSound"},
    };
    for (const auto& c : cases)
        EXPECT_NE(error(c.chunk).find(c.named), std::string::npos) << c.chunk << ": " << error(c.chunk);
    // Both counts still 0 show that a rejected call adds neither an event nor an anim entry.
    EXPECT_EQ(Entity::gCompAnims.mEventCount, 0);
    EXPECT_EQ(Entity::gCompAnims.mAnimCount, 0);
}

} // namespace
