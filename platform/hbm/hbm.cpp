/*
 * Implements the home-button menu over one global state that every entry point except the two
 * rectangle getters reads or writes under a single mutex. HBMCreate records the game's data, lays
 * the layout archive's labels over the English ones and loads the ROM font once. HBMInit clears
 * the highlight, the marks and the button history when the menu opens. Each HBMCalc first hands
 * out any answer queued by the host; otherwise it turns the four remotes' newly pressed buttons
 * and pointers into an answer, a highlighted button and pointer marks, which HBMDraw then renders.
 * The host functions let tests queue answers and read counters, rectangles and labels, and
 * HBMHostReset restores everything but the font.
 */
#include "platform/hbm/hbm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/os/report.h"
#include "platform/os/rom_font.h"

namespace
{

constexpr uint32_t kButtonA = 0x0800;
constexpr uint32_t kButtonB = 0x0400;
constexpr uint32_t kButtonHome = 0x8000;
// The index of each button in these tables equals its HBMSelectBtnNum (0 Close, 1 System menu, 2
// Reset), which HBMCalc relies on when it casts the button under a pointer into an answer.
constexpr int kButtons = 3;
// A label's Latin-1 characters and its terminating zero.
constexpr int kLabelCapacity = 32;
constexpr const char* kEnglishLabels[kButtons] = {"Close", "System menu", "Reset"};
// The layout archive's keys of the buttons, in their order.
constexpr const char* kLabelKeys[kButtons] = {"close", "systemMenu", "reset"};
// Half the 608 × 456 layout screen; HBMCalc scales the pointer's -1 to 1 range by these.
constexpr float kHalfWidth = 304.0f;
constexpr float kHalfHeight = 228.0f;
// Label glyphs at half the ROM font's 32-pixel cell.
constexpr float kGlyphScale = 0.5f;

// The pointer marks (hbm.h): rings of quads, the remote's colour over a
// wider dark edge.
constexpr int kRingSegments = 24;
// Radii of the coloured ring; the dark ring behind it spans 6 to 16, leaving a 2-unit rim on each
// side.
constexpr float kMarkInner = 8.0f;
constexpr float kMarkOuter = 14.0f;
constexpr float kMarkEdge = 2.0f;
constexpr uint8_t kMarkColours[4][3] = {{32, 144, 255}, {240, 56, 56}, {56, 200, 72}, {176, 88, 255}};
// The labels and the marks' edges.
constexpr uint8_t kDark[3] = {24, 24, 40};

// Rectangles are left, top, right, bottom with y up, so top is always the greater y.
constexpr sHBMHostRect kPanel{-200.0f, 150.0f, 200.0f, -150.0f};
constexpr sHBMHostRect kButtonRects[kButtons] = {
    {-150.0f, 110.0f, 150.0f, 50.0f},
    {-150.0f, 30.0f, 150.0f, -30.0f},
    {-150.0f, -50.0f, 150.0f, -110.0f},
};

// Where a remote's pointer was at the last HBMCalc, in layout units.
struct sMark
{
    bool shown = false;
    float x = 0.0f;
    float y = 0.0f;
};

struct sState
{
    sHBMHostState host;
    sMark marks[4];
    // The last buttons seen per channel, so that HBMCalc acts only on a button's first frame down.
    uint32_t previousButtons[4] = {};
    // Filled only by HBMHostQueueAnswer and emptied front first by HBMCalc.
    std::deque<HBMSelectBtnNum> answers;
    // Stays null if allocation or OSInitFont fails; HBMDraw then skips the labels.
    void* font = nullptr;
    // Starts English so that HBMHostGetLabel gives a label even before HBMCreate.
    char labels[kButtons][kLabelCapacity] = {"Close", "System menu", "Reset"};
};

std::mutex sLock;
sState sMenu;

bool inside(const sHBMHostRect& r, float x, float y)
{
    // Left and top edges count as inside, right and bottom do not, so the point x = 150 lies in no
    // button.
    return x >= r.left && x < r.right && y <= r.top && y > r.bottom;
}

void quad(const sHBMHostRect& r, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(r.left, r.top, 0.0f);
    GXColor4u8(red, green, blue, alpha);
    GXPosition3f32(r.right, r.top, 0.0f);
    GXColor4u8(red, green, blue, alpha);
    GXPosition3f32(r.right, r.bottom, 0.0f);
    GXColor4u8(red, green, blue, alpha);
    GXPosition3f32(r.left, r.bottom, 0.0f);
    GXColor4u8(red, green, blue, alpha);
    GXEnd();
}

// A ring about (x, y), its quads wound as the panel's (clockwise, y up).
void ring(float x, float y, float inner, float outer, const uint8_t colour[3])
{
    // 24 steps of about 0.2618 radians (15°); negative angles walk clockwise, and each quad goes
    // outer a0, outer a1, inner a1, inner a0.
    constexpr float kStep = 6.28318531f / float(kRingSegments);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4 * kRingSegments);
    for (int i = 0; i < kRingSegments; ++i)
    {
        const float a0 = -kStep * float(i);
        const float a1 = -kStep * float(i + 1);
        const float corners[4][2] = {{std::cos(a0) * outer, std::sin(a0) * outer},
                                     {std::cos(a1) * outer, std::sin(a1) * outer},
                                     {std::cos(a1) * inner, std::sin(a1) * inner},
                                     {std::cos(a0) * inner, std::sin(a0) * inner}};
        for (const auto& corner : corners)
        {
            GXPosition3f32(x + corner[0], y + corner[1], 0.0f);
            GXColor4u8(colour[0], colour[1], colour[2], 255);
        }
    }
    GXEnd();
}

