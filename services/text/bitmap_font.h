// Bitmap fonts: one font file (FORMAT.md beside this header) of character
// records, texture pages and page texture names; glyphs found by code through
// a 256-slot cache and a binary search, pair kerning from a kerning script,
// and glyphs drawn as sprites through the draw interface. The font also has
// a simple renderer of its own, with backslash control sequences (colour
// digits, justification), word measuring and line breaking in a rectangle.
//
// A font is loaded on the main thread and drawn under the fonts' lock (Font
// namespace); the cache slots are the only state a lookup writes, and they
// are relaxed atomics: a slot is a hint, checked against the code it finds.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

class cHcTexture;

namespace NSBFont
{

// The 36-byte header, as read from the file.
struct sFontHeader
{
    static constexpr int kSize = 36;

    uint8_t mUnused[16] = {};
    uint16_t mField16 = 0;
    uint16_t mCharacterCount = 0;
    uint16_t mPageCount = 0;
    uint16_t mLineHeight = 0;
    uint16_t mWordSpace = 0;
    uint16_t mSpacingCode = 0;
    int16_t mMaxAboveBaseline = 0;
    int16_t mLowestBelowBaseline = 0;
    uint32_t mOverlapRule = 0;
};

// One 20-byte character record. The glyph is right - left texels wide and
// bottom - top high; its top lies at the pen's baseline + y offset - height.
struct sCharInfo
{
    static constexpr int kSize = 20;

    uint16_t mCode;
    uint8_t mPage;
    uint8_t mUnused;
    int16_t mRightOverlap;
    int16_t mLeftOverlap;
    uint16_t mTop;
    uint16_t mLeft;
    uint16_t mBottom;
    uint16_t mRight;
    int16_t mXOffset;
    int16_t mYOffset;

    int getWidth() const { return int(mRight) - int(mLeft); }
    int getHeight() const { return int(mBottom) - int(mTop); }
};
static_assert(sizeof(sCharInfo) == sCharInfo::kSize);

// One 12-byte texture page record.
struct sTexturePage
{
    static constexpr int kSize = 12;
    static constexpr uint32_t kShadow = 1;

    uint32_t mFlags;
    int32_t mShadowX;
    int32_t mShadowY;
};

struct sRectangle
{
    int left;
    int top;
    int right;
    int bottom;
};

// Outcode bits of a point outside a rectangle: 1 left, 2 right, 4 above,
// 8 below.
int pointClassify(int x, int y, const sRectangle& rect);

// The text source of the font's own renderer.
class iCharacterStream
{
public:
    virtual ~iCharacterStream() = default;
    // The next code; 0 at the end (and from then on).
    virtual unsigned int get() = 0;
    virtual void mark() = 0;
    virtual void restore() = 0;
};

class cCharacterStream8 : public iCharacterStream
{
public:
    explicit cCharacterStream8(const char* text) : mText(text) {}
    unsigned int get() override;
    void mark() override { mMark = mPosition; }
    void restore() override { mPosition = mMark; }

private:
    const char* mText;
    int mPosition = 0;
    int mMark = 0;
};

class cCharacterStream16 : public iCharacterStream
{
public:
    explicit cCharacterStream16(const char16_t* text) : mText(text) {}
    // Holds a share of the string's record; the text is read through the
    // string (the record may move with compaction).
    explicit cCharacterStream16(const cFxString<char16_t>& text) : mString(text), mLength(text.length()) {}
    unsigned int get() override;
    void mark() override { mMark = mPosition; }
    void restore() override { mPosition = mMark; }

private:
    const char16_t* mText = nullptr;
    cFxString<char16_t> mString;
    int mLength = -1;
    int mPosition = 0;
    int mMark = 0;
};

class cFont
{
public:
    enum eHJustify : int
    {
        kLeft = 0,
        kCentre = 1,
        kRight = 2,
    };
    enum eDrawState : int
    {
        kMeasure = 0,
        kDraw = 1,
    };

    static constexpr int kCacheSlots = 256;
    static constexpr uint16_t kNoPage = 0xFFFF;
    static constexpr uint8_t kNoIndex = 255;
    static constexpr uint16_t kScaleOne = 32;

    cFont() = default;
    ~cFont();
    cFont(const cFont&) = delete;
    cFont& operator=(const cFont&) = delete;

    // Loads folder + file and the font's kerning script (entry `index` of
    // the font configuration). False, with one message naming the file and
    // the font left empty, when the file cannot be read or is refused.
    bool initialise(int index, const char* folder, const char* file);
    // Links a font image already in memory (copied); no kerning script.
    // False, with one message naming it, when refused.
    bool initialise(const uint8_t* image, int size, const char* name);
    // Frees everything and leaves the font empty (it draws nothing).
    void deinitialise();
    bool isLoaded() const { return mCharacters != nullptr || mLoaded; }

    // The record of a code; null for a space, a code the font lacks, or a
    // font without characters.
    const sCharInfo* getCharacter(unsigned int code) const;
    const sCharInfo* bsearchCharacter(unsigned int code) const;
    // The record of the first filled cache slot, else the first record; null
    // without characters.
    const sCharInfo* getAnyCharacter() const;
    int getKerningValue(char16_t first, char16_t second) const;
    // Sets one pair of the kerning matrix; false when either code has no
    // index there.
    bool setKerningValue(unsigned int first, unsigned int second, int value);

