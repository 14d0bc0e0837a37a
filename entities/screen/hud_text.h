// The "textSprite" entity: a literal 16-bit string ("rawString") or one or
// two localised text tags drawn as marked-up text in a box, with colour or
// tint, justification, word wrap, font style and rotation, optionally
// clipped, optionally inside the journal's 512 × 512 target, optionally
// followed by a flashing cursor.
//
// A "colour", "bounds" or clip table missing a field counts as absent, as
// does a "wordWrap" that is not a boolean: the last value stays (at first
// white, a zero box and no wrap). Main thread only.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector4.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/fonts.h"

namespace NSBFont
{
class cFont;
}

namespace Entity
{

struct sFactoryData;

class cLuaHudText : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static constexpr float kJournalSize = 512.0f;
    static constexpr float kCursorWidth = 4.0f;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads the creation keys at once.
    cLuaHudText(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script);

    // Re-reads the table in frames the entity reads from Lua; the cursor's
    // alpha follows the session time in every update.
    bool update(float time, float timeStep) override;
    void render() override;

    // Font of that style in lower case; the fallback font for an unknown one.
    void setFontStyle(cFxString<char> style);

    // Each reads one group of keys from the table on top of the Lua stack.
    void extractColourFromScript();
    void extractBoundFromScript();
    void extractHJustifyFromScript();
    void extractVJustifyFromScript();

    // Whether render draws anything (the hidden-HUD debug option aside).
    bool hasText() const;
    // What render draws: the raw string, else the looked-up tags joined.
    cFxString<char16_t> getText() const;
    // The cursor's left edge for the text: the box's x, the offset, and
    // the advance of every character.
    float getCursorX(const cFxString<char16_t>& text) const;

    const Font::renderExVars& getLayout() const { return mLayout; }
    const Graphics::sRect& getBounds() const { return mBounds; }
    const Graphics::sRect& getClipBox() const { return mClipBox; }
    bool getSetClipBox() const { return mSetClipBox; }
    bool getUseTint() const { return mUseTint; }
    const cFxVector4& getTopColour() const { return mTopColour; }
    float getCursorAlpha() const { return mCursorAlpha; }
    float getRotation() const { return mRotation; }
    bool getHasRawString() const { return mHasRawString; }
    bool getHide() const { return mHide; }
    NSBFont::cFont* getFont() const { return mFont; }

private:
    // rawString, else displayString and displayString2.
    void readStrings();

    bool mUseJournalViewport = false;
    cFxString<char16_t> mRawString;
    bool mHasRawString = false;
    cFxString<char> mDisplayString;
    cFxString<char> mDisplayString2;
    bool mRenderTextCursor = false;
    int mCursorOffset = 0;
    float mCursorFlashSpeed = 0.0f;
    float mCursorAlpha = 0.0f;
    bool mUseTint = false;
    cFxVector4 mTopColour{1.0f, 1.0f, 1.0f, 1.0f};
    // The last complete "colour" read, for the tint's default alpha.
    cFxVector4 mColour{1.0f, 1.0f, 1.0f, 1.0f};
    NSBFont::cFont* mFont = nullptr;
    Font::renderExVars mLayout;
    Graphics::sRect mBounds{0, 0, 0, 0};
    float mRotation = 0.0f;
    bool mHide = false;
    bool mSetClipBox = false;
    Graphics::sRect mClipBox{0, 0, 0, 0};
};

// The layout's colour word: alpha × 255 in bits 24-31, blue in 16-23,
// green in 8-15, red in 0-7, each truncated (and held to 0..255).
uint32_t packColour(const cFxVector4& colour);

} // namespace Entity
