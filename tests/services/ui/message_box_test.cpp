// Message boxes: layout from the script, the shared background group, the
// queue, the slide and the scroll, and a half-slid hint box drawn.

#include "services/ui/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "services/refcount/ref_count.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using MsgBox::cMsgBoxFade;

// The %s is the only format argument: writeScripts puts true or false there for
// verticalCenterOnScreen, so the literal must hold no other percent sign. Both tables sit in one
// script: the global margins and texture names, and the hint box's own sizes.
const char* const kMessageBoxes = R"(
messageBoxGlobal = {
    distanceFromBottom = 20, textIndentFromLeft = 12, textIndentFromTop = 6, textIndentAtBottom = 4,
    texNameHintWithA = "hint_a", texNameHintWithoutA = "hint",
    texNameCutsceneWithA = "cutscene_a", texNameCutsceneWithoutA = "message_bg",
    texNameMinigameWithA = "minigame_a", texNameMinigameWithoutA = "minigame",
}
messageBoxHint = {
    messageWidth = 400, messageHeight = 80, textureWidth = 420, textureHeight = 90,
    messageAlignment = "left", nameAlignment = "center", textIndentMiddle = 3,
    verticalCenterOnScreen = %s, textPositionAdjustment = 1,
}
)";

// SetUp writes every file the boxes and fonts read before anything reads them: the box script, the
// texture configuration, the background page group and the font files. Only then does it load the
// fonts. TearDown undoes this in the reverse order.
class MessageBoxTest : public TextDrawTest
{
protected:
    void SetUp() override
    {
        TextDrawTest::SetUp();
        // Started before any box is built, because the boxes take their texture group through the
        // reference counts that BoxesShareTheirTextureGroup checks.
        RefCount::init();
        writeScripts(false);
        // The group file written below sits at the lower-cased form of this path, which is the
        // name the shared group is expected to carry.
        text_test::writeDiscText("Scripts/textureConfig.lua",
                                 "textureConfig = { messageBox = '@app:Textures/UI/MessageBox' }");
        // The background: a pale 16 × 16 texture with a dark frame.
        Text::sPageImage background;
        background.mName = "message_bg";
        background.mImage.mWidth = 16;
        background.mImage.mHeight = 16;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
            {
                // Only the outermost ring of texels, where x or y is 0 or 15, is dark; texels go
                // in row by row, 256 in all.
                const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
                background.mImage.mTexels.push_back(frame ? Asset::packRgba(40, 40, 90, 255)
                                                          : Asset::packRgba(230, 230, 200, 255));
            }
        std::vector<uint8_t> group;
        std::string error;
        ASSERT_TRUE(Text::writePageGroup({background}, group, error)) << error;
        writeFile("textures/ui/messagebox.TgWii", std::vector<unsigned char>(group.begin(), group.end()));

        // The fixture font as the configuration's only, default, font.
        const std::vector<uint8_t> image = Text::writeFontFile(fixture_font::blocks("config_page"));
        writeFile("fonts/config_blocks.bin", std::vector<unsigned char>(image.begin(), image.end()));
        std::vector<uint8_t> page;
        ASSERT_TRUE(Text::writePageGroup({fixture_font::pageImage("config_page")}, page, error)) << error;
        writeFile("fonts/config_blocks.TgWii", std::vector<unsigned char>(page.begin(), page.end()));
        text_test::writeDiscText("Scripts/fontConfig.lua",
                                 "fontConfig = { filePath = '@app:fonts/', defaultFontName = 'blocks', "
                                 "fonts = { { file = 'config_blocks', name = 'blocks' } } }");
        // Reads fontConfig.lua, so it must follow the font and page files that file names.
        Font::initAllFonts();
    }

    void TearDown() override
    {
        // The reverse of SetUp: fonts first, then the reference counts, then the scripts.
        Font::testReset();
        RefCount::deinit();
        text_test::removeDiscFile("Scripts/fontConfig.lua");
        text_test::removeDiscFile("Scripts/textureConfig.lua");
        text_test::removeDiscFile("Scripts/messageBoxes.lua");
        TextDrawTest::TearDown();
    }

    static void writeScripts(bool verticalCentre)
    {
        char script[2048];
        // The 2048-byte buffer holds the filled script with room to spare; snprintf would cut a
        // longer one short rather than overrun.
        std::snprintf(script, sizeof script, kMessageBoxes, verticalCentre ? "true" : "false");
        text_test::writeDiscText("Scripts/messageBoxes.lua", script);
    }

    static cFxString<char16_t> wide(const char16_t* text) { return cFxString<char16_t>(text); }

    // Names the file that writeScripts writes. Each box reads it when built, so a rewrite affects
    // only boxes built after it.
    static constexpr const char* kScript = "@app:Scripts/messageBoxes.lua";
};

