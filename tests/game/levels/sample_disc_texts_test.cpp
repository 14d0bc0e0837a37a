// The sample disc's texts in each of its six languages, measured as they are
// drawn: the glyph sprites (shadows included) that the entities and the
// error screen draw in the disc's fonts.
//
// The lobby and the score screen: every localised HUD text, made into its
// entity from the level's own table (the lobby's panel drawn into a texture
// among them), stays inside the box the level gives it, inside the coloured
// rectangle it stands on (the "play" button, the score card, the backdrop)
// and clear of every other drawn thing on its frame or texture: sprites (the
// score screen's badge beside "new best"), other texts, rectangles it does
// not stand on. The HUD is laid out in the frame's 640 × 448 pixels
// whatever the aspect ratio (a 16:9 television stretches the whole frame),
// so what fits at 4:3 fits at 16:9; the pass with the console set to 16:9
// keeps that true should the HUD ever be laid out by aspect.
//
// The flash error screens: each text lies inside the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/entity.h"
#include "entities/screen/hud_text.h"
#include "entities/screen/sprite.h"
#include "game/error/error_handler.h"
#include "game/rom_font/rom_font.h"
#include "game/script/script.h"
#include "platform/sc/sc.h"
#include "services/debug/debug_menu.h"
#include "services/text/fonts.h"
#include "services/text/language.h"
#include "tests/entities/screen/screen_test_support.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

// A rectangle of the frame, in pixels: [left, right) × [top, bottom).
struct sHudBox
{
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;

    bool isEmpty() const { return mRight <= mLeft || mBottom <= mTop; }
    // `inner` inside, at least `margin` from the edges (a negative margin
    // lets it stand out by as much).
    bool holds(const sHudBox& inner, float margin) const
    {
        return inner.mLeft >= mLeft + margin && inner.mRight <= mRight - margin &&
               inner.mTop >= mTop + margin && inner.mBottom <= mBottom - margin;
    }
    bool holdsPoint(float x, float y) const { return x >= mLeft && x < mRight && y >= mTop && y < mBottom; }
    // Nearer than `gap` pixels on both axes: overlapping, or touching.
    bool isNear(const sHudBox& other, float gap) const
    {
        return mLeft < other.mRight + gap && other.mLeft < mRight + gap && mTop < other.mBottom + gap &&
               other.mTop < mBottom + gap;
    }
    void add(const sHudBox& other)
    {
        if (isEmpty())
        {
            *this = other;
            return;
        }
        mLeft = std::min(mLeft, other.mLeft);
        mTop = std::min(mTop, other.mTop);
        mRight = std::max(mRight, other.mRight);
        mBottom = std::max(mBottom, other.mBottom);
    }
};

std::string describeHudBox(const sHudBox& box)
{
    std::ostringstream out;
    out << "x " << box.mLeft << " to " << box.mRight << ", y " << box.mTop << " to " << box.mBottom;
    return out.str();
}

// A drawn thing of a HUD.
struct sHudItem
{
    enum eKind
    {
        kLocalisedText, // a text tag of the string databases: measured
        kOtherText,     // a literal text (numbers, digits)
        kSprite,
        kRectangle,
    };
    std::string mName;
    eKind mKind = kSprite;
    sHudBox mDrawn;
    sHudBox mGiven; // a text's box
    std::string mText;
    // What it is drawn on: the frame (empty), or the list drawn into a
    // texture, whose pixels are the texture's.
    std::string mSurface;
};

// Pixels kept between a text's glyphs and anything else, and between them and
// the edges of what they stand on.
constexpr float kTextClearance = 3.0f;
// How far a glyph may stand out of its text's box: the font sets the left
// edge of a few letters ("J", "T") up to two pixels before the pen.
constexpr float kGlyphOverhang = 2.0f;

