/*
 * Loads a bitmap font from its file image and draws text with it as textured sprites. link checks
 * the whole image before allocating anything. It then copies the character records, page records
 * and page textures into fonts-heap arrays and builds three look-ups: a slot cache in front of a
 * binary search by code, a code-to-index byte table, and a kerning matrix that loadKerningScript
 * fills from Lua. The text routines split a character stream into words, measure them, wrap and
 * justify lines, and draw glyph by glyph. The current page, colour vector and glyph-run depth are
 * shared state that initialiseRenderState resets at the start of each render.
 */
#include "services/text/bitmap_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/viewports/render_target.h"
#include "services/graphics/graphics_2d.h"
#include "services/named_heap.h"

extern "C"
{
#include "lua.h"
}

namespace NSBFont
{

// Colours picked by a backslash followed by a digit. colourVector reads the bytes low to high as
// x, y, z, w, so the top byte 0x80 becomes an alpha of 1.0 at the 1/128 scale used while drawing.
const unsigned int cFont::kControlColours[10] = {
    0x80ffffff, 0x800000ff, 0x8000ff00, 0x80ff0000, 0x8000ffff,
    0x80ffff00, 0x80ff00ff, 0x80007fff, 0x80c8c8c8, 0x807f7f7f,
};

namespace
{

// The display's largest depth value and its scale: glyphs lie at the far
// end of the depth range.
constexpr float kMaxDepth = 65535.0f;
// drawGlyph passes mDepth / kDepthScale as the depth: the default 65535 gives 65535/65536, just
// under 1.
constexpr float kDepthScale = 65536.0f;

// Every font array and file buffer comes from this one heap and goes back to it with the same byte
// size.
cFxMemoryHeap& fontHeap()
{
    return Services::heapOrMain(Mem::fonts);
}

uint16_t read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A count of 0 or less allocates nothing and yields null, so an empty font's tables are null; link
// treats null as a failure only when the count is above 0.
template <class T> T* allocArray(int count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(fontHeap().alloc(int(sizeof(T)) * count));
}

// The count must match the one given to allocArray, since the heap frees by size. The pointer is
// nulled so that a second clear frees nothing.
template <class T> void freeArray(T*& array, int count)
{
    if (array != nullptr)
        fontHeap().free(array, int(sizeof(T)) * count);
    array = nullptr;
}

cFxVector4 colourVector(unsigned int colour, float scale)
{
    return cFxVector4(float(colour & 0xFF) * scale, float((colour >> 8) & 0xFF) * scale,
                      float((colour >> 16) & 0xFF) * scale, float((colour >> 24) & 0xFF) * scale);
}

cHcColour toColour(const cFxVector4& v)
{
    return cHcColour(v.x, v.y, v.z, v.w);
}

cHcPrimCoord toPrimitiveSpace(float x, float y)
{
    cHcPrimCoord out{x, y};
    if (const cHcRenderTarget* target = Graphics::getDrawInterface().mCurrentTarget)
        target->targetSpaceToPrimitiveSpace(cFxVector2(x, y), out);
    return out;
}

} // namespace

// Outcodes: 1 for left of the rectangle, 2 for right of it, 4 for above, 8 for below. Two points
// that share a bit lie on the same outer side, so the span between them misses the rectangle; for
// example, two corners both left of rect.left give 1 & 1 = 1.
int pointClassify(int x, int y, const sRectangle& rect)
{
    int code = 0;
    if (x < rect.left)
        code |= 1;
    else if (x > rect.right)
        code |= 2;
    if (y < rect.top)
        code |= 4;
    else if (y > rect.bottom)
        code |= 8;
    return code;
}

// At the terminating 0 the position stays put, so every later call returns 0 as well.
unsigned int cCharacterStream8::get()
{
    const unsigned char c = static_cast<unsigned char>(mText[mPosition]);
    if (c != 0)
        ++mPosition;
    return c;
}

// A borrowed pointer takes precedence over the owned string. A negative mLength means no limit,
// which leaves the 0 terminator as the only end.
unsigned int cCharacterStream16::get()
{
    const char16_t* text = mText != nullptr ? mText : mString.getCStr();
    if (mLength >= 0 && mPosition >= mLength)
        return 0;
    const char16_t c = text[mPosition];
    if (c != 0)
        ++mPosition;
    return c;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

cFont::~cFont()
{
    clear();
}

// Reads the whole file into a fonts-heap buffer, links it and frees the buffer, since link copies
// what it keeps. A missing or empty file, a full heap or a short read all end with a null buffer
// and the single error below. The kerning script is read only after a successful link, because
// setKerningValue needs the code table and the matrix.
bool cFont::initialise(int index, const char* folder, const char* file)
{
    // Cleared first, so any failure leaves an empty font rather than the previous one.
    deinitialise();
    const cFxString<char> path = cFxString<char>::format("%s%s", folder, file);
    cFxFile::sAttrs attrs;
    uint8_t* buffer = nullptr;
    int size = 0;
    if (cFxFile::getAttrs(cFxPath(path), attrs) && attrs.mSize > 0)
    {
        size = attrs.mSize;
        buffer = static_cast<uint8_t*>(fontHeap().alloc(size));
        cFxFile fontFile;
        const bool read = buffer != nullptr &&
                          fontFile.open(cFxPath(path), cFxFile::kModeRead, 0, nullptr, 16384, 128) &&
                          fontFile.readBytes(buffer, size) == size;
        fontFile.close();
        if (!read)
        {
            freeArray(buffer, size);
            size = 0;
        }
    }
    // Messages name the file as the disc spells it.
    const cFxString<char> named = cFxFile::storedSpelling(path);
    if (buffer == nullptr)
    {
        FxReportError("Font \"%s\" cannot be read", named.getCStr());
        return false;
    }
    const bool linked = link(buffer, size, named.getCStr());
    freeArray(buffer, size);
    if (linked)
        loadKerningScript(index);
    return linked;
}

bool cFont::initialise(const uint8_t* image, int size, const char* name)
{
    deinitialise();
    return link(image, size, name);
}

void cFont::deinitialise()
{
    clear();
}

// The counts are read before mHeader is reset, because freeArray needs each allocation's size.
// Zeroing the cache makes getCharacter return null for every code until the next link.
void cFont::clear()
{
    const int characters = mHeader.mCharacterCount;
    const int pages = mHeader.mPageCount;
    freeArray(mCharacters, characters);
    freeArray(mPages, pages);
    freeArray(mTextures, pages);
    freeArray(mCodeTable, mCodeTableSize);
    freeArray(mKerning, mKerningSide * mKerningSide);
    mCodeTableSize = 0;
    mKerningSide = 0;
    for (std::atomic<uint16_t>& slot : mCache)
        slot.store(0, std::memory_order_relaxed);
    mHeader = sFontHeader();
    mBufferSize = 0;
    mCurrentPage = kNoPage;
    mLoaded = false;
}

// Every check runs before any member changes: the size of the record tables, each character's
// page, each page's texture name and texture, and the page count. Only then are the arrays
// allocated. A refusal at any point clears the font, reports the reason and returns false.
bool cFont::link(const uint8_t* image, int size, const char* name)
{
    const char* refusal = nullptr;
    char detail[160] = {};
    if (image == nullptr || size < sFontHeader::kSize)
    {
        clear();
        FxReportError("Font \"%s\" refused: it has no whole header", name);
        return false;
    }
    sFontHeader header;
    std::memcpy(header.mUnused, image, sizeof(header.mUnused));
    header.mField16 = read16(image + 16);
    header.mCharacterCount = read16(image + 18);
    header.mPageCount = read16(image + 20);
    header.mLineHeight = read16(image + 22);
    header.mWordSpace = read16(image + 24);
    header.mSpacingCode = read16(image + 26);
    header.mMaxAboveBaseline = int16_t(read16(image + 28));
    header.mLowestBelowBaseline = int16_t(read16(image + 30));
    header.mOverlapRule = read32(image + 32);
    const long long tables = sFontHeader::kSize + (long long)header.mCharacterCount * sCharInfo::kSize +
                             (long long)header.mPageCount * sTexturePage::kSize;
    if (tables > size)
        refusal = "its character and page records run past its end";
    const int characterCount = header.mCharacterCount;
    const int pageCount = header.mPageCount;
    const uint8_t* records = image + sFontHeader::kSize;
    // Offsets, not pointers: they may lie past the file until it is refused.
    const int pageRecordsOffset = sFontHeader::kSize + characterCount * sCharInfo::kSize;
    // Byte 2 of a character record is its page index; with 2 pages, a value of 2 is refused.
    for (int i = 0; refusal == nullptr && i < characterCount; ++i)
        if (records[i * sCharInfo::kSize + 2] >= pageCount)
        {
            std::snprintf(detail, sizeof(detail), "character %d names page %d of %d", i,
                          records[i * sCharInfo::kSize + 2], pageCount);
            refusal = detail;
        }

    // The page textures, which must be loaded already.
    cHcTexture* textures[256] = {};
    // The texture names follow the page records as consecutive 0-terminated strings, one per page.
    // The size check above keeps this offset inside the image.
    int offset = pageRecordsOffset + pageCount * sTexturePage::kSize;
    for (int page = 0; refusal == nullptr && page < pageCount; ++page)
    {
        // When offset equals size, the search length is 0 and memchr finds nothing, so a name cut
        // off by the file's end is refused.
        const void* end = std::memchr(image + offset, 0, size_t(size - offset));
        if (end == nullptr)
        {
            refusal = "its texture names run past its end";
            break;
        }
        const char* textureName = reinterpret_cast<const char*>(image + offset);
        offset = int(static_cast<const uint8_t*>(end) - image) + 1;
        cHcTexture* texture = texture_get_from_name(textureName);
        if (texture == nullptr)
        {
            std::snprintf(detail, sizeof(detail), "its texture \"%.100s\" is not loaded", textureName);
            refusal = detail;
            break;
        }
        if (page < 256)
            textures[page] = texture;
        cDebugStream::outputString("Font %s width %d height %d depth %d size %d\n", textureName,
                                   int(texture->getWidth()), int(texture->getHeight()),
                                   int(texture->getDepth()),
                                   int(texture->getWidth() * texture->getHeight() * texture->getDepth()));
    }
    // Page indexes are one byte: pages beyond 256 can hold no character.
    if (refusal == nullptr && pageCount > 256)
        refusal = "it has more than 256 pages";

    // The code table is sized one past the largest code, so any code up to that value indexes it
    // directly. With no characters, maxCode stays -1 and the table size is 0.
    int maxCode = -1;
    for (int i = 0; refusal == nullptr && i < characterCount; ++i)
        maxCode = std::max(maxCode, int(read16(records + i * sCharInfo::kSize)));
    // Only the first kNoIndex characters get a code-table index, because kNoIndex marks a code
    // that has none. The kerning matrix therefore needs no more rows and columns than that.
    const int kerningSide = std::min(characterCount, int(kNoIndex));
    if (refusal == nullptr)
    {
        mCharacters = allocArray<sCharInfo>(characterCount);
        mPages = allocArray<sTexturePage>(pageCount);
        mTextures = allocArray<cHcTexture*>(pageCount);
        mCodeTable = allocArray<uint8_t>(maxCode + 1);
        mKerning = allocArray<int8_t>(kerningSide * kerningSide);
        mHeader = header;
        mCodeTableSize = maxCode + 1;
        mKerningSide = kerningSide;
        if ((characterCount > 0 &&
             (mCharacters == nullptr || mCodeTable == nullptr || mKerning == nullptr)) ||
            (pageCount > 0 && (mPages == nullptr || mTextures == nullptr)))
            refusal = "the fonts heap has no room for its tables";
    }
    if (refusal != nullptr)
    {
        clear();
        FxReportError("Font \"%s\" refused: %s", name, refusal);
        return false;
    }

    // Records are decoded field by field at fixed offsets instead of laying sCharInfo over them,
    // so the host's layout and byte order play no part.
    for (int i = 0; i < characterCount; ++i)
    {
        const uint8_t* r = records + i * sCharInfo::kSize;
        sCharInfo& c = mCharacters[i];
        c.mCode = read16(r);
        c.mPage = r[2];
        c.mUnused = r[3];
        c.mRightOverlap = int16_t(read16(r + 4));
        c.mLeftOverlap = int16_t(read16(r + 6));
        c.mTop = read16(r + 8);
        c.mLeft = read16(r + 10);
        c.mBottom = read16(r + 12);
        c.mRight = read16(r + 14);
        c.mXOffset = int16_t(read16(r + 16));
        c.mYOffset = int16_t(read16(r + 18));
    }
    for (int page = 0; page < pageCount; ++page)
    {
        const uint8_t* r = image + pageRecordsOffset + page * sTexturePage::kSize;
        mPages[page] = {read32(r), int32_t(read32(r + 4)), int32_t(read32(r + 8))};
        mTextures[page] = textures[page];
    }
    mBufferSize = size;
    // The default colour has 0x80 in every byte, which gives about 0.502 per component at the
    // 1/255 scale.
    mColour = 0x80808080;
    mColourVector = colourVector(mColour, 1.0f / 255.0f);
    mClipping = false;
    mScaleX = mScaleY = mScaleDenominator = kScaleOne;
    mDepth = kMaxDepth;
    for (std::atomic<uint16_t>& slot : mCache)
        slot.store(0, std::memory_order_relaxed);
    // The cache stores index + 1 so that 0 means empty, in slot (code - first code) % kCacheSlots;
    // a later character in the same slot overwrites an earlier one. Because every character fills
    // its slot, an empty slot means no character has a code there. Example: with a first code of
    // 33, 'A' (65) goes to slot 32 % kCacheSlots.
    for (int i = 0; i < characterCount; ++i)
    {
        const unsigned slot = (unsigned(mCharacters[i].mCode) - unsigned(mCharacters[0].mCode)) % kCacheSlots;
        mCache[slot].store(uint16_t(i + 1), std::memory_order_relaxed);
    }
    if (mCodeTable != nullptr)
    {
        // Every code starts as kNoIndex, then each character below index kNoIndex writes its own
        // index at its code.
        std::memset(mCodeTable, kNoIndex, size_t(mCodeTableSize));
        for (int i = 0; i < characterCount && i < kNoIndex; ++i)
            mCodeTable[mCharacters[i].mCode] = uint8_t(i);
    }
    if (mKerning != nullptr)
        std::memset(mKerning, 0, size_t(kerningSide * kerningSide));
    mLoaded = true;
    return true;
}

// fontConfig.lua gives a folder and, for each font index, a file name. The script at folder + file
// + ".lua" holds the global kerningSpecialCases, which maps two-character strings to numbers; for
// example, ["AV"] = -2 stores -2 for 'A' followed by 'V'. Only a key's first two bytes count.
// Shorter keys, non-string keys and non-number values are skipped.
void cFont::loadKerningScript(int index)
{
    cFxString<char> kerningPath;
    cFxString<char> kerningFile;
    {
        const Script::cScript config(cFxString<char>("Font Config Script"),
                                     cFxString<char>("@app:Scripts/fontConfig.lua"));
        kerningPath =
            config.readString(cFxString<char>("fontConfig"), cFxString<char>("kerningScriptFilePath"));
        config.tryReadString(cFxString<char>::format("fontConfig/fonts/[%d]", index),
                             cFxString<char>("kerningFile"), kerningFile);
    }
    const Script::cScript kerning(cFxString<char>("Kerning Script"), kerningPath + kerningFile + ".lua");
    lua_State* L = kerning.getLuaState();
    lua_getglobal(L, "kerningSpecialCases");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        // lua_next pops the key and pushes the next pair, so popping only the value keeps the key
        // for the next call.
        while (lua_next(L, -2) != 0)
        {
            // The key is read only when it is a string already: lua_tolstring
            // would turn a number key into a string under lua_next.
            size_t length = 0;
            const char* pair = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
            if (pair != nullptr && length >= 2 && lua_type(L, -1) == LUA_TNUMBER)
                setKerningValue(static_cast<unsigned char>(pair[0]), static_cast<unsigned char>(pair[1]),
                                int(lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// ---------------------------------------------------------------------------
// Look-ups and metrics
// ---------------------------------------------------------------------------

const sCharInfo* cFont::getCharacter(unsigned int code) const
{
    // A space never has a glyph: processAndRenderWord ends a word on the null result, and that is
    // how spaces split words.
    if (code == ' ' || mCharacters == nullptr)
        return nullptr;
    const unsigned slot = (code - unsigned(mCharacters[0].mCode)) % kCacheSlots;
    const uint16_t cached = mCache[slot].load(std::memory_order_relaxed);
    if (cached == 0)
        return nullptr;
    if (mCharacters[cached - 1].mCode == code)
        return &mCharacters[cached - 1];
    // On a cache miss the array is searched and the hit is stored in the slot, so the most
    // recently found code holds that slot.
    const sCharInfo* found = bsearchCharacter(code);
    if (found != nullptr)
        mCache[slot].store(uint16_t(found - mCharacters + 1), std::memory_order_relaxed);
    return found;
}

// Keeps mCharacters[lo].mCode <= code < mCharacters[hi].mCode, with -1 and count as sentinels, so
// the array must be sorted by code. Example, codes {33, 65, 66} and a search for 65: mid 1 moves
// lo to 1, mid 2 moves hi to 2, and index 1 matches.
const sCharInfo* cFont::bsearchCharacter(unsigned int code) const
{
    int lo = -1;
    int hi = mHeader.mCharacterCount;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (mCharacters[mid].mCode > code)
            hi = mid;
        else
            lo = mid;
    }
    return lo >= 0 && mCharacters[lo].mCode == code ? &mCharacters[lo] : nullptr;
}

const sCharInfo* cFont::getAnyCharacter() const
{
    if (mCharacters == nullptr)
        return nullptr;
    for (const std::atomic<uint16_t>& slot : mCache)
    {
        const uint16_t cached = slot.load(std::memory_order_relaxed);
        if (cached != 0)
            return &mCharacters[cached - 1];
    }
    return &mCharacters[0];
}

int cFont::getKerningValue(char16_t first, char16_t second) const
{
    // Codes past the code table, or codes with no index, have no kerning and give 0.
    if (mKerning == nullptr || first >= mCodeTableSize || second >= mCodeTableSize)
        return 0;
    const uint8_t row = mCodeTable[first];
    const uint8_t column = mCodeTable[second];
    if (row == kNoIndex || column == kNoIndex)
        return 0;
    return mKerning[row * mKerningSide + column];
}

bool cFont::setKerningValue(unsigned int first, unsigned int second, int value)
{
    if (mKerning == nullptr || first >= unsigned(mCodeTableSize) || second >= unsigned(mCodeTableSize))
        return false;
    const uint8_t row = mCodeTable[first];
    const uint8_t column = mCodeTable[second];
    if (row == kNoIndex || column == kNoIndex)
        return false;
    mKerning[row * mKerningSide + column] = int8_t(value);
    return true;
}

int cFont::getVerticalSpacing() const
{
    return int(mHeader.mLineHeight) * mScaleY / mScaleDenominator;
}

int cFont::getHorizontalSpacing() const
{
    if (mUnscaled)
        return mHeader.mWordSpace;
    return int(mHeader.mWordSpace) * mScaleX / mScaleDenominator;
}

// Codes from 1 to 256 give code - 1, and 0 gives 0. Codes above 256 give a negative result; for
// example, 258 gives 256 - 258 - 1 = -3.
int cFont::getHorizontalSpaceBetweenCharacters() const
{
    const int code = mHeader.mSpacingCode;
    const int t = code < 257 ? code : 256 - code;
    return t != 0 ? t - 1 : 0;
}

void cFont::setColour(unsigned int colour)
{
    mColour = colour;
    mColourVector = colourVector(colour, 1.0f / 255.0f);
}

void cFont::setScale(float x, float y)
{
    // Rounds to the nearest 1/kScaleOne and clamps to the 16-bit range, so a negative scale
    // becomes 0.
    auto numerator = [](float scale)
    {
        const float n = scale * float(kScaleOne) + 0.5f;
        return uint16_t(n <= 0.0f ? 0.0f : n >= 65535.0f ? 65535.0f : n);
    };
    mScaleX = numerator(x);
    mScaleY = numerator(y);
    mScaleDenominator = kScaleOne;
}

float cFont::scaleX() const
{
    return float(mScaleX) / float(mScaleDenominator);
}

float cFont::scaleY() const
{
    return float(mScaleY) / float(mScaleDenominator);
}

int cFont::advance(const sCharInfo& glyph) const
{
    const int width = glyph.getWidth() + 1;
    return mUnscaled ? width : width * mScaleX / mScaleDenominator;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void cFont::initialiseRenderState()
{
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    Graphics::resetRenderStates();
    draw.setTextureAddressMode(HC_TEXTURE_ADDR_MODE_CLAMP, 0, false);
    draw.setFilterMode(HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, 0, true);
    draw.setRenderState(HC_RENDER_STATE_ZTEST_TYPE, 7);
    draw.setRenderState(HC_RENDER_STATE_ZWRITE_ENABLED, 0);
    // Rescaled at 1/128 for drawing, so a stored 0x80 draws at full strength. mCurrentPage is
    // reset so the first glyph binds its page texture and recomputes the reciprocals.
    mColourVector = colourVector(mColour, 1.0f / 128.0f);
    mCurrentPage = kNoPage;
}

void cFont::reapplyFontTexture()
{
    if (mCurrentPage != kNoPage && mCurrentPage < mHeader.mPageCount)
        Graphics::getDrawInterface().setTexture(mTextures[mCurrentPage], 0);
}

void cFont::beginGlyphRun()
{
    // Runs nest: only the outermost begin and end reach the draw interface, so render keeps one
    // run open around all its glyphs. An end with no run open is ignored.
    if (mGlyphRunDepth++ == 0)
        Graphics::getDrawInterface().mWii.startDrawPrimitives();
}

void cFont::endGlyphRun()
{
    if (mGlyphRunDepth > 0 && --mGlyphRunDepth == 0)
        Graphics::getDrawInterface().mWii.endDrawPrimitives();
}

void cFont::drawCharacter(int x, int y, const sCharInfo* glyph, int pivotX, int pivotY, float rotation)
{
    if (glyph != nullptr)
        drawGlyph(x, y, *glyph, pivotX, pivotY, rotation, nullptr);
}

void cFont::drawCharacter(int x, int y, const sCharInfo* glyph, int pivotX, int pivotY, float rotation,
                          const cFxVector4& colour)
{
    if (glyph != nullptr)
        drawGlyph(x, y, *glyph, pivotX, pivotY, rotation, &colour);
}

void cFont::drawGlyph(int x, int y, const sCharInfo& glyph, int pivotX, int pivotY, float rotation,
                      const cFxVector4* colour)
{
    const int width = glyph.getWidth();
    const int height = glyph.getHeight();
    const float left = float(x + glyph.mXOffset);
    // y is the baseline, and the glyph's top lies at mYOffset - height from it, scaled. The left
    // edge and the clip test use unscaled offsets and sizes.
    const float top = float(y) + float(glyph.mYOffset - height) * scaleY();
    const cHcPrimCoord size{mUnscaled ? float(width) : float(width) * scaleX(), float(height) * scaleY()};
    if (mClipping)
    {
        const int x0 = x + glyph.mXOffset;
        const int y0 = y + glyph.mYOffset - height;
        // A glyph is skipped only when both corners lie beyond the same clip edge; a glyph partly
        // inside is drawn untrimmed.
        if ((pointClassify(x0, y0, mClip) & pointClassify(x0 + width - 1, y0 + height - 1, mClip)) != 0)
            return;
    }

    cHcDrawInterface& draw = Graphics::getDrawInterface();
    // A page change binds that page's texture and caches the reciprocal of its size. A missing
    // texture or a zero size gives 0, which makes every UV 0.
    if (glyph.mPage != mCurrentPage)
    {
        mCurrentPage = glyph.mPage;
        cHcTexture* texture = mTextures[mCurrentPage];
        draw.setTexture(texture, 0);
        mPageWidthRecip =
            texture != nullptr && texture->getWidth() > 0 ? 1.0f / float(texture->getWidth()) : 0.0f;
        mPageHeightRecip =
            texture != nullptr && texture->getHeight() > 0 ? 1.0f / float(texture->getHeight()) : 0.0f;
    }
    // Texel edges plus mUvTopLeft or mUvBottomRight, normalised by the page size: mLeft 16 on a
    // 256-wide page with an offset of 0 gives 0.0625.
    const cHcUV uv0{(float(glyph.mLeft) + mUvTopLeft) * mPageWidthRecip,
                    (float(glyph.mTop) + mUvTopLeft) * mPageHeightRecip};
    const cHcUV uv1{(float(glyph.mRight) + mUvBottomRight) * mPageWidthRecip,
                    (float(glyph.mBottom) + mUvBottomRight) * mPageHeightRecip};
    // Half a pixel in: pixel centres then fall on texel centres.
    const cHcPrimCoord position = toPrimitiveSpace(left + 0.5f, top + 0.5f);
    const cHcPrimCoord pivot = toPrimitiveSpace(float(pivotX), float(pivotY));
    const float depth = mDepth / kDepthScale;
    const cHcColour fontColour = toColour(mColourVector);

    beginGlyphRun();
    const sTexturePage& page = mPages[mCurrentPage];
    // The shadow is drawn first so the glyph covers it. It is black at a third of the font's
    // alpha, moved by the page's shadow offsets.
    if (page.mFlags & sTexturePage::kShadow)
    {
        const cHcColour shadow(0.0f, 0.0f, 0.0f, mColourVector.w / 3.0f);
        const cHcPrimCoord at{position.mX + float(page.mShadowX), position.mY + float(page.mShadowY)};
        if (rotation == 0.0f)
            draw.drawPrimitive(cHcSprite(at, size, shadow, uv0, uv1), depth);
        else
            draw.drawPrimitive(cHcSpriteRotateable(pivot, {at.mX - pivot.mX, at.mY - pivot.mY}, size, shadow,
                                                   uv0, uv1, rotation),
                               depth);
    }
    // Rotation takes precedence, so a rotated glyph ignores the colour argument. With a colour,
    // the first two corners get it (with the font's alpha) and the other two get the font colour.
    if (rotation != 0.0f)
        draw.drawPrimitive(cHcSpriteRotateable(pivot, {position.mX - pivot.mX, position.mY - pivot.mY}, size,
                                               fontColour, uv0, uv1, rotation),
                           depth);
    else if (colour != nullptr)
    {
        const cHcColour top(colour->x, colour->y, colour->z, mColourVector.w);
        draw.drawPrimitive(cHcSpriteMultiColour(position, size, top, top, fontColour, fontColour, uv0, uv1),
                           depth);
    }
    else
        draw.drawPrimitive(cHcSprite(position, size, fontColour, uv0, uv1), depth);
    endGlyphRun();
}

// ---------------------------------------------------------------------------
// The font's own renderer
// ---------------------------------------------------------------------------

void cFont::handleControlCharacter(unsigned int code, bool draw)
{
    // The justification letters also apply while measuring, so measured lines and drawn lines
    // agree. The digit colours change only while drawing, and any other code is ignored.
    switch (code)
    {
    case 'l':
        mJustify = kLeft;
        break;
    case 'c':
        mJustify = kCentre;
        break;
    case 'r':
        mJustify = kRight;
        break;
    default:
        if (draw && code >= '0' && code <= '9')
            mColourVector = colourVector(kControlColours[code - '0'], 1.0f / 128.0f);
        break;
    }
}

// Reads one word and returns its width in pixels, drawing it when state is kDraw. The word ends at
// the stream's end (finished is set), at a newline (newline is set), or at the first character
// without a glyph, which is consumed. mLastWordEmpty stays true only when the end came first.
int cFont::processAndRenderWord(int x, int y, iCharacterStream& text, bool* newline, bool* finished,
                                eDrawState state)
{
    int w = 0;
    const sCharInfo* previous = nullptr;
    bool escape = false;
    mLastWordEmpty = true;
    const int spacing = getHorizontalSpaceBetweenCharacters();
    for (;;)
    {
        const unsigned int code = text.get();
        if (code == 0)
        {
            *finished = true;
            break;
        }
        mLastWordEmpty = false;
        // After a backslash, the next character that is not a backslash is a control code.
        // Repeated backslashes therefore stay in escape mode, and none is ever drawn.
        if (escape)
        {
            if (code != '\\')
            {
                handleControlCharacter(code, state == kDraw);
                escape = false;
            }
            continue;
        }
        if (code == '\\')
        {
            escape = true;
            continue;
        }
        if (code == '\r')
            continue;
        if (code == '\n')
        {
            *newline = true;
            break;
        }
        const sCharInfo* glyph = getCharacter(code);
        if (glyph == nullptr)
            break;
        // With a non-zero overlap rule, a glyph whose left overlap is less than the previous
        // glyph's right overlap moves one pixel closer.
        if (mHeader.mOverlapRule != 0 && previous != nullptr && previous->mRightOverlap > glyph->mLeftOverlap)
            w -= 1;
        if (previous != nullptr)
            w += getKerningValue(previous->mCode, glyph->mCode);
        if (state == kDraw)
            drawCharacter(x + w, y, glyph, x, y, 0.0f);
        // Example: a glyph 7 wide at scale 1 with a spacing of 2 advances 8 + 1 = 9 pixels.
        w += advance(*glyph) + (spacing - 1);
        previous = glyph;
    }
    return w;
}

// Draws words left to right with the word spacing between them; a newline returns to the starting
// x one line lower. It stops at the end of the text, or, when clipping is on, after a word that
// reaches past mClip.right. It returns the width of the last word processed.
int cFont::render(int x, int y, iCharacterStream& text)
{
    initialiseRenderState();
    beginGlyphRun();
    const int startX = x;
    int width = 0;
    for (;;)
    {
        bool newline = false;
        bool finished = false;
        width = processAndRenderWord(x, y, text, &newline, &finished, kDraw);
        if (finished || (mClipping && x + width > mClip.right))
            break;
        x += width + getHorizontalSpacing();
        if (newline)
        {
            x = startX;
            y += getVerticalSpacing();
        }
    }
    endGlyphRun();
    return width;
}

int cFont::render(int x, int y, const char* text)
{
    cCharacterStream8 stream(text);
    return render(x, y, stream);
}

int cFont::render(const sRectangle& rect, iCharacterStream& text, eHJustify justify)
{
    initialiseRenderState();
    beginGlyphRun();
    const int lines = renderLines(rect, text, justify);
    endGlyphRun();
    return lines;
}

// Each line is measured, then drawn: the stream is marked, words are measured while they fit, then
// the stream is restored and exactly that many words are drawn. The word that did not fit is
// therefore read again for the next line. Returns the line count, or -1 when the first line takes
// no word, which includes an empty text.
int cFont::renderLines(const sRectangle& rect, iCharacterStream& text, eHJustify justify)
{
    mJustify = justify;
    const int space = getHorizontalSpacing();
    int y = rect.top + getVerticalSpacing();
    int lines = 0;
    for (;;)
    {
        text.mark();
        int lineWidth = 0;
        int words = 0;
        bool finished = false;
        for (;;)
        {
            bool wordNewline = false;
            bool wordFinished = false;
            const int width = processAndRenderWord(0, 0, text, &wordNewline, &wordFinished, kMeasure);
            if (wordFinished && mLastWordEmpty)
            {
                finished = true;
                break;
            }
            const int candidate = words == 0 ? width : lineWidth + space + width;
            // A word ends the line when its right edge would reach rect.right. A single word too
            // wide for the rectangle leaves the line empty, and that ends the text.
            if (rect.left + candidate >= rect.right)
                break;
            lineWidth = candidate;
            ++words;
            finished = wordFinished;
            if (wordNewline || wordFinished)
                break;
        }
        ++lines;
        if (words == 0)
            return lines == 1 ? -1 : lines;
        int x = rect.left;
        if (mJustify == kRight)
            x = rect.right - lineWidth;
        else if (mJustify == kCentre)
            x = rect.left + (rect.right - rect.left + 1 - lineWidth) / 2;
        text.restore();
        for (int word = 0; word < words; ++word)
        {
            bool newline = false;
            bool done = false;
            x += processAndRenderWord(x, y, text, &newline, &done, kDraw) + space;
        }
        if (finished)
            return lines;
        y += getVerticalSpacing();
    }
}

int cFont::render(const sRectangle& rect, cFxString<char16_t> text, eHJustify justify)
{
    cCharacterStream16 stream(text);
    return render(rect, stream, justify);
}

// Sums the word widths with one word space between words. Newlines act only as word breaks, so the
// result is the width of the whole text on one line.
int cFont::length(iCharacterStream& text)
{
    int total = 0;
    for (int words = 0;; ++words)
    {
        bool newline = false;
        bool finished = false;
        const int width = processAndRenderWord(0, 0, text, &newline, &finished, kMeasure);
        total += (words > 0 ? getHorizontalSpacing() : 0) + width;
        if (finished)
            return total;
    }
}

int cFont::length(const unsigned short* text)
{
    cCharacterStream16 stream(reinterpret_cast<const char16_t*>(text));
    return length(stream);
}

// Counts the lines the text wraps to within `width` pixels, as renderLines does but without
// drawing; here the stream is marked before each word and only the word that overflows is
// restored. Returns the last baseline plus the lowest extent below it, and puts mJustify back.
int cFont::height(unsigned int width, iCharacterStream& text, eHJustify justify)
{
    const eHJustify saved = mJustify;
    mJustify = justify;
    const int space = getHorizontalSpacing();
    const long long limit = width;
    int baseline = getVerticalSpacing();
    for (;;)
    {
        long long lineWidth = 0;
        int words = 0;
        bool finished = false;
        for (;;)
        {
            bool wordNewline = false;
            bool wordFinished = false;
            text.mark();
            const int measured = processAndRenderWord(0, 0, text, &wordNewline, &wordFinished, kMeasure);
            if (wordFinished && mLastWordEmpty)
            {
                finished = true;
                break;
            }
            const long long candidate = words == 0 ? measured : lineWidth + space + measured;
            if (candidate >= limit)
            {
                // The word starts the next line.
                text.restore();
                break;
            }
            lineWidth = candidate;
            ++words;
            finished = wordFinished;
            if (wordNewline || wordFinished)
                break;
        }
        if (words == 0 || finished)
            break;
        baseline += getVerticalSpacing();
    }
    mJustify = saved;
    return baseline + getLowestHeightBelowBaseLine();
}

int cFont::height(unsigned int width, const unsigned short* text, eHJustify justify)
{
    cCharacterStream16 stream(reinterpret_cast<const char16_t*>(text));
    return height(width, stream, justify);
}

} // namespace NSBFont

cHcTexture* texture_get_from_name(const char* name)
{
    return name != nullptr && name[0] != '\0' ? cHcTexture::find(cFxName<char>(name)) : nullptr;
}
