// The television: converts presented Y'CbCr frames to RGB, shows them in an
// SDL window serviced from the main thread, and writes them as PNG files.
//
// TVPresent runs on the video retrace thread: it converts and keeps the
// frame under the lock, and writes the frame file there; TVPoll, on the main
// thread, takes the latest frame to the window.
//
// SDL is loaded when a window is first opened (sdl_library.h).
#include <png.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tv/sdl_library.h"
#include "platform/tv/tv.h"
#include "platform/tv/tv_input.h"

#include "platform/os/os.h"
#include "platform/os/race_check.h"

namespace
{

using sdl::gSdl;

struct sTV
{
    bool open = false;
    bool window = false;
    char dumpDir[4096] = {};
    bool dumping = false;
    uint32_t dumpEvery = 1;
    uint32_t presented = 0;
    // The frame presented last, and whether it was written.
    sVIPresentFrame last = {};
    bool lastWritten = false;
    uint8_t* rgb = nullptr; // latest frame
    size_t rgbCapacity = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool fresh = false; // not yet shown in the window
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t subsystems = 0; // what InitSubSystem started
    bool feedInput = false;
    // Open game controllers by channel (remotes 2 to 4), with their ids.
    SDL_GameController* controllers[4] = {};
    int32_t controllerIds[4] = {-1, -1, -1, -1};
    bool rumbling[4] = {};
};

pthread_mutex_t sTVLock = PTHREAD_MUTEX_INITIALIZER;
sTV sTVState;
std::atomic<bool> sCloseRequested{false};

OS_HOST_UNCHECKED uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One pixel of a pair: its luma and the pair's Cb and Cr (ITU-R BT.601,
// limited range) as red, green and blue in the low three bytes, red lowest,
// as they lie in memory on this little-endian host.
OS_HOST_UNCHECKED inline uint32_t yCbCrToRgb(int luma, int cb, int cr)
{
    static_assert(std::endian::native == std::endian::little);
    const int c = luma - 16;
    const int d = cb - 128;
    const int e = cr - 128;
    const uint32_t red = clampByte((298 * c + 409 * e + 128) >> 8);
    const uint32_t green = clampByte((298 * c - 100 * d - 208 * e + 128) >> 8);
    const uint32_t blue = clampByte((298 * c + 516 * d + 128) >> 8);
    return red | green << 8 | blue << 16;
}

// One row of width pixels: two pairs at a time, one read of their eight
// bytes and two writes of the twelve they make, then pixel by pixel.
OS_HOST_UNCHECKED void convertRow(const uint8_t* row, uint32_t width, uint8_t* out)
{
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4)
    {
        uint64_t in;
        std::memcpy(&in, row + x * 2, sizeof in);
        auto byte = [in](int i) OS_HOST_UNCHECKED { return static_cast<int>(in >> (8 * i) & 0xFF); };
        const uint64_t first = yCbCrToRgb(byte(0), byte(1), byte(3));
        const uint64_t second = yCbCrToRgb(byte(2), byte(1), byte(3));
        const uint64_t third = yCbCrToRgb(byte(4), byte(5), byte(7));
        const uint32_t fourth = yCbCrToRgb(byte(6), byte(5), byte(7));
        const uint64_t low = first | second << 24 | third << 48;
        const uint32_t high = static_cast<uint32_t>(third >> 16) | fourth << 8;
        std::memcpy(out + x * 3, &low, sizeof low);
        std::memcpy(out + x * 3 + 8, &high, sizeof high);
    }
    for (; x < width; ++x)
    {
        const uint8_t* pair = row + (x & ~1u) * 2;
        const uint32_t pixel = yCbCrToRgb(x & 1 ? pair[2] : pair[0], pair[1], pair[3]);
        out[x * 3] = static_cast<uint8_t>(pixel);
        out[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
        out[x * 3 + 2] = static_cast<uint8_t>(pixel >> 16);
    }
}

bool prepareDirectory(const char* dir)
{
    struct stat info;
    if (stat(dir, &info) != 0)
    {
        if (errno != ENOENT || mkdir(dir, 0777) != 0)
        {
            OSReport("cannot create the frame directory %s: %s\n", dir, std::strerror(errno));
            return false;
        }
    }
    else if (!S_ISDIR(info.st_mode))
    {
        OSReport("the frame directory %s is not a directory\n", dir);
        return false;
    }
    if (access(dir, W_OK) != 0)
    {
        OSReport("the frame directory %s is not writable\n", dir);
        return false;
    }
    return true;
}

std::string displayName()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0')
        return std::string("WAYLAND_DISPLAY=\"") + wayland + "\"";
    if (x11 != nullptr && x11[0] != '\0')
        return std::string("DISPLAY=\"") + x11 + "\"";
    return "no DISPLAY or WAYLAND_DISPLAY";
}

