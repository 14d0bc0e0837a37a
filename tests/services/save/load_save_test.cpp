// The save front end: the start-up load, new games, flash errors and their
// acknowledgement, the banner, and the save manager's slots.

#include "services/save/load_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "services/named_heap.h"
#include "services/text/language.h"
#include "tests/services/save/save_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace LoadSave;
using LoadSaveLog = std::vector<std::string>;
using savetest::sAnswers;

// Runs the save manager as the game does, recording the flash calls its loads and saves make and
// reading the files it leaves in the flash folder. run empties the call log, logs only around the
// action and returns it; has and indexOf search that log. indexOf returns the log's size for a
// call not found, so a missing call sorts last in the order checks. The errors the manager reports
// and its trips to data management are collected in sAnswers by the answer loop, and tests clear
// them with testReset before each new manager. Flash limits and queued results set up each start.
class FrontEndTest : public savetest::SaveTest
{
protected:
    LoadSaveLog run(const std::function<void()>& action)
    {
        NANDTestTakeLog();
        NANDTestSetLogging(true);
        action();
        NANDTestSetLogging(false);
        return NANDTestTakeLog();
    }
    static bool has(const LoadSaveLog& log, const std::string& call)
    {
        return std::find(log.begin(), log.end(), call) != log.end();
    }
    static long indexOf(const LoadSaveLog& log, const std::string& call)
    {
        return std::find(log.begin(), log.end(), call) - log.begin();
    }
};

// The first test to use the file layer starts its disc reader.
ENGINE_TEST_SUITE_STARTS_THREADS(FrontEndTest);
TEST_F(FrontEndTest, WithoutAFileANewGameChecksForSpaceAndSavesProfileThenBanner)
{
    init();
    Session::cSaveMngr manager;
    const LoadSaveLog log = run([&] { manager.load(); });
    ASSERT_NE(manager.getProfileSave(0), nullptr);
    EXPECT_EQ(manager.getProfileSave(0)->getInt("bestLap"), 90);
    EXPECT_FALSE(manager.getProfileSave(0)->isUsed());
    EXPECT_EQ(log.front(), "NANDOpen(moonv.bin, 3) = -12");
    // The new game checks for 34 blocks and 2 entries, room for both files, before writing the
    // 511488-byte profile and then the 29344-byte banner.
    const long check = indexOf(log, "NANDCheck(34, 2) answer 0x0 = 0");
    const long profile = indexOf(log, "NANDWrite(511488) = 511488");
    const long banner = indexOf(log, "NANDWrite(29344) = 29344");
    EXPECT_LT(check, profile);
    EXPECT_LT(profile, banner);
    // A missing banner write would give the log's size here, so this check proves it was found.
    EXPECT_LT(banner, long(log.size()));
    EXPECT_TRUE(sAnswers::sErrors.empty());
    EXPECT_FALSE(manager.isSaveOrLoadInProgress());

    // The new game is over: later saves do not check.
    const LoadSaveLog later = run([&] { manager.save(); });
    EXPECT_FALSE(has(later, "NANDCheck(34, 2) answer 0x0 = 0"));
    // The later save finds the existing file at its status call.
    EXPECT_TRUE(has(later, "NANDGetStatus(moonv.bin) = 0"));
}

TEST_F(FrontEndTest, NoRoomForANewGameLeavesForDataManagement)
{
    init();
    // A space check answered with too few blocks gives error 2, too few entries error 3; each
    // sends the player to data management once and writes no file.
    NANDTestQueueCheckAnswer(kNandCheckHomeBlocks);
    Session::cSaveMngr manager;
    manager.load();
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{2});
    EXPECT_EQ(sAnswers::sDataManager, 1);
    EXPECT_FALSE(std::filesystem::exists(flashPath("moonv.bin")));

    testReset();
    setNandErrorLoop(sAnswers::loop);
    sAnswers::sErrors.clear();
    sAnswers::sDataManager = 0;
    NANDTestQueueCheckAnswer(kNandCheckHomeInodes);
    Session::cSaveMngr second;
    second.load();
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{3});
    EXPECT_EQ(sAnswers::sDataManager, 1);
}