    int getMaximumHeightAboveBaseLine() const { return mHeader.mMaxAboveBaseline; }
    int getLowestHeightBelowBaseLine() const { return mHeader.mLowestBelowBaseline; }
    int getVerticalSpacing() const;
    int getHorizontalSpacing() const;
    int getHorizontalSpaceBetweenCharacters() const;
    float getIconTextureOffsetY() const { return mIconOffsetY; }
    int getCharacterCount() const { return mHeader.mCharacterCount; }
    int getPageCount() const { return mHeader.mPageCount; }
    const sFontHeader& getHeader() const { return mHeader; }
    const sTexturePage& getPage(int index) const { return mPages[index]; }
    cHcTexture* getPageTexture(int index) const { return mTextures[index]; }

    void setTopLeftUVHackValue(float value) { mUvTopLeft = value; }
    void setBottomRightUVHackValue(float value) { mUvBottomRight = value; }
    void setIconTextureOffsetY(float value) { mIconOffsetY = value; }
    // The colour word (red in the lowest byte, alpha in the highest); each
    // byte / 255 into the colour vector.
    void setColour(unsigned int colour);
    unsigned int getColour() const { return mColour; }
    const cFxVector4& getColourVector() const { return mColourVector; }
    // Horizontal and vertical scale as round(32 × scale) over 32.
    void setScale(float x, float y);
    void setUnscaled(bool unscaled) { mUnscaled = unscaled; }
    void setClipping(bool on, const sRectangle& rect)
    {
        mClipping = on;
        mClip = rect;
    }
    void setJustification(eHJustify justify) { mJustify = justify; }
    eHJustify getJustification() const { return mJustify; }
    // The layout value a marked-up render hands over; nothing draws with it.
    void setRenderParameter(int value) { mRenderParameter = value; }

    // The 2D state of text: render states reset, clamped addressing, linear
    // filtering, colour vector = colour word × 1/128, no current page.
    void initialiseRenderState();
    // Binds the current page's texture again after something else drew.
    void reapplyFontTexture();
    // Brackets a run of glyphs in one start and end of the draw interface's
    // primitive drawing; a glyph drawn outside a run brackets itself.
    void beginGlyphRun();
    void endGlyphRun();
    // Draws one glyph with its pen at (x, y) on the baseline; a rotation
    // other than 0 turns it about the pivot.
    void drawCharacter(int x, int y, const sCharInfo* glyph, int pivotX, int pivotY, float rotation);
    // The same, the glyph's top corners in the given colour (with the font's
    // alpha) and its bottom corners in the font's; with a rotation the
    // colour is not used.
    void drawCharacter(int x, int y, const sCharInfo* glyph, int pivotX, int pivotY, float rotation,
                       const cFxVector4& colour);

    // The font's own renderer. Words end at a space, a line feed or a code
    // without a glyph; "\" starts a control character ("l", "c", "r": justify;
    // "0" to "9": colour), "\\" is skipped.
    int render(int x, int y, iCharacterStream& text);
    int render(int x, int y, const char* text);
    // Line by line in the rectangle; the number of lines, or -1 when not
    // even the first word fits.
    int render(const sRectangle& rect, iCharacterStream& text, eHJustify justify);
    int render(const sRectangle& rect, cFxString<char16_t> text, eHJustify justify);
    int length(iCharacterStream& text);
    int length(const unsigned short* text);
    int height(unsigned int width, iCharacterStream& text, eHJustify justify);
    int height(unsigned int width, const unsigned short* text, eHJustify justify);
    int processAndRenderWord(int x, int y, iCharacterStream& text, bool* newline, bool* finished,
                             eDrawState state);
    void handleControlCharacter(unsigned int code, bool draw);

    // The ten colours of the control digits.
    static const unsigned int kControlColours[10];

private:
    bool link(const uint8_t* image, int size, const char* name);
    int renderLines(const sRectangle& rect, iCharacterStream& text, eHJustify justify);
    void clear();
    void loadKerningScript(int index);
    // Horizontal and vertical scale as factors.
    float scaleX() const;
    float scaleY() const;
    // The advance of a glyph in the font's own renderer.
    int advance(const sCharInfo& glyph) const;
    void drawGlyph(int x, int y, const sCharInfo& glyph, int pivotX, int pivotY, float rotation,
                   const cFxVector4* colour);

    sFontHeader mHeader;
    int mBufferSize = 0;
    sCharInfo* mCharacters = nullptr;
    sTexturePage* mPages = nullptr;
    mutable std::atomic<uint16_t> mCache[kCacheSlots] = {};
    cHcTexture** mTextures = nullptr;
    uint16_t mCurrentPage = kNoPage;
    float mPageWidthRecip = 0.0f;
    float mPageHeightRecip = 0.0f;
    // Rows and columns are record indexes below 255: no other index is ever
    // looked up.
    int8_t* mKerning = nullptr;
    int mKerningSide = 0;
    uint8_t* mCodeTable = nullptr;
    int mCodeTableSize = 0;
    float mUvTopLeft = 0.0f;
    float mUvBottomRight = 0.0f;
    float mIconOffsetY = 0.0f;
    unsigned int mColour = 0x80808080;
    cFxVector4 mColourVector;
    float mDepth = 65535.0f;
    bool mClipping = false;
    sRectangle mClip = {0, 0, 0, 0};
    eHJustify mJustify = kLeft;
    uint16_t mScaleX = kScaleOne;
    uint16_t mScaleY = kScaleOne;
    uint16_t mScaleDenominator = kScaleOne;
    bool mUnscaled = false;
    int mRenderParameter = 0;
    bool mLoaded = false;
    // Set by processAndRenderWord: the word held no code at all.
    bool mLastWordEmpty = false;
    int mGlyphRunDepth = 0;
};

} // namespace NSBFont

// The loaded texture of that name, or null.
cHcTexture* texture_get_from_name(const char* name);