// Without a reachable display SDL falls back to drivers that show nothing;
// those count only when the user named one (SDL_VIDEODRIVER, as tests do).
bool showsOnADisplay()
{
    const char* driver = gSdl.GetCurrentVideoDriver();
    if (driver == nullptr)
        return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked != nullptr && std::strstr(asked, driver) != nullptr;
}

// An X display alone: SDL tries no other system, so a dead X server is not
// followed by a Wayland client's complaint about its runtime folder.
void chooseVideoDriver()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if ((asked == nullptr || asked[0] == '\0') && (wayland == nullptr || wayland[0] == '\0') &&
        x11 != nullptr && x11[0] != '\0')
        setenv("SDL_VIDEODRIVER", "x11", 1);
}

void closeWindow(sTV& tv)
{
    if (tv.texture != nullptr)
        gSdl.DestroyTexture(tv.texture);
    if (tv.renderer != nullptr)
        gSdl.DestroyRenderer(tv.renderer);
    if (tv.sdlWindow != nullptr)
        gSdl.DestroyWindow(tv.sdlWindow);
    for (int channel = 0; channel < 4; ++channel)
        if (tv.controllers[channel] != nullptr)
            gSdl.GameControllerClose(tv.controllers[channel]);
    if (tv.window)
        gSdl.QuitSubSystem(tv.subsystems);
    TVInputReset();
    tv.texture = nullptr;
    tv.renderer = nullptr;
    tv.sdlWindow = nullptr;
    tv.window = false;
}

// The window's events as remotes (tv_input.h; the table is in the README).
uint32_t keyButton(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_LEFT:
        return 0x0001;
    case SDLK_RIGHT:
        return 0x0002;
    case SDLK_DOWN:
        return 0x0004;
    case SDLK_UP:
        return 0x0008;
    case SDLK_PLUS:
    case SDLK_EQUALS: // + without shift on most layouts
    case SDLK_KP_PLUS:
        return 0x0010;
    case SDLK_2:
    case SDLK_KP_2:
        return 0x0100;
    case SDLK_1:
    case SDLK_KP_1:
        return 0x0200;
    case SDLK_BACKSPACE:
        return 0x0400;
    case SDLK_SPACE:
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0800;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return 0x1000;
    case SDLK_z:
        return 0x2000;
    case SDLK_c:
        return 0x4000;
    case SDLK_HOME:
        return 0x8000;
    default:
        return 0;
    }
}

uint32_t controllerButton(uint8_t button)
{
    switch (button)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return 0x0800;
    case SDL_CONTROLLER_BUTTON_B:
        return 0x0400;
    case SDL_CONTROLLER_BUTTON_X:
        return 0x0200;
    case SDL_CONTROLLER_BUTTON_Y:
        return 0x0100;
    case SDL_CONTROLLER_BUTTON_START:
        return 0x0010;
    case SDL_CONTROLLER_BUTTON_BACK:
        return 0x1000;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return 0x8000;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return 0x0001;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return 0x0002;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return 0x0004;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return 0x0008;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return 0x2000;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return 0x4000;
    default:
        return 0;
    }
}

// Left A; right, or a click of the wheel, B.
uint32_t mouseButton(uint8_t button)
{
    if (button == SDL_BUTTON_LEFT)
        return 0x0800;
    return button == SDL_BUTTON_RIGHT || button == SDL_BUTTON_MIDDLE ? 0x0400 : 0;
}

