// The window's input as remotes: mouse and keys on remote 1, controllers on
// remotes 2 to 4 in plugging order, their pointers and rumble.

#include "platform/tv/tv_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad_host.h"

namespace
{

// Every connect callback call, as channel and reason, in the order the calls came.
std::vector<std::pair<int32_t, int32_t>> sTvInputCalls;
void recordCallInTvInput(int32_t channel, int32_t reason)
{
    sTvInputCalls.push_back({channel, reason});
}

class TVInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WPADHostReset();
        TVInputReset();
        sTvInputCalls.clear();
        // The recorder is registered on all four channels after the reset, so each test sees only
        // the calls it causes.
        for (int32_t channel = 0; channel < 4; ++channel)
            KPADSetConnectCallback(channel, recordCallInTvInput);
    }
    void TearDown() override
    {
        TVInputReset();
        WPADHostReset();
    }
};

TEST_F(TVInputTest, MouseAndKeysHoldRemoteOnesButtonsEachOnTheirOwn)
{
    // The mouse and the keys each hold their own set of buttons; the remote shows both sets
    // together, at once, with no step needed.
    TVInputMouseButtons(0x0800, true);
    TVInputKeyButtons(0x0800 | 0x0001, true);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0801u);
    TVInputStep(0.0f);
    TVInputKeyButtons(0x0800, false); // the mouse still holds A
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0801u);
    TVInputMouseButtons(0x0800, false);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0001u);
}

TEST_F(TVInputTest, APressBetweenTwoFramesIsHeldInTheNextAndUpInTheOneAfter)
{
    // Each poll's events ('+' press, '-' release of A) and what the frame
    // after it reads, for the mouse, a key and a controller alike.
    struct sCase
    {
        const char* what;
        std::vector<const char*> polls;
        std::vector<uint32_t> frames;
    };
    // a is the A button, the one the comments call A.
    const uint32_t a = 0x0800;
    // A press and release within one poll still shows A for one frame; in the last case the second
    // poll ends pressed, so A is held in all three frames.
    const sCase cases[] = {
        {"a click within one poll", {"+-", ""}, {a, 0}},
        {"a press held over two frames", {"+", "", "-", ""}, {a, a, 0, 0}},
        {"two clicks in two polls", {"+-", "+-", "", ""}, {a, 0, a, 0}},
        {"a second press in the frame that lets go", {"+-", "+", "", "-"}, {a, 0, a, 0}},
        {"two clicks within one poll are one", {"+-+-", ""}, {a, 0}},
        // The remote's newest sample gives the buttons: so does the window.
        {"a release and a press within one poll", {"+", "-+", ""}, {a, a, a}},
    };
    const char* const sources[] = {", mouse", ", key", ", controller"};
    for (const sCase& c : cases)
    {
        for (int source = 0; source < 3; ++source)
        {
            SCOPED_TRACE(std::string(c.what) + sources[source]);
            // The input and the remotes are reset for every source, so no press carries over from
            // the source before.
            TVInputReset();
            WPADHostReset();
            if (source == 2)
            {
                // Controller 5 is the first one plugged, so it takes channel 1, which is remote 2.
                ASSERT_EQ(TVInputControllerAdded(5), 1);
            }
            const int32_t channel = source == 2 ? 1 : 0;
            for (size_t frame = 0; frame < c.polls.size(); ++frame)
            {
                // Every event of one poll is applied before the step, as if they all came between
                // two frames.
                for (const char* event = c.polls[frame]; *event != '\0'; ++event)
                {
                    const bool down = *event == '+';
                    if (source == 0)
                        TVInputMouseButtons(a, down);
                    else if (source == 1)
                        TVInputKeyButtons(a, down);
                    else
                        TVInputControllerButtons(5, a, down);
                }
                TVInputStep(0.0f);
                EXPECT_EQ(WPADHostGetLive(channel).buttons, c.frames[frame]) << "frame " << frame;
            }
        }
    }
}

