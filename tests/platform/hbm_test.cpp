// The home-button menu stand-in's panel and its pointer marks through the
// graphics stand-in, with the projection the game sets up for a 640 × 448
// render mode at 4:3; the buttons' labels from the layout archive, the
// sample disc's six among them.

#include "platform/hbm/hbm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/support/test_paths.h"

namespace
{

// A fresh menu over a white frame, opened at 4:3.
void openHomeMenuOnWhite()
{
    gxtest::begin2D(640, 448, GXColor{255, 255, 255, 255});
    HBMHostReset();
    HBMDataInfo info{};
    info.adjustX = 1.0f;
    HBMCreate(&info);
    HBMInit();
    HBMSetAdjustFlag(true);
}

gxtest::sImage drawHomeMenu()
{
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    Mtx44 projection;
    // Half-height 228 × 448 / 456, half-width 304 × 640 / 670.
    C_MTXOrtho(projection, 224.0f, -224.0f, -290.38806f, 290.38806f, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    HBMDraw();
    return gxtest::capture(640, 448);
}

TEST(HomeMenuPanelTest, ThreeButtonsOnAPanelWithTheOneUnderThePointerHighlighted)
{
    openHomeMenuOnWhite();
    // The pointer over "Reset" (layout y -80).
    KPADStatus status{};
    status.pointerValid = 1;
    HBMControllerData data{};
    data.wiiCon[0].kpad = &status;
    data.wiiCon[0].posY = 80.0f / 228.0f;
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);
    const gxtest::sImage image = drawHomeMenu();

    // Layout to pixels: x' = (x / 290.388 + 1) × 320, y' = (1 - y / 224) × 224.
    gxtest::expectColor(image, 20, 20, 255, 255, 255);   // outside the panel (x 99.6 to 540.4)
    gxtest::expectColor(image, 98, 200, 255, 255, 255);  // just left of it
    gxtest::expectColor(image, 102, 200, 48, 56, 80);    // just inside
    gxtest::expectColor(image, 320, 90, 48, 56, 80);     // above "Close" (rows 74 to 114)
    gxtest::expectColor(image, 160, 120, 208, 208, 216); // "Close", left of its label
    gxtest::expectColor(image, 160, 200, 208, 208, 216); // "System menu"
    gxtest::expectColor(image, 160, 280, 255, 216, 96);  // "Reset", under the pointer
    gxtest::expectColor(image, 320, 293, 32, 144, 255);  // the pointer's ring, above the lit button
    gxtest::expectColor(image, 320, 380, 255, 255, 255); // below the panel (row 374)
    gxtest::expectGolden(image, "home_menu_panel");
    HBMHostReset();
}

// Layout units to pixels: x' = 320 + x × 320 / 290.388, y' = 224 - y; a
// pointer at (px, py) lies at layout (px × 304, -py × 228).
TEST(HomeMenuPanelTest, EachRemotesPointerHasAMarkInItsColour)
{
    openHomeMenuOnWhite();
    KPADStatus on{};
    on.pointerValid = 1;
    KPADStatus off{};
    HBMControllerData data{};
    // Remote 1 on the panel left of the buttons: layout (-176.3, 0), pixel
    // (125.7, 224). Remote 2 over the game below the panel: layout (228,
    // -171), pixel (571.3, 395). Remote 3 gives nothing and remote 4's
    // pointer is off the screen, at the places right of the buttons (514.3,
    // 224) and above the panel (320, 53).
    const struct
    {
        const KPADStatus* kpad;
        float x, y;
    } remotes[4] = {{&on, -0.58f, 0.0f}, {&on, 0.75f, 0.75f}, {nullptr, 0.58f, 0.0f}, {&off, 0.0f, -0.75f}};
    for (int i = 0; i < 4; ++i)
        data.wiiCon[i] = HBMKPadData{remotes[i].kpad, remotes[i].x, remotes[i].y, 0};
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);
    const gxtest::sImage image = drawHomeMenu();

