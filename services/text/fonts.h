// The game's fonts and its marked-up text. Every font named by the font
// configuration script is loaded at start-up into one record and found by
// name; renderEx draws a wide text word-wrapped in a rectangle, aligned
// horizontally and vertically, optionally rotated about the rectangle's
// centre, with inline markup: "{icon:NAME}" (a loaded texture at its size),
// "{colour:NAME}" (a named colour; "original" restores the layout's),
// "{nbsp:}" (a space that never breaks a line) and "{text:...}" (nothing).
//
// renderEx and findHeightEx may run on the main thread and on the
// background worker: each whole call holds the fonts' lock. Loading runs on
// the main thread at start-up.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/bitmap_font.h"

class cFxMutex;
class cHcTextureGroup;

namespace Font
{

enum eHAlign : int
{
    kAlignLeft = 0,
    kAlignCentre = 1,
    kAlignRight = 2,
};

enum eVAlign : int
{
    kAlignTop = 0,
    kAlignMiddle = 1,
    kAlignBottom = 2,
};

// The layout values of one marked-up text. The colour word has red in the
// lowest byte and alpha in the highest.
struct renderExVars
{
    uint32_t mColour = 0x80000000;
    int mHorizontalAlignment = kAlignLeft;
    int mVerticalAlignment = kAlignTop;
    // Handed to the font with each render; nothing draws with it.
    int mFontParameter = 0;
    bool mWrap = true;
    // A space followed by another space belongs to the word before it.
    bool mKeepSpaces = false;
};

extern const renderExVars gLeftAligned;
extern const renderExVars gCenterAligned;
extern const renderExVars gRightAligned;
renderExVars getLeftAlignedVars();
renderExVars getCenterAlignedVars();
renderExVars getRightAlignedVars();

// One drawing step of a marked-up text.
enum eParseMorsel : int
{
    kCommandNothing = 0,
    kCommandWord = 1,
    kCommandNewline = 2,
    kCommandIcon = 3,
    kCommandColour = 4,
    kCommandNbsp = 5,
};

struct sFontCmd
{
    int mKind = kCommandNothing;
    int mWidth = 0;
    int mHeight = 0;
    cFxString<char16_t> mText;
    uint32_t mColour = 0xFFFFFFFF;

    void reset() { *this = sFontCmd(); }
};

// An unbreakable run of commands.
struct sMorsel
{
    int mFirstCommand = 0;
    int mEndCommand = 0;
    int mWidth = 0;
    int mNewlines = 0;
};

// A laid-out line.
struct sNewLine
{
    int mFirstMorsel = 0;
    int mEndMorsel = 0;
    int mWidth = 0;
};

struct sAllFonts
{
    static constexpr int kMaxFonts = 16;
    static constexpr int kMaxMorsels = 300;
    static constexpr int kMaxCommands = 300;
    static constexpr int kMaxLines = 200;

    sAllFonts();

    NSBFont::cFont mFonts[kMaxFonts];
    cHcTextureGroup* mTextureGroups[kMaxFonts] = {};
    cFxString<char> mNames[kMaxFonts];
    cFxString<char> mDefaultFontName;
    bool mInitialised = false;
    int mFontCount = 0;
    renderExVars mMeasuringVars;
    // Valid only inside one renderEx or findHeightEx call.
    NSBFont::cFont* mCurrentFont = nullptr;
    cFxString<char16_t> mCurrentText;
    const renderExVars* mCurrentVars = nullptr;
    const Graphics::sRect* mCurrentRect = nullptr;
    bool mKeepSpaces = false;
    sMorsel mMorsels[kMaxMorsels];
    int mMorselCount = 0;
    sFontCmd mCommands[kMaxCommands];
    int mCommandCount = 0;
    // Set when a text needs more room than the tables have.
    bool mOverflow = false;
    // The inline icons' texture group.
    cHcTextureGroup* mIconGroup = nullptr;

    // Guards every current-text field.
    static cFxMutex& getMutex();
};

// The record, built on first use.
sAllFonts& getAllFonts();

void initAllFonts();
void deinitAllFonts();
// The configured font of exactly that name; the default font for any other
// name; an empty font (it draws nothing) when no font is configured.
NSBFont::cFont* getFontNamed(cFxString<char> name);
cFxString<char> getDefaultFontName();
NSBFont::cFont& getDefaultFont();

// All return 1.
int renderEx(NSBFont::cFont& font, cFxString<char16_t> text, const Graphics::sRect& rect,
             const renderExVars& vars);
int renderEx(NSBFont::cFont& font, cFxString<char16_t> text, const Graphics::sRect& rect,
             const renderExVars& vars, float rotation);
int renderEx(NSBFont::cFont& font, cFxString<char16_t> text, const Graphics::sRect& rect,
             const renderExVars& vars, float rotation, const cFxVector4& colour);
// The height and line count of the text laid out in that width.
void findHeightEx(NSBFont::cFont& font, cFxString<char16_t> text, int width, int& height, int& lineCount,
                  bool keepSpaces);
// Width: the font's measured length; height: its height in an unbounded
// width, left-justified.
void new_getStringDimensions(NSBFont::cFont& font, const cFxString<char16_t>& text, int& width, int& height);
unsigned int getRgbaFromColourName(cFxString<char16_t> name, unsigned int defaultColour);

class cTextRenderCmd
{
public:
    static void setCurrentPlayerName(cFxString<char16_t> name);
    static cFxString<char16_t> mCurrenPlayerName;
};

// Test support: the record as static initialisation leaves it, every font
// and group let go.
void testReset();

} // namespace Font