// The flash writes a changed file through a whole copy beside it. A folder
// with room for a new game's files but not for that copy stops the new game
// at its check (error 2, no file). Over a save, the start checks for the room
// to rewrite it (the profile file's 32 blocks and an entry): without it, the
// start stops there (error 2 or 3) with the save as it was, so no later save
// of a changed profile meets a full folder; with it, a changed profile is
// saved and loads. Room lost after the start is the fatal error.
TEST_F(FrontEndTest, AStartWithoutRoomToRewriteItsFilesStopsAtItsCheck)
{
    init();
    // Ends any machine left over, installs the answer loop again and clears what the previous
    // manager reported, so each start's errors are counted alone.
    auto restart = []
    {
        testReset();
        setNandErrorLoop(sAnswers::loop);
        sAnswers::sErrors.clear();
        sAnswers::sDataManager = 0;
    };
    // 40 blocks hold the new game's 34 but not those plus the profile's 32-block copy, so the
    // start stops with the folder left empty.
    NANDHostSetFlashLimit(40, -1);
    {
        Session::cSaveMngr manager;
        manager.load();
    }
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{2});
    EXPECT_EQ(sAnswers::sDataManager, 1);
    EXPECT_TRUE(std::filesystem::is_empty(mEnv.mFlash));

    restart();
    // -1 lifts both limits, so this start writes the files whose bytes every case below restores.
    NANDHostSetFlashLimit(-1, -1);
    {
        Session::cSaveMngr manager;
        manager.load();
        manager.useProfileSaveSlot(0, cFxString<char>("VEYLA"));
    }
    const std::vector<std::uint8_t> profile = readFlash("moonv.bin");
    const std::vector<std::uint8_t> banner = readFlash("banner.bin");
    // The save takes 34 blocks; the root holds 6 entries (the home
    // directory's four folders and the two files).
    const struct
    {
        // 34 or 65 blocks fall short of the 34 in use plus 32 for the profile's copy, while 66 is
        // exactly enough; 6 entries are all taken, and 7 leave one for the copy.
        std::int64_t limitBlocks, limitEntries;
        std::vector<int> errors;
    } cases[] = {
        {34, -1, {2}}, {65, -1, {2}}, {66, -1, {}}, {-1, 6, {3}}, {-1, 7, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.limitBlocks) + " blocks, " + std::to_string(c.limitEntries) +
                     " entries");
        restart();
        // Only the profile is written back; the banner stays from before, which is why it must
        // come out unchanged.
        writeFlash("moonv.bin", profile);
        NANDHostSetFlashLimit(c.limitBlocks, c.limitEntries);
        {
            Session::cSaveMngr manager;
            manager.load();
            EXPECT_EQ(sAnswers::sErrors, c.errors);
            EXPECT_EQ(sAnswers::sDataManager, c.errors.empty() ? 0 : 1);
            if (c.errors.empty())
            {
                manager.getProfileSave(0)->setInt("bestLap", 12);
                manager.save();
                EXPECT_EQ(sAnswers::sErrors, c.errors);
            }
        }
        EXPECT_EQ(readFlash("banner.bin"), banner);
        EXPECT_EQ(temporaries(), 0);
        if (!c.errors.empty())
        {
            EXPECT_EQ(readFlash("moonv.bin"), profile);
            continue;
        }
        Session::cSaveMngr next;
        next.load();
        EXPECT_EQ(sAnswers::sErrors, c.errors);
        EXPECT_EQ(next.getProfileSave(0)->getInt("bestLap"), 12);
    }

    // Room that goes after the start (the host's, to others) makes a later
    // save of a changed profile fatal, and the old files stay whole.
    restart();
    writeFlash("moonv.bin", profile);
    NANDHostSetFlashLimit(-1, -1);
    Session::cSaveMngr manager;
    manager.load();
    // A limit of 34 blocks, the amount already in use, leaves no room for the changed profile's
    // copy, so the save ends with error 8 and neither file changes.
    NANDHostSetFlashLimit(34, -1);
    manager.getProfileSave(0)->setInt("bestLap", 12);
    manager.save();
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{8});
    EXPECT_EQ(readFlash("moonv.bin"), profile);
    EXPECT_EQ(readFlash("banner.bin"), banner);
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(FrontEndTest, ADamagedFileIsDeletedAfterTheAnswerAndReplacedByDefaults)
{
    init();
    {
        Session::cSaveMngr manager;
        manager.load();
        manager.getProfileSave(0)->setInt("bestLap", 12);
        manager.useProfileSaveSlot(0, cFxString<char>("VEYLA"));
    }
    std::vector<std::uint8_t> bytes = readFlash("moonv.bin");
    // Flipping one bit inside the saved profile makes the next start find it damaged and report
    // error 7.
    bytes[1000] ^= 0x40;
    writeFlash("moonv.bin", bytes);

    Session::cSaveMngr manager;
    const LoadSaveLog log = run([&] { manager.load(); });
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{7});
    // The damaged file is deleted before its replacement is created, and unlike a new game no
    // space check is made.
    EXPECT_LT(indexOf(log, "NANDDelete(moonv.bin) = 0"), indexOf(log, "NANDCreate(moonv.bin, 0x30, 0) = 0"));
    EXPECT_FALSE(has(log, "NANDCheck(34, 2) answer 0x0 = 0"));
    EXPECT_EQ(manager.getProfileSave(0)->getInt("bestLap"), 90);
    EXPECT_FALSE(manager.getProfileSave(0)->isUsed());
    // Seeded with the opposite values, so both checks below pass only if GetErrorStatus writes
    // both.
    bool fatal = true;
    eNandError error = eNandError_fatal;
    GetErrorStatus(fatal, error);
    EXPECT_EQ(error, eNandError_none);
    EXPECT_FALSE(fatal);

    Session::cSaveMngr reloaded;
    reloaded.load();
    // The defaults were written as the replacement, so a second start loads them and adds no
    // error.
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{7});
    EXPECT_EQ(reloaded.getProfileSave(0)->getInt("bestLap"), 90);
}