// Colours pass straight from the vertices and blend by alpha with the depth test off, so draw
// order alone decides what lies on top; HBMDraw calls this again after the labels because label()
// swaps in a texture stage.
void setColourState()
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetCurrentMtx(GX_PNMTX0);
}

// The label centred in the rectangle, in the ROM font's glyphs, dark.
void label(const sHBMHostRect& r, const char* text, const uint8_t* font)
{
    // The first pass only sums the scaled advances to get the label's width for centring; the
    // second pass draws each glyph.
    const float cell = float(OSHostReadRomFontField(font, 6));
    const float ascent = float(OSHostReadRomFontField(font, 0));
    const float size = cell * kGlyphScale;
    float width = 0.0f;
    for (const char* c = text; *c != '\0';)
    {
        void* sheet = nullptr;
        int s = 0, t = 0, advance = 0;
        c = OSGetFontTexture(c, &sheet, &s, &t, &advance);
        width += float(advance) * kGlyphScale;
    }
    GXTexObj texture;
    GXInitTexObj(&texture, font + 288, 512, 512, GX_TF_I4, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    // Only the descriptors change here; the position and colour formats come from setColourState,
    // which must run first.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    // For the Close rectangle (-150 to 150) and a width of 100 the text starts at x = -50; top
    // sits half the scaled ascent above the rectangle's middle.
    float x = (r.left + r.right - width) * 0.5f;
    const float top = (r.top + r.bottom) * 0.5f + ascent * kGlyphScale * 0.5f;
    for (const char* c = text; *c != '\0';)
    {
        void* sheet = nullptr;
        int s = 0, t = 0, advance = 0;
        c = OSGetFontTexture(c, &sheet, &s, &t, &advance);
        // A glyph's texture coordinates run from its s, t origin in the 512 × 512 sheet across one
        // cell.
        const float s0 = float(s) / 512.0f, t0 = float(t) / 512.0f;
        const float s1 = (float(s) + cell) / 512.0f, t1 = (float(t) + cell) / 512.0f;
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition3f32(x, top, 0.0f);
        GXColor4u8(kDark[0], kDark[1], kDark[2], 255);
        GXTexCoord2f32(s0, t0);
        GXPosition3f32(x + size, top, 0.0f);
        GXColor4u8(kDark[0], kDark[1], kDark[2], 255);
        GXTexCoord2f32(s1, t0);
        GXPosition3f32(x + size, top - size, 0.0f);
        GXColor4u8(kDark[0], kDark[1], kDark[2], 255);
        GXTexCoord2f32(s1, t1);
        GXPosition3f32(x, top - size, 0.0f);
        GXColor4u8(kDark[0], kDark[1], kDark[2], 255);
        GXTexCoord2f32(s0, t1);
        GXEnd();
        x += float(advance) * kGlyphScale;
    }
}

// Used by HBMCreate before reading the archive and by HBMDelete, so labels from an earlier archive
// never linger.
void englishLabels(char (&labels)[kButtons][kLabelCapacity])
{
    for (int b = 0; b < kButtons; ++b)
        std::strcpy(labels[b], kEnglishLabels[b]);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing '\r' is trimmed as well, so lines ending in CR LF read the same as plain ones.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The UTF-8 text as the console font's Latin-1 into `out` (a character past
// Latin-1 becomes "?"); null, or why the text cannot be a label.
const char* toLatin1(std::string_view text, char (&out)[kLabelCapacity])
{
    int length = 0;
    for (size_t i = 0; i < text.size();)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + i;
        // A length of 0 means the bytes here do not form a valid UTF-8 sequence.
        const size_t size = OSHostUtf8SequenceLength(bytes, text.size() - i);
        if (size == 0)
            return "is not UTF-8";
        // The lead byte's bits of the code point, then six from each byte after it.
        uint32_t code = size == 1 ? bytes[0] : bytes[0] & (0x7Fu >> size);
        for (size_t k = 1; k < size; ++k)
            code = (code << 6) | (bytes[k] & 0x3Fu);
        i += size;
        if (code < 0x20)
            return "holds a control character";
        // A 32nd character is refused rather than cut, since one byte must stay for the zero.
        if (length == kLabelCapacity - 1)
            return "gives a label of more than 31 characters";
        out[length++] = code <= 0xFF ? char(code) : '?';
    }
    out[length] = '\0';
    // On any refusal `out` may hold a partial label; readLabelLine converts into a local buffer so
    // the stored label stays unchanged.
    return length == 0 ? "gives an empty label" : nullptr;
}

// Why a line of the layout archive is not understood, or null once its
// label is stored.
const char* readLabelLine(std::string_view line, char (&labels)[kButtons][kLabelCapacity])
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return "has no \"=\"";
    const std::string_view key = trimmed(line.substr(0, equals));
    int button = -1;
    for (int b = 0; b < kButtons; ++b)
        if (key == kLabelKeys[b])
            button = b;
    if (button < 0)
        return "names no button (close, systemMenu, reset)";
    char label[kLabelCapacity];
    // An interior tab reaches toLatin1 and is refused as a control character, since trimming only
    // removes tabs at the ends.
    if (const char* problem = toLatin1(trimmed(line.substr(equals + 1)), label))
        return problem;
    // A later line for the same button overwrites an earlier one.
    std::memcpy(labels[button], label, sizeof label);
    return nullptr;
}

