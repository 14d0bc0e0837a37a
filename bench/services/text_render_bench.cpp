// Marked-up text: Font::renderEx of a paragraph of 2,000 glyphs (200 words
// of ten letters) through the draw interface while it records, the
// paragraph placed outside the frame so that the graphics processor clips
// its quads instead of filling them: the cost is the parse, the layout and
// the glyphs' submission, down to the graphics stand-in's set-up of each
// quad. "LayOut" is Font::findHeightEx of the same paragraph: the parse and
// the layout alone. "Markup" adds a colour change and an inline icon every
// ten words; "Plain" is the same words without. Items are glyphs. The
// reference copies the draw log's records of one paragraph with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "services/text/fonts.h"
#include "tests/reflection/memory_file.h"
#include "tools/text/font_file.h"

namespace
{

constexpr int kWords = 200;
constexpr int kLetters = 10;
constexpr int kGlyphs = kWords * kLetters;

// A font of 4 x 8 blocks for the printable ASCII characters, one page, and
// an 8 x 8 icon, loaded from memory.
struct sBenchFont
{
    sBenchFont()
    {
        Text::sFontFile description;
        description.mName = "bench";
        description.mLineHeight = 10;
        description.mWordSpace = 3;
        description.mSpacingCode = 2;
        description.mMaxAboveBaseline = 8;
        description.mLowestBelowBaseline = 2;
        for (int code = 33; code < 127; ++code)
        {
            Text::sFontGlyph glyph;
            glyph.mCode = uint16_t(code);
            glyph.mLeft = uint16_t((code - 32) * 5);
            glyph.mRight = uint16_t(glyph.mLeft + 4);
            glyph.mBottom = 8;
            description.mGlyphs.push_back(glyph);
        }
        description.mPages.push_back({0, 0, 0, "bench_page"});
        std::vector<Text::sPageImage> pages(2);
        pages[0].mName = "bench_page";
        pages[0].mImage.mWidth = 512;
        pages[0].mImage.mHeight = 8;
        pages[0].mImage.mTexels.assign(512 * 8, Asset::packRgba(255, 255, 255, 255));
        pages[1].mName = "bench_icon";
        pages[1].mImage.mWidth = 8;
        pages[1].mImage.mHeight = 8;
        pages[1].mImage.mTexels.assign(64, Asset::packRgba(255, 255, 255, 255));
        std::vector<uint8_t> group;
        std::string error;
        Text::writePageGroup(pages, group, error);
        cMemoryFile file(group.data(), group.size());
        mGroup = cHcTexture::loadGroup(file, cFxPath("@app:bench.TgWii"), gHcMainMemory, false);
        const std::vector<uint8_t> image = Text::writeFontFile(description);
        mLoaded = mGroup != nullptr && mFont.initialise(image.data(), int(image.size()), "bench.bin");
    }
    ~sBenchFont()
    {
        mFont.deinitialise();
        if (mGroup != nullptr)
            cHcTexture::removeGroup(mGroup);
    }

    NSBFont::cFont mFont;
    cHcTextureGroup* mGroup = nullptr;
    bool mLoaded = false;
};

cFxString<char16_t> paragraph(bool markup)
{
    std::u16string text;
    for (int word = 0; word < kWords; ++word)
    {
        if (markup && word % 10 == 0)
            text += word % 20 == 0 ? u"{colour:red}" : u"{colour:original}";
        for (int letter = 0; letter < kLetters; ++letter)
            text.push_back(char16_t('a' + (word * 7 + letter * 3) % 26));
        text += markup && word % 10 == 5 ? u" {icon:bench_icon} " : u" ";
    }
    return cFxString<char16_t>(text.c_str());
}

void renderParagraph(benchmark::State& state, bool markup)
{
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    SCHostSetSettings(sSCHostSettings());
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    display.init(nullptr, 640, 448, "bench", false, cHcDisplayManager::eAntialias_None, nullptr);
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.init();
    draw.mWii.setPrimitiveProjection(0.0f, -1.0f);
    {
        sBenchFont font;
        if (!font.mLoaded)
        {
            state.SkipWithError("the bench font did not load");
            return;
        }
        const cFxString<char16_t> text = paragraph(markup);
        const Graphics::sRect outside{-10000, -10000, 600, 400};
        for (auto _ : state)
        {
            draw.startRecording();
            Font::renderEx(font.mFont, text, outside, Font::getLeftAlignedVars());
            benchmark::DoNotOptimize(draw.getRecords().data());
        }
        draw.stopRecording();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    draw.shutdown();
    display.shutdown();
    VIHostReset();
}

void BM_RenderParagraphPlain(benchmark::State& state)
{
    renderParagraph(state, false);
}
BENCHMARK(BM_RenderParagraphPlain);

void BM_RenderParagraphMarkup(benchmark::State& state)
{
    renderParagraph(state, true);
}
BENCHMARK(BM_RenderParagraphMarkup);

void layOutParagraph(benchmark::State& state, bool markup)
{
    sBenchFont font;
    if (!font.mLoaded)
    {
        state.SkipWithError("the bench font did not load");
        return;
    }
    const cFxString<char16_t> text = paragraph(markup);
    for (auto _ : state)
    {
        int height = 0;
        int lines = 0;
        Font::findHeightEx(font.mFont, text, 600, height, lines, false);
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_LayOutParagraphPlain(benchmark::State& state)
{
    layOutParagraph(state, false);
}
BENCHMARK(BM_LayOutParagraphPlain);

void BM_LayOutParagraphMarkup(benchmark::State& state)
{
    layOutParagraph(state, true);
}
BENCHMARK(BM_LayOutParagraphMarkup);

void BM_ReferenceMemcpyOfTheGlyphRecords(benchmark::State& state)
{
    std::vector<sHcDrawRecord> from(kGlyphs, sHcDrawRecord(eHcDrawCall::drawSprite));
    std::vector<sHcDrawRecord> to(kGlyphs, sHcDrawRecord(eHcDrawCall::drawSprite));
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(to.data()), from.data(), from.size() * sizeof(sHcDrawRecord));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_ReferenceMemcpyOfTheGlyphRecords);

} // namespace