TEST_F(FrontEndTest, DamageOnSavingIsDeletedAndBothFilesWrittenAfterTheAnswer)
{
    init();
    Session::cSaveMngr manager;
    manager.load();
    NANDTestQueueResult(kNandCallWrite, -5);
    const LoadSaveLog log = run([&] { manager.save(); });
    EXPECT_EQ(sAnswers::sErrors, std::vector<int>{7});
    EXPECT_TRUE(has(log, "NANDDelete(moonv.bin) = 0"));
    // The file is deleted before the profile is written again, and the banner follows the profile.
    EXPECT_LT(indexOf(log, "NANDDelete(moonv.bin) = 0"), indexOf(log, "NANDWrite(511488) = 511488"));
    EXPECT_LT(indexOf(log, "NANDWrite(511488) = 511488"), indexOf(log, "NANDWrite(29344) = 29344"));
    EXPECT_EQ(readFlash("moonv.bin").size(), std::size_t(savetest::kFileSize));
}

TEST_F(FrontEndTest, ARefusedBufferIsAFatalError)
{
    savetest::sBuffer data;
    // A buffer one byte past its start is refused, and the front end's result handling turns that
    // refusal into the fatal flash error.
    sInternal request = data.request(data.mBytes + 1);
    processLoadResult(processLoadingUserResult(
        internalLoadDo(cFxString<char>("moonv.bin"), request, Services::heapOrMain(nullptr))));
    bool fatal = false;
    eNandError error = eNandError_none;
    GetErrorStatus(fatal, error);
    EXPECT_TRUE(fatal);
    EXPECT_EQ(error, eNandError_fatal);
}

