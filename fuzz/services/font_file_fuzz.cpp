// libFuzzer target: arbitrary bytes as a bitmap font file. A font whose
// counts, records, page indexes or names do not fit its file, or that names
// a texture not loaded, must be refused and left empty; an accepted one must
// look every character up, kern, measure and lay out marked-up text, and
// unload, never a crash or a read outside the file.
//
// The textures "main_page0", "title_page0", "title_page1" and "fuzz_page"
// are loaded first, so the disc's fonts (fuzz/corpus/font_file) load.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/texture.h"
#include "services/text/bitmap_font.h"
#include "services/text/fonts.h"
#include "tests/reflection/memory_file.h"
#include "tools/text/font_file.h"

namespace
{
cFxMemoryHeapPassThru gTemporaryHeap;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    std::vector<Text::sPageImage> pages;
    for (const char* name : {"main_page0", "title_page0", "title_page1", "fuzz_page"})
    {
        Text::sPageImage page;
        page.mName = name;
        page.mImage.mWidth = 64;
        page.mImage.mHeight = 64;
        page.mImage.mTexels.assign(64 * 64, Asset::packRgba(255, 255, 255, 128));
        pages.push_back(page);
    }
    std::vector<uint8_t> group;
    std::string error;
    if (!Text::writePageGroup(pages, group, error))
        return 1;
    cMemoryFile file(group.data(), group.size());
    return cHcTexture::loadGroup(file, cFxPath("@app:fuzz_pages.TgWii"), gHcMainMemory, false) != nullptr ? 0
                                                                                                          : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact copy: a read past the file is the address sanitizer's finding.
    const std::vector<std::uint8_t> image(data, data + size);
    NSBFont::cFont font;
    if (!font.initialise(image.data(), int(image.size()), "fuzz.bin"))
        return 0;
    std::u16string text;
    for (int code = 0; code < 0x180; ++code)
    {
        if (const NSBFont::sCharInfo* glyph = font.getCharacter(unsigned(code)))
        {
            font.getKerningValue(char16_t(code), glyph->mCode);
            text.push_back(char16_t(code));
            if (text.size() % 7 == 0)
                text += u" {colour:red}\\r\\2 {icon:fuzz_page}{nbsp:} \n";
        }
    }
    font.getAnyCharacter();
    font.setKerningValue(text.empty() ? 0 : text[0], 'A', -3);
    font.length(reinterpret_cast<const unsigned short*>(text.c_str()));
    font.height(200, reinterpret_cast<const unsigned short*>(text.c_str()), NSBFont::cFont::kCentre);
    int height = 0;
    int lines = 0;
    Font::findHeightEx(font, cFxString<char16_t>(text.c_str()), 300, height, lines, true);
    font.deinitialise();
    return 0;
}