TEST_F(TVInputTest, AButtonHeldByTheOtherSourceStaysHeldThroughAClick)
{
    // 0x0C00 is the mouse's 0x0400 together with A; A stays held after the click ends because the
    // key still holds it.
    TVInputKeyButtons(0x0800, true);
    TVInputStep(0.0f);
    TVInputMouseButtons(0x0400 | 0x0800, true);
    TVInputMouseButtons(0x0400 | 0x0800, false);
    TVInputStep(0.0f);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0C00u);
    TVInputStep(0.0f);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0800u);
}

TEST_F(TVInputTest, ThePointerIsValidWhileTheMouseIsInside)
{
    // With the picture at 640 × 448 from the origin, x = 2 × 480 / 640 - 1 = 0.5 and y = 2 × 168 /
    // 448 - 1 = -0.25.
    TVInputPicture({0, 0, 640, 448});
    TVInputMouseMoved(480, 168);
    EXPECT_EQ(WPADHostGetLive(0).pointerValid, 1);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.5f);
    EXPECT_EQ(WPADHostGetLive(0).pointer.y, -0.25f);
    // Leaving clears validity but keeps the last position.
    TVInputMouseLeft();
    EXPECT_EQ(WPADHostGetLive(0).pointerValid, 0);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.5f);
}

// The window opens 640 × 480 and, once the first picture shows, takes its
// 640 × 448; its first events come before that picture. Remote 1's pointer
// is off the screen until the mouse is over a picture, wherever the mouse
// was when the window opened.
TEST_F(TVInputTest, RemoteOnesPointerStartsOffTheScreenUntilTheMouseIsOverThePicture)
{
    struct sStep
    {
        // 'm' the mouse moves to column a, row b; 'l' it leaves the window;
        // 'p' the picture shows at (a, b), of that width and height.
        char what;
        int32_t a, b, width, height;
    };
    struct sCase
    {
        const char* what;
        std::vector<sStep> steps;
        bool valid;
        float x, y;
    };
    // Worked cases: the resting mouse at (320, 240) gives x = 0 and y = 2 × 240 / 448 - 1; in the
    // widened window the picture starts at column 320, so column 160 lies in the bar and column
    // 480 gives 2 × 160 / 640 - 1 = -0.5.
    const sCase cases[] = {
        {"nothing happened yet", {}, false, 0.0f, 0.0f},
        {"the mouse in the middle of the window before any picture",
         {{'m', 320, 240, 0, 0}},
         false,
         0.0f,
         0.0f},
        {"the first picture with the mouse outside the window", {{'p', 0, 0, 640, 448}}, false, 0.0f, 0.0f},
        {"the first picture under a resting mouse",
         {{'m', 320, 240, 0, 0}, {'p', 0, 0, 640, 448}},
         true,
         0.0f,
         2.0f * 240.0f / 448.0f - 1.0f},
        {"the window shrunk to the picture, above a resting mouse",
         {{'m', 320, 470, 0, 0}, {'p', 0, 0, 640, 448}},
         false,
         0.0f,
         0.0f},
        {"the mouse left before the picture showed",
         {{'m', 320, 240, 0, 0}, {'l', 0, 0, 0, 0}, {'p', 0, 0, 640, 448}},
         false,
         0.0f,
         0.0f},
        {"the mouse moved over the picture",
         {{'p', 0, 0, 640, 448}, {'m', 160, 112, 0, 0}},
         true,
         -0.5f,
         -0.5f},
        {"the window widened, a bar under the resting mouse",
         {{'p', 0, 0, 640, 448}, {'m', 160, 112, 0, 0}, {'p', 320, 0, 640, 448}},
         false,
         0.0f,
         0.0f},
        {"the window widened, the picture still under the resting mouse",
         {{'p', 0, 0, 640, 448}, {'m', 480, 224, 0, 0}, {'p', 320, 0, 640, 448}},
         true,
         -0.5f,
         0.0f},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TVInputReset();
        WPADHostReset();
        for (const sStep& step : c.steps)
        {
            if (step.what == 'm')
                TVInputMouseMoved(step.a, step.b);
            else if (step.what == 'l')
                TVInputMouseLeft();
            else
                TVInputPicture({step.a, step.b, step.width, step.height});
        }
        const KPADStatus& live = WPADHostGetLive(0);
        // Positions are compared only when the case expects a valid pointer.
        EXPECT_EQ(live.pointerValid > 0, c.valid);
        if (c.valid)
        {
            EXPECT_FLOAT_EQ(live.pointer.x, c.x);
            EXPECT_FLOAT_EQ(live.pointer.y, c.y);
        }
    }
}

