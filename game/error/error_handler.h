// The disc and flash error handler. When the disc cannot be read (cover open,
// wrong disc, unreadable) or the flash memory reports a save error, the game
// stops on a full-screen message until the condition clears, then carries on
// where it was. It is the file layer's error callback (main installs
// gErrorInterface); the always-on state calls it for the disc check and the
// flash errors.
//
// The waiting loops draw their own frames, outside the frame loop; each of
// them counts as a frame of the run (frame limit, frame dumps, input replay).
// Called on another thread than the main thread, the handler hands its
// waiting loop to the main thread, which runs it at its next safe point
// (between frames or in a wait) and alone presents pictures in the window;
// only when the main thread comes to none in time is it parked (cooperative
// suspension) and the loop run on the calling thread, so that the two never
// draw at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/files/file.h"
#include "foundation/text/string.h"

struct DVDFileInfo;

namespace Error
{

class cErrorHandler : public cFxFile::cErrorCallbackInterface
{
public:
    static constexpr int kProbeBytes = 32;
    static constexpr int kRomTextBytes = 1000;
    static constexpr int kMaxNandKey = 29;
    static constexpr const char* kProbePath = "scripts/dvdReadFile.txt";

    // Nonzero (true) gives up the failed file operation, 0 retries it. A
    // path that maps to no file system gives up at once; anything else waits
    // on the error screen while the drive reports an error, then retries.
    int handleError(const cFxFileHandle* handle, eErrorType type) override;
    // Blocks while the save system reports a flash error; holding A
    // acknowledges it. A fatal one stops the console.
    void handleNandErrors() const;
    // The probe's read buffer and file record, allocated once.
    void initialise();
    // Starts a 32-byte read of the probe file so that the drive reports its
    // state; false when one is under way already or it could not start.
    bool performDVDAccess();
    static void peformDVDAccessCallback(std::int32_t result, DVDFileInfo* file);

    // The console's fatal-error screen with the localised text (a disc key's
    // built-in text, else the string database's); never returns.
    [[noreturn]] void displayFatalError(cFxString<char> key) const;
    // One complete error frame.
    void displayError(cFxString<char> key, bool useRomFont) const;
    void displayErrorAlreadyLocalised(cFxString<char16_t> text, bool useRomFont) const;

    static std::atomic<bool> m_DVDCallbackInProgress;

private:
    // The loop of the disc errors: one frame a turn until the drive reports
    // neither an error nor busy.
    void waitWhileTheDriveReportsAnError() const;
    // The same loop handed to the main thread (handler: this).
    static void waitOnTheMainThread(void* handler);
    // Between two turns of a waiting loop: the "not available" icon's clock,
    // the input, and a HOME press shown as the icon.
    void updateBetweenFrames(float dt) const;

    unsigned char* mReadBuffer = nullptr;
    DVDFileInfo* mFileInfo = nullptr;
};

extern cErrorHandler gErrorInterface;

// The console's fatal-error screen, the OS stand-in's fatal hook
// (OSHostSetFatalHook), which the program installs: on the main thread, the
// text (Latin-1) in the ROM font, white on black, drawn as the run's last
// picture (written as a frame image whatever the images' interval); in a
// window it stays until the window is closed or power is pressed. It returns
// at once before the display and the ROM font are up.
void showFatalScreen(const char* text);

// Breaks each line of 8-bit text wider than `width` pixels in the ROM font
// at its last space that fits, or at its first space when none does.
void wrapRomText(char* text, int width);

// The low byte of each unit, up to the end or the first unit whose low byte
// is 0, cut to size - 1 characters.
void reduceTo8Bit(const cFxString<char16_t>& text, char* out, int size);

} // namespace Error