    const struct
    {
        const char* what;
        uint32_t x, y;
        int r, g, b;
    } spots[] = {
        {"remote 1's ring, 10.5 units above its place", 125, 213, 32, 144, 255},
        {"remote 1's ring, 12.3 units to the right", 139, 224, 32, 144, 255},
        {"remote 1's ring, edged outside", 125, 209, 24, 24, 40},
        {"remote 1's ring, edged inside", 125, 217, 24, 24, 40},
        {"remote 1's place, left open", 125, 224, 48, 56, 80},
        {"remote 2's ring", 571, 384, 240, 56, 56},
        {"remote 2's ring, below", 571, 406, 240, 56, 56},
        {"remote 2's place, left open", 571, 395, 255, 255, 255},
        {"no mark for remote 3 (no status)", 514, 213, 48, 56, 80},
        {"no mark for remote 4 (pointer off the screen)", 320, 42, 255, 255, 255},
    };
    for (const auto& spot : spots)
    {
        SCOPED_TRACE(spot.what);
        gxtest::expectColor(image, spot.x, spot.y, spot.r, spot.g, spot.b);
    }

    // A menu opened again has no marks until its first HBMCalc.
    gxtest::begin2D(640, 448, GXColor{255, 255, 255, 255});
    HBMInit();
    gxtest::expectColor(drawHomeMenu(), 125, 213, 48, 56, 80);
    HBMHostReset();
}

// The labels a menu created with `archive` as its layout shows, and what it
// reported.
struct sMenuLabels
{
    std::string labels[3];
    std::string reported;
};
sMenuLabels labelsFromArchive(const std::string& archive)
{
    HBMHostReset();
    HBMDataInfo info{};
    info.layoutBuf = const_cast<char*>(archive.data());
    info.layoutSize = uint32_t(archive.size());
    testing::internal::CaptureStderr();
    HBMCreate(&info);
    sMenuLabels shown;
    shown.reported = testing::internal::GetCapturedStderr();
    for (int b = 0; b < 3; ++b)
        shown.labels[b] = HBMHostGetLabel(b);
    HBMHostReset();
    return shown;
}