// The archive's labels over the English ones (hbm.h gives its form); one
// report for all the lines not understood, which a file of another form
// would give by the hundred.
void readLayoutLabels(const void* archive, uint32_t size, char (&labels)[kButtons][kLabelCapacity])
{
    englishLabels(labels);
    if (archive == nullptr)
        return;
    const std::string_view text(static_cast<const char*>(archive), size);
    // Lines are numbered from 1 and blank and comment lines count too, so the reported number
    // matches the file.
    int lineNumber = 0;
    int refused = 0;
    int firstRefused = 0;
    const char* firstProblem = nullptr;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        // Past the last line start exceeds the size and ends the loop, and a final newline adds no
        // empty line.
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        if (const char* problem = readLabelLine(line, labels))
        {
            // Only the first refused line's number and reason are kept; later ones only add to the
            // count.
            if (refused++ == 0)
            {
                firstRefused = lineNumber;
                firstProblem = problem;
            }
        }
    }
    if (refused == 1)
        OSReport("home menu: line %d of the layout archive %s; its label stays English\n", firstRefused,
                 firstProblem);
    else if (refused > 1)
        OSReport(
            "home menu: %d lines of the layout archive are not understood (line %d %s); their labels stay "
            "English\n",
            refused, firstRefused, firstProblem);
}

} // namespace