void feedInput(sTV& tv, const SDL_Event& event)
{
    static float sStickX[4] = {};
    static float sStickY[4] = {};
    switch (event.type)
    {
    case SDL_MOUSEMOTION:
        TVInputMouseMoved(event.motion.x, event.motion.y);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            TVInputMouseLeft();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TVInputMouseButtons(mouseButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event.key.repeat == 0)
            TVInputKeyButtons(keyButton(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    {
        SDL_GameController* controller = gSdl.GameControllerOpen(event.cdevice.which);
        if (controller == nullptr)
            break;
        const int32_t id = gSdl.JoystickInstanceID(gSdl.GameControllerGetJoystick(controller));
        const int32_t channel = TVInputControllerAdded(id);
        if (channel < 0 || tv.controllers[channel] != nullptr)
        {
            gSdl.GameControllerClose(controller);
            break;
        }
        tv.controllers[channel] = controller;
        tv.controllerIds[channel] = id;
        tv.rumbling[channel] = false;
        sStickX[channel] = sStickY[channel] = 0.0f;
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
    {
        const int32_t channel = TVInputControllerChannel(event.cdevice.which);
        TVInputControllerRemoved(event.cdevice.which);
        if (channel > 0 && tv.controllers[channel] != nullptr)
        {
            gSdl.GameControllerClose(tv.controllers[channel]);
            tv.controllers[channel] = nullptr;
            tv.controllerIds[channel] = -1;
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        TVInputControllerButtons(event.cbutton.which, controllerButton(event.cbutton.button),
                                 event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERAXISMOTION:
    {
        const int32_t channel = TVInputControllerChannel(event.caxis.which);
        if (channel < 0)
            break;
        const float value = float(event.caxis.value) / 32767.0f;
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            sStickX[channel] = value;
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            sStickY[channel] = value;
        else
            break;
        TVInputControllerStick(event.caxis.which, sStickX[channel], sStickY[channel]);
        break;
    }
    default:
        break;
    }
}

// Once a poll: controller pointers move, and motors drive the rumble.
void stepInput(sTV& tv)
{
    TVInputStep(1.0f / 60.0f);
    for (int channel = 1; channel < 4; ++channel)
    {
        SDL_GameController* controller = tv.controllers[channel];
        if (controller == nullptr)
            continue;
        if (gSdl.GameControllerHasRumble != nullptr && gSdl.GameControllerHasRumble(controller) == SDL_FALSE)
            continue;
        const bool wanted = TVInputControllerRumble(tv.controllerIds[channel]);
        // Renewed each poll while the motor runs, so it stops by itself
        // should the polls stop.
        if (wanted)
            gSdl.GameControllerRumble(controller, 0xC000, 0xC000, 100);
        else if (tv.rumbling[channel])
            gSdl.GameControllerRumble(controller, 0, 0, 0);
        tv.rumbling[channel] = wanted;
    }
}

// Under sTVLock: the frame as the latest picture, written as frame `number`
// when asked.
void convertAndWrite(sTV& tv, const sVIPresentFrame& frame, bool write, uint32_t number)
{
    const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 3;
    if (bytes > tv.rgbCapacity)
    {
        void* grown = std::realloc(tv.rgb, bytes);
        if (grown != nullptr)
        {
            tv.rgb = static_cast<uint8_t*>(grown);
            tv.rgbCapacity = bytes;
        }
    }
    if (bytes > tv.rgbCapacity)
        return;
    TVConvertToRgb(frame, tv.rgb);
    tv.width = frame.width;
    tv.height = frame.height;
    tv.fresh = true;
    if (write)
    {
        char path[sizeof tv.dumpDir + 128];
        std::snprintf(path, sizeof path, "%.*s/frame_%06u.png", int(sizeof tv.dumpDir - 1), tv.dumpDir,
                      number);
        TVWritePng(path, tv.width, tv.height, tv.rgb);
    }
}

} // namespace

sTVRect TVPictureRect(uint32_t pictureWidth, uint32_t pictureHeight, int32_t windowWidth,
                      int32_t windowHeight)
{
    sTVRect rect;
    if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth == 0 || pictureHeight == 0)
        return rect;
    rect.width = windowWidth;
    rect.height = windowHeight;
    // One side fills the window, the other is rounded to the nearest pixel.
    const int64_t wide = int64_t(windowWidth) * pictureHeight;
    const int64_t tall = int64_t(windowHeight) * pictureWidth;
    if (wide > tall)
        rect.width = int32_t((tall + pictureHeight / 2) / pictureHeight);
    else if (tall > wide)
        rect.height = int32_t((wide + pictureWidth / 2) / pictureWidth);
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

bool TVPointerInPicture(const sTVRect& picture, int32_t column, int32_t row, float* x, float* y)
{
    const int32_t across = column - picture.x;
    const int32_t down = row - picture.y;
    if (across < 0 || down < 0 || across >= picture.width || down >= picture.height)
        return false;
    *x = 2.0f * float(across) / float(picture.width) - 1.0f;
    *y = 2.0f * float(down) / float(picture.height) - 1.0f;
    return true;
}

void TVConvertToRgb(const sVIPresentFrame& frame, uint8_t* rgb)
{
    const size_t rowBytes = static_cast<size_t>(frame.width) * 3;
    if (frame.black || frame.xfb == nullptr)
    {
        std::memset(rgb, 0, rowBytes * frame.height);
        return;
    }
    for (uint32_t y = 0; y < frame.height; ++y)
    {
        const uint8_t* row = frame.xfb + static_cast<size_t>(y) * frame.stride;
        uint8_t* out = rgb + static_cast<size_t>(y) * rowBytes;
        // The frame buffer is the game's memory, written by the graphics
        // processor's display copy: told to the thread sanitizer a row at a
        // time, as the conversion goes unchecked.
        OSHostNoteRead(row, (static_cast<size_t>(frame.width) + 1) / 2 * 4);
        convertRow(row, frame.width, out);
        OSHostNoteWritten(out, rowBytes);
    }
}

bool TVWritePng(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        OSReport("cannot write %s: %s\n", path, std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        OSReport("cannot encode %s\n", path);
        return false;
    }
    png_init_io(png, file);
    // Frames are dumped by the hundred: fast compression keeps a dump near
    // the speed of the run, at a modest cost in size. The row filters are
    // the ones a reader undoes a whole row at a time (none, left, above):
    // the tests' scripts read hundreds of frames in Python.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0)
    {
        OSReport("cannot write %s: %s\n", path, std::strerror(errno));
        return false;
    }
    return true;
}

bool TVReadPng(const char* path, uint32_t* width, uint32_t* height, uint8_t* rgb, size_t capacity)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        OSReport("cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        OSReport("%s is not a readable PNG\n", path);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    // Any PNG becomes 8-bit RGB: expand palettes and grey, drop alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 3 ||
        static_cast<uint64_t>(w) * h * 3 > capacity)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        OSReport("%s is too large (%u x %u)\n", path, w, h);
        return false;
    }
    for (uint32_t y = 0; y < h; ++y)
        png_read_row(png, rgb + static_cast<size_t>(y) * w * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    *width = w;
    *height = h;
    return true;
}

bool TVOpen(const sTVSettings& settings)
{
    const sdl::cSdlCalls sdlCalls;
    pthread_mutex_lock(&sTVLock);
    sTV& tv = sTVState;
    bool ok = true;
    if (settings.dumpDir != nullptr)
    {
        if (std::strlen(settings.dumpDir) + 32 > sizeof tv.dumpDir)
        {
            OSReport("the frame directory name is too long\n");
            ok = false;
        }
        else if (prepareDirectory(settings.dumpDir))
        {
            std::snprintf(tv.dumpDir, sizeof tv.dumpDir, "%s", settings.dumpDir);
            tv.dumping = true;
        }
        else
        {
            ok = false;
        }
    }
    tv.dumpEvery = settings.dumpEvery > 0 ? settings.dumpEvery : 1;
    tv.presented = 0;
    if (ok && settings.window)
    {
        chooseVideoDriver();
        if (!sdl::loadSdl("cannot open a window"))
        {
            ok = false;
        }
        else if (gSdl.InitSubSystem(tv.subsystems = SDL_INIT_VIDEO) != 0)
        {
            OSReport("cannot open a window on %s: %s\n", displayName().c_str(), gSdl.GetError());
            ok = false;
        }
        else if (!showsOnADisplay())
        {
            OSReport("cannot open a window on %s: no display answers there (SDL found only its \"%s\" "
                     "driver, which shows nothing)\n",
                     displayName().c_str(), gSdl.GetCurrentVideoDriver());
            gSdl.QuitSubSystem(SDL_INIT_VIDEO);
            ok = false;
        }
        else
        {
            // Without game controllers the mouse and keys still play.
            if (settings.feedInput)
            {
                if (gSdl.InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
                    tv.subsystems |= SDL_INIT_GAMECONTROLLER;
                else
                    OSReport("no game controllers: %s\n", gSdl.GetError());
            }
            tv.window = true;
            tv.sdlWindow = gSdl.CreateWindow("engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                                             480, SDL_WINDOW_RESIZABLE);
            tv.renderer = tv.sdlWindow != nullptr ? gSdl.CreateRenderer(tv.sdlWindow, -1, 0) : nullptr;
            if (tv.renderer == nullptr)
            {
                OSReport("cannot open a window on %s: %s\n", displayName().c_str(), gSdl.GetError());
                closeWindow(tv);
                ok = false;
            }
        }
    }
    if (!ok)
        tv.dumping = false;
    tv.open = ok;
    tv.feedInput = ok && tv.window && settings.feedInput;
    sCloseRequested.store(false);
    pthread_mutex_unlock(&sTVLock);
    return ok;
}

void TVPresent(const sVIPresentFrame& frame, void*)
{
    const sdl::cSdlCalls sdlCalls;
    pthread_mutex_lock(&sTVLock);
    sTV& tv = sTVState;
    const bool presented = tv.open && frame.width > 0 && frame.height > 0;
    const bool written = tv.dumping && tv.presented % tv.dumpEvery == 0;
    // Without a window only the frames written are converted.
    if (presented && (tv.window || written))
        convertAndWrite(tv, frame, written, tv.presented);
    if (presented)
    {
        tv.last = frame;
        tv.lastWritten = written;
        ++tv.presented;
    }
    pthread_mutex_unlock(&sTVLock);
}

void TVWriteLastFrame()
{
    const sdl::cSdlCalls sdlCalls;
    pthread_mutex_lock(&sTVLock);
    sTV& tv = sTVState;
    if (tv.open && tv.dumping && tv.presented > 0 && !tv.lastWritten)
    {
        convertAndWrite(tv, tv.last, true, tv.presented - 1);
        tv.lastWritten = true;
    }
    pthread_mutex_unlock(&sTVLock);
}

bool TVCloseRequested()
{
    return sCloseRequested.load();
}

void TVPoll()
{
    const sdl::cSdlCalls sdlCalls;
    pthread_mutex_lock(&sTVLock);
    sTV& tv = sTVState;
    if (tv.open && tv.window)
    {
        SDL_Event event;
        while (gSdl.PollEvent(&event))
        {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
                sCloseRequested.store(true);
            if (tv.feedInput)
                feedInput(tv, event);
        }
        if (tv.feedInput)
            stepInput(tv);
        if (tv.fresh && tv.rgb != nullptr)
        {
            if (tv.texture == nullptr || tv.textureWidth != tv.width || tv.textureHeight != tv.height)
            {
                if (tv.texture != nullptr)
                    gSdl.DestroyTexture(tv.texture);
                tv.texture =
                    gSdl.CreateTexture(tv.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                       static_cast<int>(tv.width), static_cast<int>(tv.height));
                tv.textureWidth = tv.width;
                tv.textureHeight = tv.height;
                gSdl.SetWindowSize(tv.sdlWindow, static_cast<int>(tv.width), static_cast<int>(tv.height));
            }
            if (tv.texture != nullptr)
            {
                gSdl.UpdateTexture(tv.texture, nullptr, tv.rgb, static_cast<int>(tv.width * 3));
                // The renderer's pixels, which may outnumber the window's
                // units on a scaled display.
                int width = 0;
                int height = 0;
                gSdl.GetRendererOutputSize(tv.renderer, &width, &height);
                const sTVRect picture = TVPictureRect(tv.width, tv.height, width, height);
                const SDL_Rect destination{picture.x, picture.y, picture.width, picture.height};
                gSdl.RenderClear(tv.renderer); // the renderer's colour is black: the bars
                gSdl.RenderCopy(tv.renderer, tv.texture, nullptr, &destination);
                gSdl.RenderPresent(tv.renderer);
            }
            tv.fresh = false;
        }
        // After the frame: its first picture, or a new size of the window
        // (the one set above or the user's), moves the picture under a
        // mouse that may not move, before the game reads the remotes.
        if (tv.feedInput)
        {
            int width = 0;
            int height = 0;
            gSdl.GetWindowSize(tv.sdlWindow, &width, &height);
            TVInputPicture(tv.texture != nullptr
                               ? TVPictureRect(tv.textureWidth, tv.textureHeight, width, height)
                               : sTVRect());
        }
    }
    pthread_mutex_unlock(&sTVLock);
}

void TVClose()
{
    const sdl::cSdlCalls sdlCalls;
    pthread_mutex_lock(&sTVLock);
    sTV& tv = sTVState;
    closeWindow(tv);
    std::free(tv.rgb);
    tv = sTV{};
    pthread_mutex_unlock(&sTVLock);
}