ENGINE_TEST_STARTS_THREADS(MessageBoxTest, TheScriptLaysTheHintBoxOut);
TEST_F(MessageBoxTest, TheScriptLaysTheHintBoxOut)
{
    MsgBox::cMsgBoxHint box(4, cFxString<char>(kScript));
    EXPECT_EQ(box.getBoxSize().mX, 400.0f);
    // Centred across the 640-pixel screen: (640 − 400) / 2 = 120. The top sits distanceFromBottom
    // and the box height above the 448-pixel bottom: 448 − 20 − 80 = 348.
    EXPECT_EQ(box.getBoxPosition().mX, 120.0f);
    EXPECT_EQ(box.getBoxPosition().mY, 448.0f - 20 - 80);
    // The name line is centred over the box; the message starts a line and
    // the gap lower, inset on both sides.
    EXPECT_EQ(box.getNameRect().y, 348 + 6);
    const Graphics::sRect& layout = box.getLayoutRect();
    EXPECT_EQ(layout.x, 120 + 12);
    // Below the name line's top by the line's height plus textIndentMiddle, 3.
    EXPECT_EQ(layout.y, 348 + 6 + fixture_font::kLineHeight + 3);
    // textIndentFromLeft, 12, is taken off on both sides.
    EXPECT_EQ(layout.width, 400 - 2 * 12);
    EXPECT_EQ(layout.height, MsgBox::cMsgBox::kLayoutHeight);
    // What is left of the 80-pixel height after the top inset 6, the name line, the middle gap 3
    // and the bottom inset 4.
    EXPECT_EQ(box.getMessageRect().height, 80 - (4 + 3 + fixture_font::kLineHeight + 6));
    EXPECT_EQ(box.getTextureName(MsgBox::cMsgBox::kHintWithA), "hint_a");
    cFxString<char> first;
    cFxString<char> second;
    box.getTextureNames(first, second);
    EXPECT_EQ(first, "message_bg") << "the hint box draws the cut-scene background without the prompt";
    EXPECT_EQ(second, "message_bg");

    // The new box reads the rewritten script, so its centre lands at half the 448-pixel screen
    // height.
    writeScripts(true);
    MsgBox::cMsgBoxHint centred(4, cFxString<char>(kScript));
    EXPECT_EQ(centred.getBoxPosition().mY + centred.getBoxSize().mY * 0.5f, 224.0f)
        << "verticalCenterOnScreen";
}

ENGINE_TEST_STARTS_THREADS(MessageBoxTest, BoxesShareTheirTextureGroup);
TEST_F(MessageBoxTest, BoxesShareTheirTextureGroup)
{
    RefCount::tTexGroupArray& groups = *RefCount::getTexGroups();
    // On the heap so that it can be destroyed while the second box still holds the group.
    auto* first = new MsgBox::cMsgBoxHint(2, cFxString<char>(kScript));
    MsgBox::cMsgBox second(2, cFxString<char>(kScript), cFxString<char>("blocks"));
    ASSERT_NE(first->getTextureGroup(), nullptr);
    EXPECT_EQ(second.getTextureGroup(), first->getTextureGroup());
    // One count per box, on the same group entry.
    EXPECT_EQ(groups.getElement(0).mCount, 2);
    EXPECT_EQ(groups.getElement(0).mName, "@app:textures/ui/messagebox") << "named in lower case";
    delete first;
    EXPECT_EQ(groups.getElement(0).mCount, 1);
    EXPECT_NE(cHcTexture::find(cFxName<char>("message_bg")), nullptr) << "still loaded for the other box";
}

ENGINE_TEST_STARTS_THREADS(MessageBoxTest, WithoutMessagesNothingMovesAndNothingIsDrawn);
TEST_F(MessageBoxTest, WithoutMessagesNothingMovesAndNothingIsDrawn)
{
    MsgBox::cMsgBoxHint box(2, cFxString<char>(kScript));
    box.update(1.0f);
    EXPECT_EQ(box.getFade().getFadeState(), cMsgBoxFade::kHidden);
    EXPECT_EQ(box.getFade().getOffset(), box.getFade().getStartOffset());
    // Counts are cleared here so that only render's own calls are counted.
    draw().resetCallCounts();
    box.render();
    EXPECT_EQ(draw().getCallCount(eHcDrawCall::startDrawPrimitives), 0);
    EXPECT_EQ(draw().getCallCount(eHcDrawCall::setTexture), 0);
}

