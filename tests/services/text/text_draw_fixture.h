// The drawing tests of text: the program's draw interface over a fresh
// 640 × 448 display with a main view port of that size, the fixture font's
// page loaded, fonts built from descriptions, the draw log read back as
// glyphs, and frames drawn for their pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/bitmap_font.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/services/graphics/frame_2d.h"
#include "tests/services/text/fixture_font.h"
#include "tests/support/test_paths.h"

class TextDrawTest : public texture_files::TextureGroupTest
{
protected:
    static constexpr const char* kPage = "blocks_page";

    void SetUp() override
    {
        TextureGroupTest::SetUp();
        startTestDisplay();
        // Without the display's vertical filter: the pixels show what was drawn.
        GXSetCopyFilter(GX_FALSE, display().mRenderMode.sample_pattern, GX_FALSE,
                        display().mRenderMode.vfilter);
        draw().init();
        draw().mWii.setPrimitiveProjection(0.0f, -1.0f);
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        ASSERT_NE(fixture_font::loadPage("blocks", kPage), nullptr);
        ASSERT_TRUE(load(mFont, fixture_font::blocks(kPage)));
    }

    void TearDown() override
    {
        draw().stopRecording();
        mFont.deinitialise();
        gHcMainViewPort = mSavedView;
        draw().shutdown();
        stopTestDisplay();
        if (!mSampleDiscCopy.empty())
        {
            DVDSetDiscRoot(mEnv.mDisc.c_str());
            std::filesystem::remove_all(mSampleDiscCopy);
            mSampleDiscCopy.clear();
        }
        TextureGroupTest::TearDown();
    }

    // Points the disc at a copy of the sample disc's files in `folders` (not
    // their sub-folders), a disc of the test's own until its end: other tests
    // leave folders on the shared test disc ("scripts", say) that an exact
    // spelling would find before the sample disc's.
    void useSampleDiscCopy(std::initializer_list<const char*> folders)
    {
        const std::filesystem::path disc = std::filesystem::path(ENGINE_SOURCE_DIR) / "disc";
        mSampleDiscCopy = mEnv.mBase / "sample_disc_copy";
        std::filesystem::remove_all(mSampleDiscCopy);
        for (const char* folder : folders)
        {
            std::filesystem::create_directories(mSampleDiscCopy / folder);
            for (const auto& entry : std::filesystem::directory_iterator(disc / folder))
                if (entry.is_regular_file())
                    std::filesystem::copy_file(entry.path(), mSampleDiscCopy / folder / entry.path().filename());
        }
        ASSERT_EQ(DVDSetDiscRoot(mSampleDiscCopy.c_str()), 1);
    }

    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    static bool load(NSBFont::cFont& font, const Text::sFontFile& description)
    {
        const std::vector<uint8_t> image = Text::writeFontFile(description);
        return font.initialise(image.data(), int(image.size()), description.mName.c_str());
    }

    // The plain glyph sprites that `drawing` draws with the fixture page.
    template <typename tDraw> std::vector<fixture_font::sDrawnGlyph> glyphsOf(tDraw&& drawing)
    {
        draw().startRecording();
        drawing();
        std::vector<fixture_font::sDrawnGlyph> glyphs = fixture_font::drawnGlyphs(draw(), kPage);
        draw().stopRecording();
        return glyphs;
    }

    template <typename tDraw> std::vector<fixture_font::sDrawnWord> wordsOf(tDraw&& drawing)
    {
        return fixture_font::drawnWords(glyphsOf(drawing));
    }

    // One frame as the frame loop draws it, captured.
    template <typename tDraw> gxtest::sImage drawFrame(tDraw&& content, int width, int height)
    {
        drawFrame2D(content);
        return gxtest::capture(width, height);
    }

    std::filesystem::path mSampleDiscCopy; // empty while the shared test disc is in use
    NSBFont::cFont mFont;
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
};