void HBMCreate(const HBMDataInfo* info)
{
    const std::lock_guard<std::mutex> lock(sLock);
    // With a null info the previously stored info is kept, but the labels still return to English.
    sMenu.host.created = true;
    if (info != nullptr)
        sMenu.host.info = *info;
    readLayoutLabels(info != nullptr ? info->layoutBuf : nullptr, info != nullptr ? info->layoutSize : 0,
                     sMenu.labels);
    // The font is loaded once and kept across HBMDelete and HBMHostReset.
    if (sMenu.font == nullptr)
    {
        sMenu.font = std::aligned_alloc(32, OS_ROM_FONT_SIZE);
        if (sMenu.font != nullptr && !OSInitFont(sMenu.font))
        {
            std::free(sMenu.font);
            sMenu.font = nullptr;
        }
    }
}

void HBMCreateSound(void*, void*, uint32_t)
{
    const std::lock_guard<std::mutex> lock(sLock);
    sMenu.host.soundCreated = true;
}

void HBMInit()
{
    const std::lock_guard<std::mutex> lock(sLock);
    ++sMenu.host.initCount;
    sMenu.host.highlighted = -1;
    sMenu.host.blackOut = false;
    for (sMark& mark : sMenu.marks)
        mark = sMark();
    // The press that opened the menu (HOME) must not close it at once.
    for (uint32_t& buttons : sMenu.previousButtons)
        buttons = kButtonA | kButtonB | kButtonHome;
}

void HBMSetAdjustFlag(bool adjust)
{
    const std::lock_guard<std::mutex> lock(sLock);
    sMenu.host.adjust = adjust;
}

void HBMUpdateSound()
{
    const std::lock_guard<std::mutex> lock(sLock);
    ++sMenu.host.soundUpdates;
}

HBMSelectBtnNum HBMCalc(const HBMControllerData* controllers)
{
    const std::lock_guard<std::mutex> lock(sLock);
    ++sMenu.host.calcCount;
    // A queued answer returns before the remotes are read, so marks, highlight and button history
    // stay as they were.
    if (!sMenu.answers.empty())
    {
        const HBMSelectBtnNum answer = sMenu.answers.front();
        sMenu.answers.pop_front();
        return answer;
    }
    if (controllers == nullptr)
    {
        for (sMark& mark : sMenu.marks)
            mark = sMark();
        return HBM_SELECT_NULL;
    }
    // At 16:9 with adjust on, adjustX 1.3684211 widens the half width from 304 to about 416 units.
    const float halfWidth = kHalfWidth * (sMenu.host.adjust ? sMenu.host.info.adjustX : 1.0f);
    HBMSelectBtnNum answer = HBM_SELECT_NULL;
    // The highlight goes to the last channel whose pointer lies over a button.
    sMenu.host.highlighted = -1;
    for (int channel = 0; channel < 4; ++channel)
    {
        const HBMKPadData& pad = controllers->wiiCon[channel];
        const uint32_t buttons = pad.kpad != nullptr ? pad.kpad->buttons : 0;
        const uint32_t pressed = buttons & ~sMenu.previousButtons[channel];
        sMenu.previousButtons[channel] = buttons;
        sMark& mark = sMenu.marks[channel];
        mark.shown = pad.kpad != nullptr && pad.kpad->pointerValid > 0;
        mark.x = pad.posX * halfWidth;
        // The pad's y runs down the screen, layout y up: posX 0, posY -0.3 gives (0, 68.4), inside
        // Close (50 < 68.4 ≤ 110).
        mark.y = -pad.posY * kHalfHeight;
        if (pad.kpad == nullptr)
            continue;
        int under = -1;
        if (mark.shown)
            for (int b = 0; b < kButtons; ++b)
                if (inside(kButtonRects[b], mark.x, mark.y))
                    under = b;
        if (under >= 0)
            sMenu.host.highlighted = under;
        // The first channel in order 0 to 3 to answer wins, but later channels still update their
        // marks and button history.
        if (answer != HBM_SELECT_NULL)
            continue;
        // A off any button falls through, so A with B that frame gives HBM_SELECT_BACK.
        if ((pressed & kButtonA) != 0 && under >= 0)
            answer = static_cast<HBMSelectBtnNum>(under);
        else if ((pressed & kButtonB) != 0)
            answer = HBM_SELECT_BACK;
        else if ((pressed & kButtonHome) != 0)
            answer = HBM_SELECT_HOME;
    }
    return answer;
}

