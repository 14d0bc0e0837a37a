// The window's mouse and keys as a remote channel reads them: events reach
// the window between two frames, the window is polled at the end of a frame
// (as the frame loop does) and the channel reads at the start of the next.

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/tv/tv.h"
#include "services/input/remote_channel.h"
#include "tests/services/input/input_test_support.h"

namespace
{

class WindowPressTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // SDL's dummy driver: a window without a display, whose event queue
        // takes the events the test pushes.
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        mHadDriver = driver != nullptr;
        mDriver = mHadDriver ? driver : "";
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        sTVSettings settings;
        settings.window = true;
        settings.feedInput = true;
        ASSERT_TRUE(TVOpen(settings));
        // The window loaded SDL; the test looks up the one call it needs.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        mPushEvent = reinterpret_cast<decltype(&SDL_PushEvent)>(dlsym(library, "SDL_PushEvent"));
        dlclose(library);
        ASSERT_NE(mPushEvent, nullptr);
        mPad.setWiiPadChannel(0);
    }
    void TearDown() override
    {
        TVClose();
        mHadDriver ? setenv("SDL_VIDEODRIVER", mDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
        InputTest::TearDown();
    }

    // A press or a release of the left button or of Return.
    void push(bool mouse, bool down)
    {
        SDL_Event event{};
        if (mouse)
        {
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        }
        else
        {
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = SDLK_RETURN;
        }
        ASSERT_EQ(mPushEvent(&event), 1);
    }
    // The end of one frame and the start of the next.
    void frame()
    {
        const float dt = 1.0f / 60.0f;
        TVPoll();
        mPad.updateKPADState(mTime, dt);
        mPad.update(mTime, dt);
        mTime += dt;
    }

    zIziVavizoVidOvi mPad;
    float mTime = 0.0f;
    decltype(&SDL_PushEvent) mPushEvent = nullptr;
    bool mHadDriver = false;
    std::string mDriver;
};

TEST_F(WindowPressTest, APressAndItsReleaseBetweenTwoFramesIsAPressInTheNextFrame)
{
    const uint32_t a = 0x0800;
    for (const bool mouse : {true, false})
    {
        SCOPED_TRACE(mouse ? "the left button" : "Return");
        frame();
        ASSERT_EQ(mPad.getButtonBitsDown(), 0u);
        push(mouse, true);
        push(mouse, false);
        frame();
        EXPECT_EQ(mPad.getButtonBitsDown(), a);
        EXPECT_EQ(mPad.getButtonBitsPressed(), a);
        frame();
        EXPECT_EQ(mPad.getButtonBitsDown(), 0u);
        EXPECT_EQ(mPad.getButtonBitsReleased(), a);
    }
}

} // namespace
