// The title, attract, explore and game-won screens: registered, never normal,
// and staying where they are if ever updated.

#include "game/gamestates/dormant_screens.h"

#include <gtest/gtest.h>

#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"

namespace
{

using namespace Gamestate;

// The always-on state is made first because a title made without it ends the program, as the death
// test below shows; the manager keeps every screen made here with new.
TEST(DormantScreensTest, RegisterInTheirSlotsWithTheirMasksAndStay)
{
    cGamestateMngr manager;
    new cAlwaysOn(manager);
    const struct
    {
        iGamestate* screen;
        eGamestate type;
        int mask;
    } cases[] = {
        {new cAttract(manager), eGamestate_attract, 0x8},
        {new cTitle(manager), eGamestate_title, 0x8},
        {new cGameWon(manager), eGamestate_gameWon, 0x8},
        {new cExplore(manager), eGamestate_explore, 0xD8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(getTypeAsString(c.type));
        // The manager files each screen under its type. A screen's update answers its own type,
        // which the manager treats as staying in the current state.
        EXPECT_EQ(manager.getState(c.type), c.screen);
        EXPECT_EQ(c.screen->getLayer(), eLayer_main);
        EXPECT_EQ(c.screen->getRenderPass(), c.mask);
        EXPECT_FALSE(c.screen->isNormal());
        EXPECT_EQ(c.screen->main_update(1.0f, 0.1f), c.type);
    }
    EXPECT_EQ(manager.getTitle(), cases[1].screen);
    EXPECT_EQ(manager.getExplore(), cases[3].screen);
    // gTitle and gExplore are globals that record the manager of the screen now alive, so code
    // holding only the global can still reach the manager.
    EXPECT_EQ(gTitle.mManager, &manager);
    EXPECT_EQ(gExplore.mManager, &manager);

    // skipToLevel is static and writes into the global title. The flag is cleared afterwards so it
    // does not carry over into later tests run in the same process.
    cTitle::skipToLevel(3);
    EXPECT_TRUE(gTitle.mSkipToLevel);
    EXPECT_EQ(gTitle.mSkipLevel, 3);
    gTitle.mSkipToLevel = false;
}

TEST(DormantScreensTest, TheManagerDeletesThemAndTheyLetGoOfTheirRecords)
{
    {
        cGamestateMngr manager;
        new cAlwaysOn(manager);
        new cAttract(manager);
        new cTitle(manager);
        new cGameWon(manager);
        new cExplore(manager);
    }
    // Leaving the block destroys the manager, which deletes each screen. Each screen's destructor
    // clears the manager pointer in its global record, so none of them points at the dead manager.
    EXPECT_EQ(gTitle.mManager, nullptr);
    EXPECT_EQ(gAttract.mManager, nullptr);
    EXPECT_EQ(gExplore.mManager, nullptr);
    EXPECT_EQ(gGameWon.mManager, nullptr);
}

TEST(DormantScreensTest, TheTitleOwnsTheListTitleOf64Slots)
{
    cGamestateMngr manager;
    auto* alwaysOn = new cAlwaysOn(manager);
    auto* title = new cTitle(manager);
    const Entity::cEntityMngr& entities = alwaysOn->getEntityMngr();
    // The title owns one of the always-on state's entity lists. A negative index would mean no
    // list was found, so the test stops before using it as a slot.
    const int slot = entities.getEntityListIndex(*title);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(entities.getEntityListOwner(slot)->getName(), "title");
    EXPECT_EQ(entities.getEntityList(slot)->mCapacity, 64);
    EXPECT_EQ(title->getSaveMngr(), &alwaysOn->getSaveMngr());
    // The manager deletes the title, and with it the list, before the
    // always-on state and its entity manager.
}

// Building a title with no always-on state registered ends the process with this message. The
// check therefore runs in the child process of a death test.
TEST(DormantScreensDeathTest, ATitleWithoutTheAlwaysOnStateStops)
{
    EXPECT_DEATH(
        {
            cGamestateMngr manager;
            new cTitle(manager);
        },
        "made before the always-on state");
}

} // namespace