void HBMDraw()
{
    const std::lock_guard<std::mutex> lock(sLock);
    ++sMenu.host.drawCount;
    setColourState();
    // Drawn back to front: panel, buttons, labels, then marks, as depth testing is off.
    quad(kPanel, 48, 56, 80, 255);
    for (int b = 0; b < kButtons; ++b)
    {
        if (b == sMenu.host.highlighted)
            quad(kButtonRects[b], 255, 216, 96, 255);
        else
            quad(kButtonRects[b], 208, 208, 216, 255);
    }
    if (sMenu.font != nullptr)
    {
        for (int b = 0; b < kButtons; ++b)
            label(kButtonRects[b], sMenu.labels[b], static_cast<const uint8_t*>(sMenu.font));
        setColourState();
    }
    for (int channel = 0; channel < 4; ++channel)
    {
        const sMark& mark = sMenu.marks[channel];
        if (!mark.shown)
            continue;
        // The wider dark ring is drawn first so the coloured ring covers its middle.
        ring(mark.x, mark.y, kMarkInner - kMarkEdge, kMarkOuter + kMarkEdge, kDark);
        ring(mark.x, mark.y, kMarkInner, kMarkOuter, kMarkColours[channel]);
    }
}

void HBMStartBlackOut()
{
    const std::lock_guard<std::mutex> lock(sLock);
    sMenu.host.blackOut = true;
}

void HBMDeleteSound()
{
    const std::lock_guard<std::mutex> lock(sLock);
    sMenu.host.soundCreated = false;
}

void HBMDelete()
{
    const std::lock_guard<std::mutex> lock(sLock);
    sMenu.host.created = false;
    // The counters, the font and the answer queue are left as they are.
    sMenu.host.info = HBMDataInfo{};
    englishLabels(sMenu.labels);
}

void HBMHostQueueAnswer(HBMSelectBtnNum answer)
{
    const std::lock_guard<std::mutex> lock(sLock);
    sMenu.answers.push_back(answer);
}

sHBMHostState HBMHostGetState()
{
    const std::lock_guard<std::mutex> lock(sLock);
    return sMenu.host;
}

sHBMHostRect HBMHostGetButtonRect(int button)
{
    // The zero rectangle contains no point, since x ≥ 0 and x < 0 cannot both hold.
    return button >= 0 && button < kButtons ? kButtonRects[button] : sHBMHostRect{0.0f, 0.0f, 0.0f, 0.0f};
}

const char* HBMHostGetLabel(int button)
{
    const std::lock_guard<std::mutex> lock(sLock);
    // The pointer addresses the stored label, so a later HBMCreate or HBMDelete changes what it
    // reads.
    return button >= 0 && button < kButtons ? sMenu.labels[button] : "";
}

sHBMHostRect HBMHostGetPanelRect()
{
    return kPanel;
}

void HBMHostReset()
{
    const std::lock_guard<std::mutex> lock(sLock);
    // Keeping the font spares a reload; everything else, counters and queued answers included,
    // returns to its defaults.
    void* font = sMenu.font;
    sMenu = sState();
    sMenu.font = font;
}