TEST(HomeMenuLabelsTest, TheLayoutArchiveGivesTheLabelsAndWhatItDoesNotGiveStaysEnglish)
{
    const struct
    {
        const char* what;
        std::string archive;
        std::string labels[3];
        std::string reported;
    } cases[] = {
        {"all three, in Latin-1",
         "# French\nclose = Fermer\nsystemMenu = Menu syst\u00e8me\nreset = R\u00e9initialiser\n",
         {"Fermer", "Menu syst\xe8me", "R\xe9initialiser"},
         ""},
        {"one, its line ended CR LF, among blank lines and spaces",
         "\r\n  reset\t=  Neu starten  \r\n\n",
         {"Close", "System menu", "Neu starten"},
         ""},
        {"a character past Latin-1", "close = Zav\u0159\u00edt", {"Zav?\xedt", "System menu", "Reset"}, ""},
        {"the last of two lines for one button",
         "close = Shut\nclose = Done\n",
         {"Done", "System menu", "Reset"},
         ""},
        {"a line not understood",
         "close = Fermer\nreset Neu\n",
         {"Fermer", "System menu", "Reset"},
         "home menu: line 2 of the layout archive has no \"=\"; its label stays English\n"},
        {"only lines not understood",
         "placeholder homeBtn_ENG.arc: the stand-in reads it\nopen = Open\nclose =\nreset = " +
             std::string(32, 'x') + "\nsystemMenu = \xc3(\n",
         {"Close", "System menu", "Reset"},
         "home menu: 5 lines of the layout archive are not understood (line 1 has no \"=\"); "
         "their labels stay English\n"},
        {"an empty archive", "", {"Close", "System menu", "Reset"}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const sMenuLabels shown = labelsFromArchive(c.archive);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(shown.labels[b], c.labels[b]) << b;
        EXPECT_EQ(shown.reported, c.reported);
    }
    // Each reason a line is refused, alone.
    const struct
    {
        std::string line;
        const char* why;
    } refusals[] = {
        {"open = Open", "names no button (close, systemMenu, reset)"},
        {"close =  ", "gives an empty label"},
        {"reset = " + std::string(32, 'x'), "gives a label of more than 31 characters"},
        {"systemMenu = \xe8", "is not UTF-8"},
        {std::string("close = a\0b", 11), "holds a control character"},
        {"systemMenu = \xc3\xa8\xa8", "is not UTF-8"},
        {"systemMenu = \xc0\xa8", "is not UTF-8"},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(labelsFromArchive(r.line).reported,
                  std::string("home menu: line 1 of the layout archive ") + r.why +
                      "; its label stays English\n");
    }
    EXPECT_EQ(labelsFromArchive("reset = " + std::string(31, 'x')).labels[2], std::string(31, 'x'));

    HBMHostReset();
    HBMCreate(nullptr);
    EXPECT_STREQ(HBMHostGetLabel(1), "System menu") << "no archive";
    EXPECT_STREQ(HBMHostGetLabel(3), "");
    HBMHostReset();
}

// The sample disc's archives, drawn: in every language each label shows in
// its button, clear of the button's edges, and the six differ.
TEST(HomeMenuLabelsTest, TheSampleDiscsLabelsLieInsideTheirButtonsInEveryLanguage)
{
    std::string seen[6];
    int n = 0;
    for (const char* language : {"ENG", "FRA", "SPA", "GER", "ITA", "NED"})
    {
        SCOPED_TRACE(language);
        std::ifstream file(ENGINE_SOURCE_FILE("disc/HBM/homeBtn_") + language + ".arc", std::ios::binary);
        const std::string archive{std::istreambuf_iterator<char>(file), {}};
        ASSERT_FALSE(archive.empty());
        gxtest::begin2D(640, 448, GXColor{255, 255, 255, 255});
        HBMHostReset();
        HBMDataInfo info{};
        info.adjustX = 1.0f;
        info.layoutBuf = const_cast<char*>(archive.data());
        info.layoutSize = uint32_t(archive.size());
        testing::internal::CaptureStderr();
        HBMCreate(&info);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every line understood";
        HBMInit();
        for (int b = 0; b < 3; ++b)
            seen[n] += std::string(HBMHostGetLabel(b)) + "|";
        const gxtest::sImage image = drawHomeMenu();
        for (int b = 0; b < 3; ++b)
        {
            SCOPED_TRACE(HBMHostGetLabel(b));
            // Layout to pixels: x' = (x / 290.388 + 1) × 320, y' = 224 - y.
            const sHBMHostRect rect = HBMHostGetButtonRect(b);
            const int left = int((rect.left / 290.38806f + 1.0f) * 320.0f);
            const int right = int((rect.right / 290.38806f + 1.0f) * 320.0f);
            const int top = int(224.0f - rect.top);
            const int bottom = int(224.0f - rect.bottom);
            // The label's dark pixels inside the button.
            int first = right, last = left, count = 0;
            for (int y = top + 1; y < bottom - 1; ++y)
                for (int x = left + 1; x < right - 1; ++x)
                {
                    const uint8_t* p = image.at(uint32_t(x), uint32_t(y));
                    if (p[0] < 150 && p[1] < 150 && p[2] < 150)
                    {
                        first = std::min(first, x);
                        last = std::max(last, x);
                        ++count;
                    }
                }
            EXPECT_GT(count, 50) << "the label is drawn";
            EXPECT_GE(first, left + 8) << "clear of the button's left edge (" << left << ")";
            EXPECT_LE(last, right - 8) << "clear of its right edge (" << right << ")";
        }
        ++n;
    }
    HBMHostReset();
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            EXPECT_NE(seen[i], seen[j]) << i << " " << j;
}

} // namespace