ENGINE_TEST_STARTS_THREADS(MessageBoxTest, MessagesSlideInStayTheirTimeSlideOutAndGiveWay);
TEST_F(MessageBoxTest, MessagesSlideInStayTheirTimeSlideOutAndGiveWay)
{
    MsgBox::cMsgBoxHint box(2, cFxString<char>(kScript));
    // The arguments after the name are the display time, the delay before scrolling and the scroll
    // speed, as the scroll test below uses them.
    EXPECT_TRUE(box.queueMessage(0, wide(u"FIRST"), wide(u"NAME"), 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(box.queueMessage(0, wide(u"SECOND"), wide(u""), 1.0f, 0.0f, 0.0f));
    // Made before the refused call so that last() holds its warning.
    cDebugCapture capture;
    EXPECT_FALSE(box.queueMessage(0, wide(u"THIRD"), wide(u""), 1.0f, 0.0f, 0.0f)) << "the queue is full";
    EXPECT_NE(std::string(capture.last()).find("the queue holds 2 messages already"), std::string::npos);
    EXPECT_EQ(box.getMessageCount(), 2);
    EXPECT_TRUE(box.messageHasName());
    EXPECT_EQ(box.getMessage(0)->mTextHeight, fixture_font::kLineHeight);

    EXPECT_EQ(box.getFade().getFadeState(), cMsgBoxFade::kSlidingIn);
    // Queueing started the slide at once; a single step of one 60th of a second brings the box to
    // shown.
    box.update(1.0f / 60.0f);
    EXPECT_EQ(box.getFade().getFadeState(), cMsgBoxFade::kShown);
    box.update(0.5f);
    EXPECT_EQ(box.getFade().getFadeState(), cMsgBoxFade::kShown);
    // The two half-second steps add up to the message's 1.0 s, so the box starts sliding out.
    box.update(0.5f);
    EXPECT_EQ(box.getFade().getFadeState(), cMsgBoxFade::kSlidingOut);
    EXPECT_TRUE(box.isMessageFinished());
    // One more frame finishes the slide-out; the spent message leaves the queue and the next one
    // starts sliding in.
    box.update(1.0f / 60.0f);
    ASSERT_EQ(box.getMessageCount(), 1) << "hidden again: the message is gone";
    EXPECT_EQ(text_test::narrow(box.getMessage(0)->mText), "SECOND");
    EXPECT_FALSE(box.messageHasName());
    EXPECT_EQ(box.getFade().getFadeState(), cMsgBoxFade::kSlidingIn) << "the next message slides in";
}

ENGINE_TEST_STARTS_THREADS(MessageBoxTest, ALongMessageScrollsAfterItsDelayUntilItsEndShows);
TEST_F(MessageBoxTest, ALongMessageScrollsAfterItsDelayUntilItsEndShows)
{
    MsgBox::cMsgBoxHint box(1, cFxString<char>(kScript));
    std::u16string longText;
    // 200 words give far more lines than the message rect holds, so the text must scroll.
    for (int i = 0; i < 200; ++i)
        longText += u"WORD ";
    ASSERT_TRUE(box.queueMessage(0, cFxString<char16_t>(longText.c_str()), wide(u""), 100.0f, 1.0f, 30.0f));
    const int height = box.getMessage(0)->mTextHeight;
    const int top = box.getLayoutRect().y;
    ASSERT_GT(height, box.getMessageRect().height);
    box.update(0.5f);
    EXPECT_EQ(box.getLayoutRect().y, top) << "within the delay";
    // At 1.1 s the delay has passed. The 18-pixel move, 30 × 0.6, counts the whole step that ended
    // the delay, not only its 0.1 s beyond it.
    box.update(0.6f);
    EXPECT_EQ(box.getLayoutRect().y, top - 18) << "30 pixels a second";
    // Each 0.1-s step moves 3 pixels. The speed drops to 0 when the end shows, and the 100 steps
    // bound the loop.
    for (int i = 0; i < 100 && box.getMessage(0)->mScrollSpeed > 0.0f; ++i)
        box.update(0.1f);
    EXPECT_EQ(box.getMessage(0)->mScrollSpeed, 0.0f);
    const int scrolled = top - box.getLayoutRect().y;
    // The distance lies past height + 6 − rect height by at most 3 pixels, one step's movement.
    EXPECT_GT(scrolled, height + 6 - box.getMessageRect().height);
    EXPECT_LE(scrolled, height + 6 - box.getMessageRect().height + 3);

    // A scroll past the top of the screen stops there.
    MsgBox::cMsgBoxHint fast(1, cFxString<char>(kScript));
    // A speed of a million pixels a second would carry the text far above the screen within one
    // step.
    ASSERT_TRUE(fast.queueMessage(0, cFxString<char16_t>(longText.c_str()), wide(u""), 100.0f, 0.0f, 1.0e6f));
    fast.update(0.1f);
    fast.update(1.0f);
    // Clamped at the screen's top rather than going negative.
    EXPECT_EQ(fast.getLayoutRect().y, 0);
}

ENGINE_TEST_STARTS_THREADS(MessageBoxTest, AHalfSlidHintBox);
TEST_F(MessageBoxTest, AHalfSlidHintBox)
{
    MsgBox::cMsgBoxHint box(2, cFxString<char>(kScript));
    ASSERT_TRUE(box.queueMessage(0, wide(u"HALF WAY IN: THE PANEL SLIDES FROM THE LEFT."), wide(u"NAME"),
                                 5.0f, 0.0f, 0.0f));
    // Half of the way from the start offset to 0.
    box.update(-box.getFade().getStartOffset() * 0.5f / cMsgBoxFade::kSpeed);
    // The step is half the start offset's distance divided by kSpeed, so the offset moves half way
    // from the start offset toward 0.
    EXPECT_FLOAT_EQ(box.getFade().getOffset(), box.getFade().getStartOffset() * 0.5f);
    // The frame is drawn at the 640 × 448 screen size the layout assumes, and matched against the
    // stored golden image.
    const gxtest::sImage image = drawFrame([&] { box.render(); }, 640, 448);
    gxtest::expectGolden(image, "message_box_half_slid");
}

} // namespace
