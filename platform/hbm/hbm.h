// Home-button menu stand-in. The console's library shows its own menu over
// the game when HOME is pressed; this one draws a plain panel through the
// graphics stand-in with three buttons, "Close", "System menu" and "Reset",
// which the pointer of any remote picks with A; B or HOME closes the menu.
// Of the data files the game hands over only the layout archive is read (for
// the buttons' labels, below); the others are kept but not read beyond their
// presence (their sizes).
//
// The layout archive, the one of the console's language, is the stand-in's
// own form: text, one "key = label" a line, the keys "close", "systemMenu"
// and "reset" naming the three buttons' labels in UTF-8 ('#' begins a comment
// line; blank lines and spaces about the key and the label do not count; of
// two lines for one button the later counts). The labels are drawn in the
// console's font, which holds Latin-1: another character draws as the font's
// "?". A label the archive does not give stays English, as does every label
// of a menu created without an archive. A line that is not understood (no
// "=", another key, an empty label, a label of more than 31 characters or
// with a control character, bytes that are not UTF-8) is reported on the
// debug report channel with its line number, and its label stays English; one
// line reports them all.
//
// Each remote's pointer has a mark over the menu, above the panel and its
// buttons: a ring about the place where HBMCalc looks for the button under
// that pointer, 8 to 14 layout units from it in the remote's colour (remote
// 1 blue 32, 144, 255; 2 red 240, 56, 56; 3 green 56, 200, 72; 4 purple
// 176, 88, 255), edged 2 units on both sides in the labels' dark 24, 24, 40,
// so that it shows on the lit button and on the game alike; its middle is
// left open. A remote that gives nothing (kpad null) or whose pointer is off
// the screen (pointerValid 0) has none. The marks are those of the last
// HBMCalc; HBMInit clears them.
//
// The record layouts below are the stand-in's own. Coordinates are the
// menu's layout units, as the game's projection sets them up: the origin in
// the middle of the screen, x to the right, y upwards, the screen 608 × 456
// units at 4:3.
#pragma once

#include <cstdint>

#include "platform/wpad/wpad_record.h"

// What the game hands to HBMCreate.
struct HBMDataInfo
{
    void* layoutBuf;      // the layout archive of the console language
    uint32_t layoutSize;
    void* spkSeBuf;       // the speaker's sound archive
    uint32_t spkSeSize;
    void* msgBuf;         // the message table
    uint32_t msgSize;
    void* configBuf;      // the configuration file
    uint32_t configSize;
    int32_t region;       // the console language
    void* mem;            // the library's work memory
    uint32_t memSize;
    float tvFormatFactor; // 1.0 NTSC and EuRGB60, 1.2 PAL
    float adjustX;        // horizontal aspect adjustment (1.3684211 at 16:9)
    float adjustY;
    float frameDelta;
};

// One remote as the game passes it each frame: its newest status, or none.
struct HBMKPadData
{
    const KPADStatus* kpad; // null: the remote gives nothing this frame
    float posX;             // pointer, -1 to 1 across the screen
    float posY;             // -1 to 1 down the screen
    int32_t useDevice;      // the extension type
};

struct HBMControllerData
{
    HBMKPadData wiiCon[4];
};

// HBMCalc's answers.
enum HBMSelectBtnNum : int32_t
{
    HBM_SELECT_NULL = -1,       // the menu is still open
    HBM_SELECT_CLOSE = 0,       // "Close"
    HBM_SELECT_SYSTEM_MENU = 1, // "System menu"
    HBM_SELECT_RESET = 2,       // "Reset"
    HBM_SELECT_BACK = 3,        // B
    HBM_SELECT_HOME = 4,        // HOME
};

void HBMCreate(const HBMDataInfo* info);
void HBMCreateSound(void* soundData, void* memory, uint32_t memorySize);
// The menu opens: nothing highlighted, no button held from before counts.
void HBMInit();
void HBMSetAdjustFlag(bool adjust);
void HBMUpdateSound();
// One frame of the menu: the button under a pointer is highlighted; A on a
// button, B or HOME (each on the frame it goes down) answer it.
HBMSelectBtnNum HBMCalc(const HBMControllerData* controllers);
// The panel and the pointers' marks, through the graphics stand-in, with the
// projection and the position matrix the caller has loaded.
void HBMDraw();
void HBMStartBlackOut();
void HBMDeleteSound();
void HBMDelete();

// Host only, for tests and the program's record.
// Answers queued here are returned by the next HBMCalc calls, in order,
// before the remotes are looked at.
void HBMHostQueueAnswer(HBMSelectBtnNum answer);
struct sHBMHostState
{
    bool created = false;
    bool soundCreated = false;
    bool adjust = false;
    bool blackOut = false;
    int initCount = 0;
    int calcCount = 0;
    int drawCount = 0;
    int soundUpdates = 0;
    int highlighted = -1; // the button under a pointer: 0 to 2, or -1
    HBMDataInfo info{};
};
sHBMHostState HBMHostGetState();
// The button rectangles in layout units: left, top, right, bottom (y up).
struct sHBMHostRect
{
    float left, top, right, bottom;
};
sHBMHostRect HBMHostGetButtonRect(int button);
// The label of a button (0 to 2) as drawn, in Latin-1; empty for another
// number.
const char* HBMHostGetLabel(int button);
sHBMHostRect HBMHostGetPanelRect();
void HBMHostReset();
