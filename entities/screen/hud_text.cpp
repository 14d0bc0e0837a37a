/*
 * Reads a textSprite's settings from its Lua table into a font layout and draws them. The
 * constructor reads once. update re-reads the same groups, plus "hide" and the clip box, in frames
 * where shouldReadFromLua allows. Every reader uses the table on top of the Lua stack, so each
 * call must sit between pushLuaSelf and popLuaSelf. render changes the journal viewport and
 * scissor only around its own drawing and puts both back.
 */
#include "entities/screen/hud_text.h"

#include <cmath>

#include "entities/screen/hud_visibility.h"
#include "entities/screen/pixels.h"
#include "entities/screen/render_target.h"
#include "game/script/script.h"
#include "services/text/bitmap_font.h"
#include "services/text/language.h"

namespace Entity
{

namespace
{
// 0.5 gives 127.5, which truncates to 127; 1.2 gives 255; -0.1 gives 0.
uint32_t channel(float value)
{
    const float scaled = value * 255.0f;
    // Out-of-range script values are held to a byte (NaN to 0); values from
    // 0 to 1 truncate as they are.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint32_t>(scaled);
}

// The match ignores case, so "TOP" with first "top" gives 0. The last word gives 2, and anything
// else, empty included, gives 1.
int justification(const cFxString<char>& value, const char* first, const char* last)
{
    const cFxString<char> lower = value.toLower();
    if (lower == first)
        return 0;
    if (lower == last)
        return 2;
    return 1;
}
} // namespace

uint32_t packColour(const cFxVector4& colour)
{
    // Red sits in the lowest byte: (1, 0, 0, 1) packs to 0xFF0000FF.
    return channel(colour.w) << 24 | channel(colour.z) << 16 | channel(colour.y) << 8 | channel(colour.x);
}

iEntity* cLuaHudText::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                    sFactoryData*)
{
    // The Lua path, widened, becomes the entity's full name.
    return create<cLuaHudText>(nullptr, owner, cFxString<char16_t>(path), script);
}

cLuaHudText::cLuaHudText(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script)
    : cLuaEntity(owner, Type, fullName, script), mRawString(u""), mDisplayString(""), mDisplayString2(""),
      mFont(Font::getFontNamed(""))
{
    mLayout.mColour = packColour(mColour);
    mLayout.mWrap = false;
    mLayout.mFontParameter = 0;
    mLayout.mKeepSpaces = false;

    pushLuaSelf();
    // The offset and flash speed are read only when "renderTextCursor" is a boolean. Otherwise the
    // cursor stays off and both stay 0.
    if (script.tryStackReadBool("renderTextCursor", mRenderTextCursor))
    {
        script.tryStackReadInt("cursorOffset", mCursorOffset);
        script.tryStackReadFloat("cursorFlashSpeed", mCursorFlashSpeed);
    }
    readStrings();
    script.tryStackReadBool("useJournalViewport", mUseJournalViewport);
    extractColourFromScript();
    extractBoundFromScript();
    extractHJustifyFromScript();
    extractVJustifyFromScript();
    script.tryStackReadBool("wordWrap", mLayout.mWrap);
    script.tryStackReadBool("includeExtraSpaces", mLayout.mKeepSpaces);
    cFxString<char> style;
    // The constructor changes the font only when "style" is given; update applies the value it
    // reads every time.
    if (script.tryStackReadString("style", style))
        setFontStyle(style);
    script.tryStackReadFloat("rotation", mRotation);
    popLuaSelf();
}

void cLuaHudText::readStrings()
{
    Script::cScript& script = getScript();
    cFxString<char16_t> raw;
    // A raw string takes priority. The return leaves the display tags at their previous values.
    mHasRawString = script.tryStackReadWideString("rawString", raw);
    if (mHasRawString)
    {
        mRawString = raw;
        return;
    }
    mDisplayString = script.stackReadString("displayString");
    mDisplayString2 = script.stackReadString("displayString2");
}

void cLuaHudText::setFontStyle(cFxString<char> style)
{
    mFont = Font::getFontNamed(style.toLower());
}

void cLuaHudText::extractColourFromScript()
{
    Script::cScript& script = getScript();
    // mColour changes only on a complete read, but the packed layout colour is refreshed either
    // way.
    script.tryStackReadRgba("colour", mColour);
    mLayout.mColour = packColour(mColour);
    // Cleared before each read, so a "useTint" removed from the table turns the tint off again. A
    // tint without "topColour" is white at the text's alpha.
    mUseTint = false;
    script.tryStackReadBool("useTint", mUseTint);
    if (mUseTint && !script.tryStackReadRgba("topColour", mTopColour))
        mTopColour = cFxVector4(1.0f, 1.0f, 1.0f, mColour.w);
}

void cLuaHudText::extractBoundFromScript()
{
    getScript().tryStackReadBounds("bounds", mBounds.x, mBounds.y, mBounds.width, mBounds.height);
}