TEST_F(TVInputTest, ControllersTakeRemotesTwoToFourInPluggingOrder)
{
    // Channels are returned zero-based, so 1 is remote 2; a known controller gets its channel
    // again, and a fourth controller finds none free.
    EXPECT_EQ(TVInputControllerAdded(40), 1);
    EXPECT_EQ(TVInputControllerAdded(41), 2);
    EXPECT_EQ(TVInputControllerAdded(40), 1); // already known
    EXPECT_EQ(TVInputControllerAdded(42), 3);
    EXPECT_EQ(TVInputControllerAdded(43), -1); // no remote left
    EXPECT_TRUE(WPADHostIsConnected(3));
    TVInputControllerRemoved(41);
    EXPECT_FALSE(WPADHostIsConnected(2));
    // Removing 41 freed channel 2, and the next controller takes it.
    EXPECT_EQ(TVInputControllerAdded(44), 2);
    // Each connect and each disconnect reaches the callback once, with its channel.
    EXPECT_EQ(sTvInputCalls, (std::vector<std::pair<int32_t, int32_t>>{
                          {1, KPAD_CONNECTED}, {2, KPAD_CONNECTED}, {3, KPAD_CONNECTED},
                          {2, KPAD_DISCONNECTED}, {2, KPAD_CONNECTED}}));
    // A new controller points at the middle of the screen.
    EXPECT_EQ(WPADHostGetLive(2).pointerValid, 1);
    EXPECT_EQ(WPADHostGetLive(2).pointer.x, 0.0f);
}

TEST_F(TVInputTest, AControllersStickMovesItsPointerAndItsButtonsItsRemote)
{
    ASSERT_EQ(TVInputControllerAdded(7), 1);
    TVInputControllerButtons(7, 0x0800, true);
    EXPECT_EQ(WPADHostGetLive(1).buttons, 0x0800u);
    // After 0.25 s the pointer is at 0.5, so a full stick moves it 2 units a second; y at 0.1
    // leaves the pointer's y at 0.
    TVInputControllerStick(7, 1.0f, 0.1f); // y inside the dead zone
    TVInputStep(0.25f);
    EXPECT_FLOAT_EQ(WPADHostGetLive(1).pointer.x, 0.5f);
    EXPECT_EQ(WPADHostGetLive(1).pointer.y, 0.0f);
    // Another second would carry x past the edge, so it stops at 1.0.
    TVInputStep(1.0f);
    EXPECT_EQ(WPADHostGetLive(1).pointer.x, 1.0f); // held at the edge
    TVInputControllerButtons(7, 0x0800, false);
    EXPECT_EQ(WPADHostGetLive(1).buttons, 0u);
}

TEST_F(TVInputTest, AControllerRumblesWhileItsRemotesMotorRuns)
{
    // Rumble follows the motor of the controller's remote, channel 1, and an unknown controller
    // answers false.
    ASSERT_EQ(TVInputControllerAdded(9), 1);
    EXPECT_FALSE(TVInputControllerRumble(9));
    WPADControlMotor(1, WPAD_MOTOR_RUMBLE);
    EXPECT_TRUE(TVInputControllerRumble(9));
    WPADControlMotor(1, WPAD_MOTOR_STOP);
    EXPECT_FALSE(TVInputControllerRumble(9));
    EXPECT_FALSE(TVInputControllerRumble(10));
}

} // namespace