TEST_F(FrontEndTest, AUsedProfileIsSavedAtOnceOnLoadAndItsSlotChangesNothing)
{
    init();
    {
        Session::cSaveMngr manager;
        manager.load();
        const LoadSaveLog named = run([&] { manager.useProfileSaveSlot(0, cFxString<char>("VEYLA")); });
        EXPECT_TRUE(has(named, "NANDWrite(511488) = 511488"));
        EXPECT_TRUE(manager.getProfileSave(0)->isUsed());
    }
    Session::cSaveMngr manager;
    const LoadSaveLog loaded = run([&] { manager.load(); });
    // The file is found at the open, and a used profile is written back during the load itself.
    EXPECT_EQ(loaded.front(), "NANDOpen(moonv.bin, 3) = 0");
    EXPECT_TRUE(has(loaded, "NANDWrite(511488) = 511488"));
    const LoadSaveLog again = run([&] { manager.useProfileSaveSlot(0, cFxString<char>("OTHER")); });
    // A slot already in use keeps its name and makes no flash call.
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(manager.getProfileSave(0)->getPlayerName(), "VEYLA");
}

TEST_F(FrontEndTest, TheBannerFileIsTheRecordWithTitleImageAndStillIcon)
{
    init();
    Session::cSaveMngr manager;
    manager.load();
    const std::vector<std::uint8_t> banner = readFlash("banner.bin");
    // 160 bytes ahead of a 192 x 64 x 2 = 24576-byte image and a 48 x 48 x 2 = 4608-byte icon add
    // up to 29344.
    ASSERT_EQ(banner.size(), 29344u);
    EXPECT_EQ(std::string(banner.begin(), banner.begin() + 8), std::string("WIBN\0\0\0\x10", 8));
    EXPECT_EQ(banner[9] & 0x3, 3);
    EXPECT_EQ(banner[9] & 0xC, 0);
    const cFxString<char16_t> title = Language::getString(cFxString<char>("MOONVELLE_SAVE_TITLE"));
    // The title fills 32 big-endian 16-bit units from byte 32, with zeros after its last
    // character.
    for (int i = 0; i < 32; ++i)
    {
        const unsigned unit = i < title.length() ? unsigned(title[i]) : 0u;
        ASSERT_EQ(banner[32 + 2 * i] << 8 | banner[33 + 2 * i], int(unit)) << i;
    }
    EXPECT_EQ(std::string(banner.begin() + 96, banner.begin() + 100), std::string("\0 \0\0", 4));
    // Each palette's bytes after its first 32 are the pixel data the banner holds, the image's
    // then the icon's to the end of the file.
    const std::vector<std::uint8_t> image = savetest::palette(192, 64, 1);
    const std::vector<std::uint8_t> icon = savetest::palette(48, 48, 2);
    EXPECT_TRUE(std::equal(banner.begin() + 160, banner.begin() + 160 + 24576, image.begin() + 32));
    EXPECT_TRUE(std::equal(banner.begin() + 160 + 24576, banner.end(), icon.begin() + 32));
}

TEST_F(FrontEndTest, AMissingOrDamagedPaletteLeavesABlankImage)
{
    std::vector<std::uint8_t> damaged = savetest::palette(48, 48, 2);
    damaged.resize(1000);
    // The icon file is cut to 1000 bytes and the banner palette removed, so both pixel areas come
    // out zero while the file keeps its full size.
    mEnv.writeDiscFile("textures/icon.tpl", damaged);
    std::filesystem::remove(mEnv.mDisc / "textures" / "banner.tpl");
    init();
    Session::cSaveMngr manager;
    manager.load();
    const std::vector<std::uint8_t> banner = readFlash("banner.bin");
    ASSERT_EQ(banner.size(), 29344u);
    EXPECT_TRUE(std::all_of(banner.begin() + 160, banner.end(), [](std::uint8_t b) { return b == 0; }));
}

} // namespace