// The frame's rectangle that the sprites and rectangles of a draw log cover
// (only the plain sprites, the glyphs of a text, when `glyphsOnly`).
sHudBox areaDrawnIn(const std::vector<sHcDrawRecord>& records, bool glyphsOnly = false)
{
    sHudBox covered;
    for (const sHcDrawRecord& record : records)
    {
        const cHcDrawPrimRect& rect = record.mRect;
        if (glyphsOnly && record.mCall != eHcDrawCall::drawSprite)
            continue;
        if (record.mCall == eHcDrawCall::drawSprite)
        {
            // Glyphs are placed on the pixels' centres, half a pixel in.
            const float left = rect.mTopLeft.mX - 0.5f;
            const float top = rect.mTopLeft.mY - 0.5f;
            covered.add({left, top, left + rect.mSize.mX, top + rect.mSize.mY});
        }
        else if (record.mCall == eHcDrawCall::drawRotatedSprite)
        {
            // The rectangle is about the pivot, turned by the angle.
            const float c = std::cos(record.mAngle);
            const float s = std::sin(record.mAngle);
            sHudBox turned{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
            for (const float x : {rect.mTopLeft.mX, rect.mTopLeft.mX + rect.mSize.mX})
                for (const float y : {rect.mTopLeft.mY, rect.mTopLeft.mY + rect.mSize.mY})
                {
                    const float px = record.mPivot.mX + c * x - s * y;
                    const float py = record.mPivot.mY + s * x + c * y;
                    turned.mLeft = std::min(turned.mLeft, px);
                    turned.mTop = std::min(turned.mTop, py);
                    turned.mRight = std::max(turned.mRight, px);
                    turned.mBottom = std::max(turned.mBottom, py);
                }
            covered.add(turned);
        }
        else if (record.mCall == eHcDrawCall::drawRect)
        {
            covered.add({rect.mTopLeft.mX, rect.mTopLeft.mY, rect.mTopLeft.mX + rect.mSize.mX,
                         rect.mTopLeft.mY + rect.mSize.mY});
        }
    }
    return covered;
}

class SampleDiscTextsTest : public TextDrawTest
{
protected:
    void SetUp() override
    {
        TextDrawTest::SetUp();
        useSampleDiscCopy({"Scripts", "Scripts/levels", "Scripts/Utility", "Fonts", "Text", "Textures/UI"});
    }

    void TearDown() override
    {
        Font::testReset();
        Language::testReset();
        Debug::testReset();
        SCHostSetSettings(sSCHostSettings());
        TextDrawTest::TearDown();
    }

    // The program's start-up of the texts and fonts for the console's
    // settings.
    void startTexts(uint8_t language, uint8_t aspect)
    {
        sSCHostSettings settings;
        settings.mLanguage = language;
        settings.mAspectRatio = aspect;
        SCHostSetSettings(settings);
        // The main view port's aspect, as the display gives it for the setting.
        mView.mTargetAspect = aspect == SC_ASPECT_RATIO_16x9 ? 16.0f / 9.0f * 448.0f / 640.0f : 1.0f;
        Font::testReset();
        Language::testReset();
        Debug::testReset();
        Language::init();
        Font::initAllFonts();
    }

    // The draw log of `drawing`.
    template <typename tDraw> std::vector<sHcDrawRecord> recorded(tDraw&& drawing)
    {
        draw().startRecording();
        drawing();
        std::vector<sHcDrawRecord> records = draw().getRecords();
        draw().stopRecording();
        return records;
    }

    // An entry of the level's lists, in the level's creation order.
    struct sLevelEntry
    {
        std::string mList;
        std::string mEntry;
        std::string mType; // its cppType
        bool mIntoTexture; // its list is drawn into a texture, not the frame
    };
    static std::vector<sLevelEntry> entriesOf(Script::cScript& script)
    {
        lua_State* L = script.getLuaState();
        std::vector<sLevelEntry> entries;
        lua_settop(L, 0);
        lua_getglobal(L, "g_entityListsCreationOrder");
        for (int list = 1; lua_istable(L, 1); ++list)
        {
            lua_rawgeti(L, 1, list);
            if (!lua_istable(L, -1))
                break;
            lua_getfield(L, -1, "rt2Target");
            const bool intoTexture = !lua_isnil(L, -1);
            lua_pop(L, 1);
            lua_getfield(L, -1, "name");
            const std::string listName = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
            lua_getglobal(L, listName.c_str());
            if (!lua_istable(L, -1))
            {
                ADD_FAILURE() << "the level names the list \"" << listName << "\" but has no table of it";
                break;
            }
            lua_getfield(L, -1, "data");
            if (lua_istable(L, -1))
                lua_getfield(L, -1, "creationOrder");
            for (int i = 1; lua_istable(L, -1); ++i)
            {
                lua_rawgeti(L, -1, i);
                if (!lua_istable(L, -1))
                {
                    lua_pop(L, 1);
                    break;
                }
                lua_getfield(L, -1, "name");
                const std::string entryName = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
                lua_getfield(L, -5, entryName.c_str());
                if (lua_istable(L, -1))
                    lua_getfield(L, -1, "cppType");
                else
                    lua_pushnil(L);
                entries.push_back(
                    {listName, entryName, lua_isstring(L, -1) ? lua_tostring(L, -1) : "", intoTexture});
                lua_pop(L, 4);
            }
            lua_settop(L, 1);
        }
        lua_settop(L, 0);
        return entries;
    }

    // Stand-ins for the textures the level draws into (a render target
    // registers its texture by name), so that the sprites showing them draw.
    void standInForTargets(Script::cScript& script)
    {
        lua_State* L = script.getLuaState();
        for (const sLevelEntry& entry : entriesOf(script))
        {
            if (entry.mType != "renderToTexture")
                continue;
            lua_getglobal(L, entry.mList.c_str());
            lua_getfield(L, -1, entry.mEntry.c_str());
            lua_getfield(L, -1, "textureName");
            lua_getfield(L, -2, "textureSize");
            lua_getfield(L, -1, "x");
            lua_getfield(L, -2, "y");
            mTargets.push_back(std::make_unique<screentest::cTestTexture>(
                lua_tostring(L, -4), int(lua_tonumber(L, -2)), int(lua_tonumber(L, -1))));
            lua_settop(L, 0);
        }
    }

    // What the level's HUD draws: each text, sprite and coloured rectangle
    // made by the factory's function from its table after `prepare` (Lua)
    // ran, read as the level's first update reads it, and drawn once.
    std::vector<sHudItem> hudOf(const char* level, const std::string& prepare)
    {
        Script::cScript script("level texts");
        EXPECT_TRUE(script.doFile(cFxString<char>(("@app:Scripts/levels/" + std::string(level)).c_str())));
        lua_State* L = script.getLuaState();
        if (!prepare.empty())
        {
            EXPECT_EQ(luaL_dostring(L, prepare.c_str()), 0) << lua_tostring(L, -1);
        }
        lua_settop(L, 0);
        standInForTargets(script);

        std::vector<sHudItem> items;
        Entity::cEntityMngr manager;
        for (const sLevelEntry& entry : entriesOf(script))
        {
            Entity::iEntity* (*create)(const Entity::iEntityOwner&, Script::cScript&, cFxString<char>,
                                       Entity::sFactoryData*) = nullptr;
            sHudItem item;
            item.mName = entry.mList + "." + entry.mEntry;
            if (entry.mIntoTexture)
                item.mSurface = entry.mList;
            if (entry.mType == "textSprite")
                create = Entity::cLuaHudText::createFromLua;
            else if (entry.mType == "sprite")
                create = Entity::cLuaSprite::createFromLua;
            else if (entry.mType == "colouredPrimitive")
                create = Entity::cLuaColouredPrimitive::createFromLua;
            else
                continue;
            // A text's kind is known once it has read its table.
            item.mKind = entry.mType == "sprite" ? sHudItem::kSprite : sHudItem::kRectangle;
            Entity::iEntityOwner owner(manager, 1, cFxString<char>(entry.mList.c_str()));
            Entity::iEntity* made =
                create(owner, script, cFxString<char>((entry.mList + "/" + entry.mEntry).c_str()), nullptr);
            made->update(0.0f, 0.0f);
            if (auto* text = dynamic_cast<Entity::cLuaHudText*>(made))
            {
                item.mKind = text->getHasRawString() ? sHudItem::kOtherText : sHudItem::kLocalisedText;
                const Graphics::sRect& bounds = text->getBounds();
                item.mGiven = {float(bounds.x), float(bounds.y), float(bounds.x + bounds.width),
                               float(bounds.y + bounds.height)};
                const cFxString<char16_t> shown = text->getText();
                for (int i = 0; i < shown.length(); ++i)
                    item.mText += shown[i] < 0x80 ? char(shown[i]) : '?';
            }
            item.mDrawn = areaDrawnIn(recorded([&] { made->render(); }));
            made->destroy();
            if (!item.mDrawn.isEmpty())
                items.push_back(item);
        }
        mTargets.clear();
        return items;
    }

    // Every localised text of the HUD fits; returns how many there are.
    static int expectTextsFit(const std::vector<sHudItem>& items)
    {
        int texts = 0;
        for (const sHudItem& text : items)
        {
            if (text.mKind != sHudItem::kLocalisedText)
                continue;
            ++texts;
            SCOPED_TRACE(text.mName + " \"" + text.mText + "\", drawn " + describeHudBox(text.mDrawn));
            // Across only: a line's descenders and the title's shadow hang
            // below a box the height of the line; what lies under it is
            // checked below.
            EXPECT_TRUE(text.mDrawn.mLeft >= text.mGiven.mLeft - kGlyphOverhang &&
                        text.mDrawn.mRight <= text.mGiven.mRight + kGlyphOverhang)
                << "wider than its box, " << describeHudBox(text.mGiven);
            const float centreX = (text.mGiven.mLeft + text.mGiven.mRight) / 2.0f;
            const float centreY = (text.mGiven.mTop + text.mGiven.mBottom) / 2.0f;
            for (const sHudItem& other : items)
            {
                if (&other == &text || other.mSurface != text.mSurface)
                    continue;
                if (other.mKind == sHudItem::kRectangle && other.mDrawn.holdsPoint(centreX, centreY))
                {
                    EXPECT_TRUE(other.mDrawn.holds(text.mDrawn, kTextClearance))
                        << "not inside " << other.mName << ", " << describeHudBox(other.mDrawn);
                }
                else
                {
                    EXPECT_FALSE(text.mDrawn.isNear(other.mDrawn, kTextClearance))
                        << "touching " << other.mName << ", " << describeHudBox(other.mDrawn);
                }
            }
        }
        return texts;
    }

    std::vector<std::unique_ptr<screentest::cTestTexture>> mTargets;
};

const struct
{
    uint8_t mSetting;
    const char* mName;
} kDiscLanguages[] = {{SC_LANG_ENGLISH, "English"}, {SC_LANG_FRENCH, "French"},
                      {SC_LANG_SPANISH, "Spanish"}, {SC_LANG_GERMAN, "German"},
                      {SC_LANG_ITALIAN, "Italian"}, {SC_LANG_DUTCH, "Dutch"}};

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(SampleDiscTextsTest);

TEST_F(SampleDiscTextsTest, EveryLanguagesLobbyAndScoreTextsFitTheirFramesAtBothAspects)
{
    ASSERT_NE(TextureGroupTest::load("Textures/UI/hud"), nullptr) << "the badge's texture group";
    for (const uint8_t aspect : {SC_ASPECT_RATIO_4x3, SC_ASPECT_RATIO_16x9})
        for (const auto& language : kDiscLanguages)
        {
            SCOPED_TRACE(std::string(language.mName) +
                         (aspect == SC_ASPECT_RATIO_16x9 ? " at 16:9" : " at 4:3"));
            startTexts(language.mSetting, aspect);
            {
                SCOPED_TRACE("the lobby");
                // The title, the "play" prompt, the players' label and the
                // welcome on the panel drawn into a texture.
                EXPECT_EQ(expectTextsFit(hudOf("lobbyLevel.lua", "")), 4);
            }
            {
                SCOPED_TRACE("the score screen");
                // Four players with scores of three digits and a new best:
                // every line shows, the badge too (the title, six labels,
                // "new best", how to go on).
                EXPECT_EQ(expectTextsFit(hudOf("scoreLevel.lua",
                                               "showScores({ 100, 100, 100, 100 }, 4, 400, 400, true)")),
                          9);
            }
        }
}

// As the flash error screens draw them, over the program's start-up of the
// texts: the text of the tag (not the tag itself) inside the frame.
TEST_F(SampleDiscTextsTest, EveryLanguagesFlashErrorTextsLieInsideTheFrame)
{
    // Without the console's font the error screen leaves for the system menu.
    if (!RomFont::getIsInited())
        RomFont::initRomFont();
    const sHudBox frame{0.0f, 0.0f, 640.0f, 448.0f};
    for (const auto& language : kDiscLanguages)
    {
        SCOPED_TRACE(language.mName);
        startTexts(language.mSetting, SC_ASPECT_RATIO_4x3);
        for (const char* tag : {"Error_NAND_02", "Error_NAND_03", "Error_NAND_07", "Error_NAND_08"})
        {
            SCOPED_TRACE(tag);
            const cFxString<char16_t> text = Language::getString(cFxString<char>(tag));
            EXPECT_NE(text, cFxString<char16_t>(cFxString<char>(tag))) << "no text of the tag";
            // The glyphs, not the screen's black quad.
            const sHudBox drawn = areaDrawnIn(
                recorded([&] { Error::gErrorInterface.displayErrorAlreadyLocalised(text, false); }), true);
            EXPECT_TRUE(frame.holds(drawn, kTextClearance)) << "drawn " << describeHudBox(drawn);
        }
    }
}

} // namespace
