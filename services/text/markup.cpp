// Marked-up text: a text is parsed into morsels (unbreakable runs of
// commands: words, icons, colour changes, non-breaking spaces, line feeds),
// the morsels are laid out into lines, and the lines are drawn. Everything
// here runs under the fonts' lock, in the current-text fields of the fonts'
// record.
#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/threads/mutex.h"
#include "render/textures/texture.h"
#include "services/text/fonts.h"

namespace Font
{

namespace
{

// States from kInIcon on take an argument after a colon; completeCommand2 relies on this order
// through `state >= kInIcon`, so a new state that takes an argument belongs at the end.
enum eParseState : int
{
    kIdle = 0,
    kInWord = 1,
    kInCommandName = 2,
    kInIcon = 3,
    kInColour = 4,
    kInText = 5,
    kInNbsp = 6,
};

struct sColourName
{
    const char16_t* mName;
    unsigned int mColour;
};

// Searched by getRgbaFromColourName, where the first equal name wins; a name not listed gives the
// caller's default.
constexpr sColourName kColourNames[] = {
    {u"black", 0x80000000}, {u"white", 0x80ffffff},  {u"red", 0x800000ff},
    {u"blue", 0x80ff0000},  {u"yellow", 0x8000ffff}, {u"green", 0x8000ff00},
    {u"cyan", 0x80ffff00},  {u"purple", 0x80ff00ff}, {u"orange", 0x80007fff},
};

// Waits on the fonts' mutex for its lifetime, so the shared current-text fields belong to this
// call until it ends; copying is deleted so each wait has exactly one release.
class cFontsLock
{
public:
    cFontsLock() { sAllFonts::getMutex().wait(); }
    ~cFontsLock() { sAllFonts::getMutex().release(); }
    cFontsLock(const cFontsLock&) = delete;
    cFontsLock& operator=(const cFontsLock&) = delete;
};

// The parse's running state.
struct sParse
{
    sAllFonts& all;
    int state = kIdle;
    // Where the word began: its first character, or the first kept space of a run.
    int wordStart = 0;
    int nameStart = 0;
    int argumentStart = 0;
};

// Characters are fetched one by one: making a command's text allocates, and
// may move the text's record.
char16_t charAt(const sAllFonts& all, int position)
{
    return all.mCurrentText.getCStr()[position];
}

cFxString<char16_t> textBetween(const sAllFonts& all, int start, int end)
{
    return all.mCurrentText.substring(start, end);
}

// The next command slot, or null once the table is full (the parse then
// stops).
sFontCmd* addCommand(sAllFonts& all)
{
    if (all.mCommandCount >= sAllFonts::kMaxCommands)
    {
        // parseMorsel checks this before each character and new_parseTextToMorsels before each
        // morsel, so parsing stops at the first refusal and layOut reports it.
        all.mOverflow = true;
        return nullptr;
    }
    sFontCmd& command = all.mCommands[all.mCommandCount++];
    // Slots are reused from text to text, so each is cleared before it is filled.
    command.reset();
    return &command;
}

void completeWordCommand(sParse& parse, int end)
{
    sAllFonts& all = parse.all;
    if (sFontCmd* command = addCommand(all))
    {
        command->mKind = kCommandWord;
        command->mText = textBetween(all, parse.wordStart, end);
        new_getStringDimensions(*all.mCurrentFont, command->mText, command->mWidth, command->mHeight);
    }
    parse.state = kIdle;
}

void completeNewlineCommand(sParse& parse)
{
    if (sFontCmd* command = addCommand(parse.all))
    {
        command->mKind = kCommandNewline;
        command->mHeight = parse.all.mCurrentFont->getVerticalSpacing();
    }
}

// A command's closing brace: the command the state and argument make.
void completeCommand2(sParse& parse, int end)
{
    sAllFonts& all = parse.all;
    sFontCmd* command = addCommand(all);
    if (command != nullptr)
    {
        // Only states from kInIcon on read an argument. A '}' found while idle, in a word or in a
        // command name, and a {text:...} command, reach the default case and leave the slot as
        // reset.
        const cFxString<char16_t> argument =
            parse.state >= kInIcon ? textBetween(all, parse.argumentStart, end) : cFxString<char16_t>();
        switch (parse.state)
        {
        case kInIcon:
            // An icon that no loaded texture has draws nothing and takes no
            // room.
            if (cHcTexture* texture = cHcTexture::find(cFxName<char>(cFxString<char>(argument))))
            {
                command->mKind = kCommandIcon;
                command->mText = argument;
                command->mWidth = int(texture->getWidth());
                command->mHeight = int(texture->getHeight());
            }
            break;
        case kInColour:
            command->mKind = kCommandColour;
            // An unknown name gives the render variables' colour, so {colour:red} switches to red
            // and any unlisted name switches back to the base colour.
            command->mColour = getRgbaFromColourName(argument, all.mCurrentVars->mColour);
            break;
        case kInNbsp:
            command->mKind = kCommandNbsp;
            // One space wide and a command inside the morsel, so the words on either side stay on
            // one line; the argument is ignored, but the colon is needed, since {nbsp} stays in
            // kInCommandName.
            command->mWidth = all.mCurrentFont->getHorizontalSpacing();
            break;
        default:
            break;
        }
    }
    parse.state = kIdle;
}

void processCommandStart(sParse& parse, int position)
{
    // A word running into a brace is closed first, so 'ab{colour:red}cd' gives a word, a colour
    // change and a word, all in one morsel.
    if (parse.state == kInWord)
        completeWordCommand(parse, position);
    parse.state = kInCommandName;
    parse.nameStart = position + 1;
}

void processCommandType(sParse& parse, int position)
{
    static constexpr struct
    {
        const char16_t* mName;
        int mState;
    } kTypes[] = {{u"icon", kInIcon}, {u"colour", kInColour}, {u"text", kInText}, {u"nbsp", kInNbsp}};
    const cFxString<char16_t> name = textBetween(parse.all, parse.nameStart, position);
    // An unknown name leaves the state at kInCommandName, so its '}' reaches the default case.
    for (const auto& type : kTypes)
        if (name == type.mName)
            parse.state = type.mState;
    parse.argumentStart = position + 1;
}

// A space or the end: a word in progress becomes a word command; a command
// in progress is dropped.
void processMorselEnd(sParse& parse, int position)
{
    if (parse.state == kInWord)
        completeWordCommand(parse, position);
    parse.state = kIdle;
}

void processNewline(sParse& parse, int position, sMorsel& morsel)
{
    if (parse.state == kInWord)
        completeWordCommand(parse, position);
    parse.state = kIdle;
    // The line feed follows the closed word, and the newline count tells new_measureWords to start
    // a new line after this morsel.
    completeNewlineCommand(parse);
    ++morsel.mNewlines;
}

void calcLastMorselSize(sAllFonts& all)
{
    sMorsel& morsel = all.mMorsels[all.mMorselCount - 1];
    morsel.mWidth = 0;
    for (int i = morsel.mFirstCommand; i < morsel.mEndCommand; ++i)
        morsel.mWidth += all.mCommands[i].mWidth;
}

// One morsel from `start`; the position after it.
int parseMorsel(int start, int length)
{
    sAllFonts& all = getAllFonts();
    sMorsel& morsel = all.mMorsels[all.mMorselCount++];
    // The command range starts empty at the current count and grows as commands are added.
    morsel = sMorsel{all.mCommandCount, all.mCommandCount, 0, 0};
    sParse parse{all};
    for (int position = start;; ++position)
    {
        // After a refused slot the morsel keeps what it has, and returning length ends the
        // caller's loop.
        if (all.mOverflow)
        {
            morsel.mEndCommand = all.mCommandCount;
            return length;
        }
        // Past the end reads as 0, which closes a final word as a space would; a 0 inside the text
        // ends a morsel too.
        const char16_t c = position < length ? charAt(all, position) : u'\0';
        if (c == u' ' || c == u'\0')
        {
            // With spaces kept, a space followed by another space stays in the word, and only the
            // last space of a run ends the morsel. In 'a  b' the space at position 1 stays and the
            // one at 2 closes the word there; a run met while idle starts a word of spaces.
            if (c == u' ' && all.mKeepSpaces && position + 1 < length && charAt(all, position + 1) == u' ')
            {
                if (parse.state == kIdle)
                {
                    parse.state = kInWord;
                    parse.wordStart = position;
                }
                continue;
            }
            processMorselEnd(parse, position);
            morsel.mEndCommand = all.mCommandCount;
            // The ending space is consumed; at the end this returns length + 1, which also stops
            // the caller.
            return position + 1;
        }
        if (c == u'\n')
        {
            processNewline(parse, position, morsel);
            morsel.mEndCommand = all.mCommandCount;
            return position + 1;
        }
        // A '{' inside a command restarts the name, ':' counts only in a command name, and any
        // other character inside a command or a word just advances.
        if (c == u'{')
            processCommandStart(parse, position);
        else if (c == u':' && parse.state == kInCommandName)
            processCommandType(parse, position);
        else if (c == u'}')
            completeCommand2(parse, position);
        else if (parse.state == kIdle)
        {
            parse.state = kInWord;
            parse.wordStart = position;
        }
    }
}

void new_parseTextToMorsels()
{
    sAllFonts& all = getAllFonts();
    const int length = all.mCurrentText.length();
    int position = 0;
    while (position < length && !all.mOverflow)
    {
        // Without kept spaces, the spaces between morsels are skipped here, so runs of spaces make
        // no empty morsels.
        if (!all.mKeepSpaces && charAt(all, position) == u' ')
        {
            ++position;
            continue;
        }
        if (all.mMorselCount >= sAllFonts::kMaxMorsels)
        {
            all.mOverflow = true;
            break;
        }
        position = parseMorsel(position, length);
        calcLastMorselSize(all);
    }
}

void new_measureWords(sNewLine* lines, int& lineCount, int& totalHeight)
{
    sAllFonts& all = getAllFonts();
    const NSBFont::cFont& font = *all.mCurrentFont;
    const int space = font.getHorizontalSpacing();
    const int width = all.mCurrentRect->width;
    const bool wrap = all.mCurrentVars->mWrap;
    int current = 0;
    lines[0] = sNewLine{0, 0, 0};
    int x = 0;
    bool full = false;
    // Opens the next line, or sets full when the table has no room, which stops the loop.
    auto startLine = [&](int firstMorsel, int lineWidth)
    {
        if (current + 1 >= sAllFonts::kMaxLines)
        {
            full = true;
            return;
        }
        lines[++current] = sNewLine{firstMorsel, firstMorsel, lineWidth};
    };
    for (int m = 0; m < all.mMorselCount && !full; ++m)
    {
        const sMorsel& morsel = all.mMorsels[m];
        x += morsel.mWidth;
        if (lines[current].mWidth > 0)
        {
            lines[current].mWidth += space;
            x += space;
        }
        // x is the line's width with this morsel, and reaching the rectangle's width moves the
        // morsel to a new line. With width 100, space 10 and morsels 40, 40, 30, x becomes 40,
        // then 90, then 130. The third morsel therefore starts a second line of width 30 with x
        // 30, while the first line keeps width 100, since its space was added before the test.
        if (wrap && x >= width)
        {
            startLine(m, morsel.mWidth);
            if (full)
                break;
            x = morsel.mWidth;
        }
        else
            lines[current].mWidth += morsel.mWidth;
        // Set after any wrap, so the morsel ends whichever line holds it now.
        lines[current].mEndMorsel = m + 1;
        if (morsel.mNewlines > 0)
        {
            // A morsel ending in a line feed closes its line; the next morsel starts a new, empty
            // one.
            startLine(m + 1, 0);
            x = 0;
        }
    }
    if (full)
        all.mOverflow = true;
    lineCount = current + 1;
    totalHeight = lineCount * font.getVerticalSpacing();
}

void renderCommand(sFontCmd& command, int x, int y, int pivotX, int pivotY, float rotation,
                   const cFxVector4* colour)
{
    sAllFonts& all = getAllFonts();
    NSBFont::cFont& font = *all.mCurrentFont;
    switch (command.mKind)
    {
    case kCommandWord:
    {
        // Spaces in kept-space words are not drawn but still advance by the character spacing;
        // kerning applies only between two non-space neighbours.
        const int length = command.mText.length();
        const int spacing = font.getHorizontalSpaceBetweenCharacters();
        for (int i = 0; i < length; ++i)
        {
            const char16_t c = command.mText.getCStr()[i];
            if (c != u' ')
            {
                const NSBFont::sCharInfo* glyph = font.getCharacter(c);
                // A character without a glyph is skipped without advancing.
                if (glyph == nullptr)
                    continue;
                if (colour != nullptr)
                    font.drawCharacter(x, y, glyph, pivotX, pivotY, rotation, *colour);
                else
                    font.drawCharacter(x, y, glyph, pivotX, pivotY, rotation);
                // This x is local: new_renderWords advances by the command's measured width
                // instead.
                x += glyph->getWidth();
            }
            x += spacing;
            if (i + 1 < length)
            {
                const char16_t next = command.mText.getCStr()[i + 1];
                if (c != u' ' && next != u' ')
                    x += font.getKerningValue(c, next);
            }
        }
        break;
    }
    case kCommandIcon:
    {
        // Centres the icon on the midpoint of the font's extents around y. With y 100, offset 0, 4
        // below and 20 above the baseline and a 16-high icon, top is 100 - 8 - 8 = 84.
        const float top =
            float(y) + font.getIconTextureOffsetY() +
            float(font.getLowestHeightBelowBaseLine() - font.getMaximumHeightAboveBaseLine()) * 0.5f -
            float(command.mHeight) * 0.5f;
        Graphics::renderQuad(cHcPrimCoord{float(x), top},
                             cHcPrimCoord{float(command.mWidth), float(command.mHeight)},
                             cFxName<char>(cFxString<char>(command.mText)),
                             cHcColour(1.0f, 1.0f, 1.0f, font.getColourVector().w), 0.0f);
        // Puts the font's texture back after the icon's quad, before the glyphs that follow.
        font.reapplyFontTexture();
        break;
    }
    case kCommandColour:
        font.setColour(command.mColour);
        break;
    default:
        break;
    }
}

void new_renderWords(float rotation, const cFxVector4* colour, const sNewLine* lines, int lineCount,
                     int totalHeight)
{
    sAllFonts& all = getAllFonts();
    NSBFont::cFont& font = *all.mCurrentFont;
    const renderExVars& vars = *all.mCurrentVars;
    const Graphics::sRect& rect = *all.mCurrentRect;
    const int lineHeight = font.getVerticalSpacing();
    const int space = font.getHorizontalSpacing();
    int y = rect.y + lineHeight;
    // With rect height 100 and total height 40, middle alignment adds 30 and bottom alignment adds
    // 60.
    if (vars.mVerticalAlignment == kAlignMiddle)
        y += int(float(rect.height - totalHeight) * 0.5f);
    else if (vars.mVerticalAlignment == kAlignBottom)
        y += rect.height - totalHeight;
    // Set both before and after drawing, so colour commands neither start from nor leave behind
    // another text's colour.
    font.setColour(vars.mColour);
    font.initialiseRenderState();
    const int pivotX = rect.x + int(float(rect.width) * 0.5f);
    const int pivotY = rect.y + int(float(rect.height) * 0.5f);
    font.beginGlyphRun();
    for (int l = 0; l < lineCount; ++l)
    {
        const sNewLine& line = lines[l];
        int x = rect.x;
        if (vars.mHorizontalAlignment == kAlignCentre)
            x += int(float(rect.width - line.mWidth) * 0.5f);
        else if (vars.mHorizontalAlignment == kAlignRight)
            x += rect.width - line.mWidth;
        for (int m = line.mFirstMorsel; m < line.mEndMorsel; ++m)
        {
            const sMorsel& morsel = all.mMorsels[m];
            for (int c = morsel.mFirstCommand; c < morsel.mEndCommand; ++c)
            {
                renderCommand(all.mCommands[c], x, y, pivotX, pivotY, rotation, colour);
                x += all.mCommands[c].mWidth;
            }
            // This gap after each morsel matches the space new_measureWords counts between
            // morsels.
            x += space;
        }
        y += lineHeight;
    }
    font.endGlyphRun();
    font.setColour(vars.mColour);
}

// Parses and lays out the current text; reports once when it does not fit
// the tables.
void layOut(sNewLine* lines, int& lineCount, int& totalHeight)
{
    sAllFonts& all = getAllFonts();
    // The counts and the overflow flag start fresh for each text, so the tables hold only this
    // text.
    all.mMorselCount = 0;
    all.mCommandCount = 0;
    all.mOverflow = false;
    new_parseTextToMorsels();
    new_measureWords(lines, lineCount, totalHeight);
    // One report per text covers an overflow in any of the three tables.
    if (all.mOverflow)
        FxReportError(
            "Text of %d characters needs more than %d morsels, %d commands or %d lines; "
            "only what fits is drawn",
            all.mCurrentText.length(), sAllFonts::kMaxMorsels, sAllFonts::kMaxCommands, sAllFonts::kMaxLines);
}

int render(NSBFont::cFont& font, const cFxString<char16_t>& text, const Graphics::sRect& rect,
           const renderExVars& vars, float rotation, const cFxVector4* colour)
{
    cFontsLock lock;
    sAllFonts& all = getAllFonts();
    // The helpers read the font, text, variables and rectangle from the fonts' record, so these
    // are set first, under the lock.
    all.mCurrentFont = &font;
    all.mCurrentText = text;
    all.mCurrentVars = &vars;
    all.mCurrentRect = &rect;
    all.mKeepSpaces = vars.mKeepSpaces;
    font.setRenderParameter(vars.mFontParameter);
    sNewLine lines[sAllFonts::kMaxLines];
    int lineCount = 0;
    int totalHeight = 0;
    layOut(lines, lineCount, totalHeight);
    new_renderWords(rotation, colour, lines, lineCount, totalHeight);
    all.mCurrentText = cFxString<char16_t>();
    return 1;
}

} // namespace

int renderEx(NSBFont::cFont& font, cFxString<char16_t> text, const Graphics::sRect& rect,
             const renderExVars& vars)
{
    return render(font, text, rect, vars, 0.0f, nullptr);
}

int renderEx(NSBFont::cFont& font, cFxString<char16_t> text, const Graphics::sRect& rect,
             const renderExVars& vars, float rotation)
{
    return render(font, text, rect, vars, rotation, nullptr);
}

int renderEx(NSBFont::cFont& font, cFxString<char16_t> text, const Graphics::sRect& rect,
             const renderExVars& vars, float rotation, const cFxVector4& colour)
{
    return render(font, text, rect, vars, rotation, &colour);
}

void findHeightEx(NSBFont::cFont& font, cFxString<char16_t> text, int width, int& height, int& lineCount,
                  bool keepSpaces)
{
    cFontsLock lock;
    sAllFonts& all = getAllFonts();
    // Measuring reads only the rectangle's width; its height matters only when drawing.
    const Graphics::sRect rect{0, 0, width, 10};
    all.mCurrentFont = &font;
    all.mCurrentText = text;
    all.mCurrentVars = &all.mMeasuringVars;
    all.mCurrentRect = &rect;
    all.mKeepSpaces = keepSpaces;
    sNewLine lines[sAllFonts::kMaxLines];
    layOut(lines, lineCount, height);
    all.mCurrentText = cFxString<char16_t>();
    // The rectangle is local, so the record's pointer to it is cleared before it goes out of
    // scope.
    all.mCurrentRect = nullptr;
}

void new_getStringDimensions(NSBFont::cFont& font, const cFxString<char16_t>& text, int& width, int& height)
{
    // A fresh stream for each measurement, each starting from the text's first character.
    NSBFont::cCharacterStream16 measured(text);
    width = font.length(measured);
    NSBFont::cCharacterStream16 stacked(text);
    height = font.height(0xFFFFFF, stacked, NSBFont::cFont::kLeft);
}

unsigned int getRgbaFromColourName(cFxString<char16_t> name, unsigned int defaultColour)
{
    for (const sColourName& entry : kColourNames)
        if (name == entry.mName)
            return entry.mColour;
    return defaultColour;
}

} // namespace Font
