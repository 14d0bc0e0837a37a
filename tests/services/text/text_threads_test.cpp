// Text from two threads at once, as the main thread and the background
// worker use it: marked-up text measured under the fonts' lock, glyphs looked
// up through the shared cache, and database look-ups without a lock.

#include <gtest/gtest.h>

#include <thread>

#include "services/text/fonts.h"
#include "services/text/string_database.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using TextThreadsTest = TextDrawTest;

ENGINE_TEST_STARTS_THREADS(TextThreadsTest, MeasuringAndLookingUpFromTwoThreadsGivesEachTheSameAnswers);
TEST_F(TextThreadsTest, MeasuringAndLookingUpFromTwoThreadsGivesEachTheSameAnswers)
{
    Language::cGameStringMngr strings;
    cFileTestEnvironment::get().writeDiscFile(
        "text/threads.str", text_test::database({{"A", u"alpha"}, {"B", u"bravo"}, {"C", u"charlie"}}));
    ASSERT_TRUE(strings.loadStringDatabase(cFxString<char>("@app:text/threads.str")));
    const cFxString<char16_t> text(u"AB {colour:red}CD EF{nbsp:}GH IJ KL MN OP QR ST UV WX YZ ab cd ef gh");

    auto work = [&](int& lines, int& found)
    {
        for (int i = 0; i < 200; ++i)
        {
            int height = 0;
            Font::findHeightEx(mFont, text, 60, height, lines, false);
            // Codes 256 apart share a cache slot: both threads rewrite it.
            found += mFont.getCharacter('A' + (i % 26)) != nullptr;
            found += mFont.getCharacter('A' + 256) == nullptr;
            found += strings.getString(cFxString<char>(i % 2 == 0 ? "b" : "C")).length() > 0;
        }
    };
    int linesA = 0, foundA = 0, linesB = 0, foundB = 0;
    std::thread worker([&] { work(linesB, foundB); });
    work(linesA, foundA);
    worker.join();
    EXPECT_EQ(linesA, linesB);
    EXPECT_GT(linesA, 1);
    EXPECT_EQ(foundA, 600);
    EXPECT_EQ(foundB, 600);
    strings.unloadAllStringDatabases();
}

} // namespace
