// The sticker board: round stickers pushed apart where they overlap and back
// inside the board where they stick out, by a small relaxation.
#pragma once

namespace Script
{
class cScript;
}

namespace Lua
{
namespace StickerBoard
{

constexpr int kMaxStickers = 16;

struct sStickerInfo
{
    float mX;
    float mY;
    float mRotation;
    float mVelX;
    float mVelY;
};

// Solves the table on top of the script's stack and writes the positions
// back; the result of updateConstraints.
bool updateStickerConstraintsOnStack(Script::cScript& script, int iterations, float step, float radius, float left,
                                     float top, float width, float height);
// The first kMaxStickers table entries of the table on top of the stack, in
// traversal order; further entries are left to the script unchanged.
void readStickers(Script::cScript& script, sStickerInfo* stickers, int& count);
void writeStickers(Script::cScript& script, const sStickerInfo* stickers, int count);
// One iteration, then more while one moved and fewer than `iterations` ran;
// true when the last one settled.
bool updateConstraints(sStickerInfo* stickers, int count, int iterations, float step, float radius, float left,
                       float top, float width, float height);

} // namespace StickerBoard
} // namespace Lua
