/*
 * Keeps the single sAllFonts record and fills it from the font configuration script: each listed
 * font gets its name, texture group and bitmap-font data at the same index, and that index is also
 * handed to the font as its number. Until initAllFonts runs, mFontCount is zero and getFontNamed
 * falls back to a static empty font. deinitAllFonts walks every slot, not just the loaded count,
 * and nulls each group it removes, so it can run before init or twice. The three aligned variable
 * sets differ only in horizontal alignment.
 */
#include "services/text/fonts.h"

#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/threads/mutex.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "render/textures/texture.h"
#include "services/named_heap.h"

namespace Font
{

// By the header's colour layout this is alpha 0x80 with red, green and blue zero; wrapping on,
// extra spaces not kept.
const renderExVars gLeftAligned{0x80000000, kAlignLeft, kAlignTop, 0, true, false};
const renderExVars gCenterAligned{0x80000000, kAlignCentre, kAlignTop, 0, true, false};
const renderExVars gRightAligned{0x80000000, kAlignRight, kAlignTop, 0, true, false};

cFxString<char16_t> cTextRenderCmd::mCurrenPlayerName;

namespace
{
// What a name that matches no font gets when there is no font at all.
NSBFont::cFont& emptyFont()
{
    // A function-local static, so the fallback exists whatever the load state and getFontNamed
    // never has to return null.
    static NSBFont::cFont font;
    return font;
}

cFxString<char> fontConfigPath(int index)
{
    // Index 2 gives "fontConfig/fonts/[2]", the script path of the third font entry.
    return cFxString<char>::format("fontConfig/fonts/[%d]", index);
}
} // namespace

sAllFonts::sAllFonts()
{
    // Same as gLeftAligned except the colour, 0x800000ff, whose lowest byte (red) is 0xff.
    mMeasuringVars = renderExVars{0x800000ff, kAlignLeft, kAlignTop, 0, true, false};
}

cFxMutex& sAllFonts::getMutex()
{
    // Built on first call, so any static code that locks it finds it constructed regardless of
    // file initialisation order.
    static cFxMutex mutex;
    return mutex;
}

sAllFonts& getAllFonts()
{
    static sAllFonts fonts;
    return fonts;
}

renderExVars getLeftAlignedVars()
{
    // Returns a copy, so a caller may change its own vars without touching the shared constant.
    return gLeftAligned;
}

renderExVars getCenterAlignedVars()
{
    return gCenterAligned;
}

renderExVars getRightAlignedVars()
{
    return gRightAligned;
}

void initAllFonts()
{
    sAllFonts& all = getAllFonts();
    cFxMemoryHeap& heap = Services::heapOrMain(Mem::fonts);
    const Script::cScript config(cFxString<char>("Font Config Script"),
                                 cFxString<char>("@app:Scripts/fontConfig.lua"));
    const cFxString<char> filePath =
        config.readString(cFxString<char>("fontConfig"), cFxString<char>("filePath"));
    // A script with 20 entries reports an error and loads entries 0 to 15; the tables hold only
    // kMaxFonts slots.
    int count = config.getChildCount(cFxString<char>("fontConfig/fonts"));
    if (count > sAllFonts::kMaxFonts)
    {
        FxReportError("fontConfig.lua names %d fonts; the first %d are loaded", count,
                                  sAllFonts::kMaxFonts);
        count = sAllFonts::kMaxFonts;
    }
    for (int i = 0; i < count; ++i)
    {
        const cFxString<char> entry = fontConfigPath(i);
        const cFxString<char> file = config.readString(entry, cFxString<char>("file"));
        // Each value stays 0 when its key is absent, because tryReadFloat is only asked to fill
        // it.
        float topLeft = 0.0f;
        float bottomRight = 0.0f;
        float iconOffset = 0.0f;
        config.tryReadFloat(entry, cFxString<char>("uvHack/topLeft"), topLeft);
        config.tryReadFloat(entry, cFxString<char>("uvHack/bottomRight"), bottomRight);
        config.tryReadFloat(entry, cFxString<char>("iconTextureOffsetY"), iconOffset);
        all.mNames[i] = config.readString(entry, cFxString<char>("name"));
        // The texture group is loaded from folder plus file name, while the font below takes the
        // folder and the name with ".bin" appended.
        all.mTextureGroups[i] = Graphics::loadTexGroup(filePath + file, heap);
        NSBFont::cFont& font = all.mFonts[i];
        font.initialise(i, filePath.getCStr(), cFxString<char>(file + ".bin").getCStr());
        font.setTopLeftUVHackValue(topLeft);
        font.setBottomRightUVHackValue(bottomRight);
        font.setIconTextureOffsetY(iconOffset);
    }
    all.mDefaultFontName =
        config.readString(cFxString<char>("fontConfig"), cFxString<char>("defaultFontName"));
    // Set only after every slot is filled, so lookups see the new fonts all at once.
    all.mFontCount = count;

    const Script::cScript textures(cFxString<char>("texture config"),
                                   cFxString<char>("@app:Scripts/textureConfig.lua"));
    cFxString<char> icons;
    // The icon group is optional; without the key it stays null and deinit skips it.
    if (textures.tryReadString(cFxString<char>("textureConfig"), cFxString<char>("fontIcons"), icons))
        all.mIconGroup = Graphics::loadTexGroup(icons, heap);
    all.mInitialised = true;
}

void deinitAllFonts()
{
    sAllFonts& all = getAllFonts();
    for (int i = 0; i < sAllFonts::kMaxFonts; ++i)
    {
        all.mFonts[i].deinitialise();
        if (all.mTextureGroups[i] != nullptr)
            cHcTexture::removeGroup(all.mTextureGroups[i]);
        all.mTextureGroups[i] = nullptr;
    }
    if (all.mIconGroup != nullptr)
        cHcTexture::removeGroup(all.mIconGroup);
    all.mIconGroup = nullptr;
    all.mInitialised = false;
}

NSBFont::cFont* getFontNamed(cFxString<char> name)
{
    sAllFonts& all = getAllFonts();
    // Exact name first, then the configured default name, then slot 0. With names {"body","title"}
    // and default "title", asking for "menu" returns the "title" font.
    for (int i = 0; i < all.mFontCount; ++i)
        if (all.mNames[i] == name)
            return &all.mFonts[i];
    for (int i = 0; i < all.mFontCount; ++i)
        if (all.mNames[i] == all.mDefaultFontName)
            return &all.mFonts[i];
    return all.mFontCount > 0 ? &all.mFonts[0] : &emptyFont();
}

cFxString<char> getDefaultFontName()
{
    return getAllFonts().mDefaultFontName;
}

NSBFont::cFont& getDefaultFont()
{
    // getFontNamed always yields an object, so the dereference has a font even with none loaded.
    return *getFontNamed(getDefaultFontName());
}

void cTextRenderCmd::setCurrentPlayerName(cFxString<char16_t> name)
{
    mCurrenPlayerName = name;
}

void testReset()
{
    deinitAllFonts();
    sAllFonts& all = getAllFonts();
    // Destroy and rebuild in the same storage: the record keeps its address while every field
    // returns to its constructed state; deinitAllFonts runs first so the groups are removed before
    // their pointers are cleared.
    all.~sAllFonts();
    new (&all) sAllFonts();
}

} // namespace Font