void cLuaHudText::extractHJustifyFromScript()
{
    mLayout.mHorizontalAlignment = justification(getScript().stackReadString("HorizontalJustify"), "left", "right");
}

void cLuaHudText::extractVJustifyFromScript()
{
    mLayout.mVerticalAlignment = justification(getScript().stackReadString("VerticalJustify"), "top", "bottom");
}

bool cLuaHudText::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    if (shouldReadFromLua())
    {
        Script::cScript& script = getScript();
        pushLuaSelf();
        readStrings();
        extractColourFromScript();
        extractBoundFromScript();
        extractHJustifyFromScript();
        extractVJustifyFromScript();
        script.tryStackReadBool("wordWrap", mLayout.mWrap);
        script.tryStackReadBool("hide", mHide);
        setFontStyle(script.stackReadString("style"));
        script.tryStackReadFloat("rotation", mRotation);
        // Cleared each read, as with the tint, so the clip applies only while the table keeps
        // asking for it. An absent position or size reads as 0.
        mSetClipBox = false;
        script.tryStackReadBool("setClipBox", mSetClipBox);
        if (mSetClipBox)
        {
            cFxVector2 position(0.0f, 0.0f);
            cFxVector2 size(0.0f, 0.0f);
            script.tryStackReadXy("clipBoxPosition", position);
            script.tryStackReadXy("clipBoxSize", size);
            mClipBox = {truncatePixels(position.x), truncatePixels(position.y), truncatePixels(size.x),
                        truncatePixels(size.y)};
        }
        popLuaSelf();
    }
    if (mRenderTextCursor)
        mCursorAlpha = 0.2f + 0.3f * (1.0f + std::sin(time * mCursorFlashSpeed));
    return true;
}

bool cLuaHudText::hasText() const
{
    // Only the first tag is tested: an empty displayString with a non-empty displayString2 draws
    // nothing.
    return mHasRawString ? mRawString.length() > 0 : mDisplayString.length() > 0;
}

cFxString<char16_t> cLuaHudText::getText() const
{
    if (mHasRawString)
        return mRawString;
    // Each tag is looked up separately, and the second is appended only when it is non-empty.
    cFxString<char16_t> text = Language::getString(mDisplayString);
    if (mDisplayString2.length() > 0)
        text = text + Language::getString(mDisplayString2);
    return text;
}

float cLuaHudText::getCursorX(const cFxString<char16_t>& text) const
{
    float x = static_cast<float>(mBounds.x) + static_cast<float>(mCursorOffset);
    // Measures one line from the box's left edge and does not use the layout's wrap or
    // justification. A space adds the font's horizontal spacing; a character without a glyph adds
    // nothing.
    for (int i = 0; i < text.length(); ++i)
    {
        const char16_t code = text[i];
        if (code == u' ')
        {
            x += static_cast<float>(mFont->getHorizontalSpacing());
            continue;
        }
        if (const NSBFont::sCharInfo* glyph = mFont->getCharacter(code))
            x += static_cast<float>(glyph->getWidth() + mFont->getHorizontalSpaceBetweenCharacters());
    }
    return x;
}

void cLuaHudText::render()
{
    // Returning before any state change means there is nothing to restore on this path.
    if (mHide || isHudHidden() || !hasText())
        return;
    if (mUseJournalViewport)
        Book::updateWiiViewport(cFxVector2(kJournalSize, kJournalSize));
    Graphics::sRect savedScissor{0, 0, 0, 0};
    // The scissor is saved only here, and the restore below runs under the same test.
    if (mSetClipBox)
    {
        savedScissor = Graphics::getScissorSize();
        Graphics::setScissorSize(mClipBox);
    }
    const cFxString<char16_t> text = getText();
    if (mUseTint)
        Font::renderEx(*mFont, text, mBounds, mLayout, mRotation, mTopColour);
    else
        Font::renderEx(*mFont, text, mBounds, mLayout, mRotation);

    if (mRenderTextCursor)
    {
        const NSBFont::sCharInfo* any = mFont->getAnyCharacter();
        // The cursor takes the height of any glyph in the font, or 0 when none is found.
        const float height = any != nullptr ? static_cast<float>(any->getHeight()) : 0.0f;
        const cHcPrimCoord topLeft{getCursorX(text),
                                   static_cast<float>(mBounds.y) + static_cast<float>(mFont->getVerticalSpacing())};
        Graphics::renderQuad(topLeft, cHcPrimCoord{kCursorWidth, height},
                             cHcColour(1.0f, 1.0f, 1.0f, mCursorAlpha), 0.0f);
    }

    if (mSetClipBox)
        Graphics::setScissorSize(savedScissor);
    // The viewport is restored last, the reverse of the order in which it was set.
    if (mUseJournalViewport)
        Book::resetWiiViewport();
}

} // namespace Entity
