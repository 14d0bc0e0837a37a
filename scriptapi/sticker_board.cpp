/*
 * Reads up to kMaxStickers sticker entries, each with a desired centre and a rotation, from a Lua
 * table on the script's stack. It relaxes them by pairwise repulsion and wall forces, then writes
 * the positions back into the same entries. updateStickerConstraints finds that table by path and
 * key through the state's global function record. It pops the look-up's values whether or not the
 * table was found.
 */
#include "scriptapi/sticker_board.h"

#include <cmath>

extern "C"
{
#include "lua.h"
}

#include "foundation/maths/vector2.h"
#include "game/script/script.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"

namespace Lua
{
namespace StickerBoard
{

namespace
{

constexpr float kPairForce = 200.0f;
constexpr float kPairSharpness = 5.0f;
constexpr float kWallForce = 200.0f;
constexpr float kSettleThreshold = 0.001f;
constexpr float kMinimumDistance = 0.01f;

// Calls `visit` with each sticker entry (a table) pushed on top, in the
// traversal order, for at most kMaxStickers entries.
template <class tVisit>
void forEachSticker(Script::cScript& script, tVisit visit)
{
    lua_State* L = script.getLuaState();
    // Room for the key and value that lua_next pushes.
    lua_checkstack(L, 2);
    int index = 0;
    lua_pushnil(L);
    // The table must be on top on entry; after the nil key is pushed, the table is at -2.
    while (lua_next(L, -2) != 0)
    {
        // Entries that are not tables are skipped without taking an index. Tables beyond
        // kMaxStickers are skipped too, so writeStickers must see the table unchanged to match
        // entries by index.
        if (lua_istable(L, -1) && index < kMaxStickers)
            visit(index++);
        lua_pop(L, 1);
    }
}

} // namespace

void readStickers(Script::cScript& script, sStickerInfo* stickers, int& count)
{
    count = 0;
    forEachSticker(script, [&](int i) {
        cFxVector2 position(0.0f, 0.0f);
        script.stackReadXy("desiredCenterPos", position);
        float rotation = 0.0f;
        // The rotation stays 0 unless the read fills it.
        script.tryStackReadFloat("rotation", rotation);
        stickers[i].mX = position.x;
        stickers[i].mY = position.y;
        stickers[i].mRotation = rotation;
        // The count ends as the number of table entries read, at most kMaxStickers.
        count = i + 1;
    });
}

void writeStickers(Script::cScript& script, const sStickerInfo* stickers, int count)
{
    forEachSticker(script, [&](int i) {
        // Entries read but beyond `count` are left untouched.
        if (i >= count)
            return;
        script.stackWriteXy("desiredCenterPos", cFxVector2(stickers[i].mX, stickers[i].mY));
        script.stackWriteFloat("rotation", stickers[i].mRotation);
    });
}

bool updateConstraints(sStickerInfo* stickers, int count, int iterations, float step, float radius, float left,
                       float top, float width, float height)
{
    const float touching = 2.0f * radius;
    bool settled = false;
    int done = 0;
    // Velocities are rebuilt from zero each iteration, so a move is always this iteration's force
    // times `step`. The loop runs at least once, even when `iterations` is zero or less.
    do
    {
        for (int i = 0; i < count; ++i)
            stickers[i].mVelX = stickers[i].mVelY = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            sStickerInfo& a = stickers[i];
            for (int j = i + 1; j < count; ++j)
            {
                sStickerInfo& b = stickers[j];
                const float dx = b.mX - a.mX;
                const float dy = b.mY - a.mY;
                const float squared = dx * dx + dy * dy;
                // Only overlapping pairs push; pairs exactly touching or apart are skipped. The
                // negated test also skips a NaN distance.
                if (!(squared < touching * touching))
                    continue;
                const float distance = std::sqrt(squared);
                // Stickers closer than kMinimumDistance are separated along x: `a` to the left,
                // `b` to the right.
                const float dirX = distance < kMinimumDistance ? 1.0f : dx / distance;
                const float dirY = distance < kMinimumDistance ? 0.0f : dy / distance;
                // The push grows from 0 at touching towards kPairForce as the centres meet. Half
                // overlap, with distance equal to the radius, gives 200 × (1 − 1/e^2.5), about
                // 184.
                const float push =
                    kPairForce * (1.0f - 1.0f / std::exp(kPairSharpness * (touching - distance) / touching));
                a.mVelX -= dirX * push;
                a.mVelY -= dirY * push;
                b.mVelX += dirX * push;
                b.mVelY += dirY * push;
            }
            // `k` is 1.0 at rotations that are multiples of a quarter turn and 1.41 at an eighth
            // turn. The wall margin therefore lies between one and 1.41 radii.
            const float k = 1.205f - 0.205f * std::cos(4.0f * a.mRotation);
            const float margin = radius * k;
            const float minX = left + margin, maxX = left + width - margin;
            const float minY = top + margin, maxY = top + height - margin;
            // A zero radius has no wall force (it would divide by zero).
            if (radius != 0.0f)
            {
                // The force is proportional to the overshoot in radii. With a radius of 10, a
                // sticker 5 past `minX` gains 200 × 5 / 10 = 100.
                if (a.mX < minX)
                    a.mVelX += kWallForce * (minX - a.mX) / radius;
                if (a.mX > maxX)
                    a.mVelX -= kWallForce * (a.mX - maxX) / radius;
                if (a.mY < minY)
                    a.mVelY += kWallForce * (minY - a.mY) / radius;
                if (a.mY > maxY)
                    a.mVelY -= kWallForce * (a.mY - maxY) / radius;
            }
        }
        settled = true;
        for (int i = 0; i < count; ++i)
        {
            const float moveX = stickers[i].mVelX * step;
            const float moveY = stickers[i].mVelY * step;
            stickers[i].mX += moveX;
            stickers[i].mY += moveY;
            // The board is settled only when every sticker's squared move is at most
            // kSettleThreshold. Moves are applied either way.
            if (moveX * moveX + moveY * moveY > kSettleThreshold)
                settled = false;
        }
        ++done;
    } while (!settled && done < iterations);
    return settled;
}

bool updateStickerConstraintsOnStack(Script::cScript& script, int iterations, float step, float radius, float left,
                                     float top, float width, float height)
{
    // Zeroed, so velocities start at 0 and unread slots stay zero.
    sStickerInfo stickers[kMaxStickers] = {};
    int count = 0;
    readStickers(script, stickers, count);
    const bool settled = updateConstraints(stickers, count, iterations, step, radius, left, top, width, height);
    writeStickers(script, stickers, count);
    return settled;
}

} // namespace StickerBoard

bool updateStickerConstraints(lua_State* L, const char* path, const char* key, int iterations, float step,
                              float radius, float left, float top, float width, float height)
{
    Script::cScript* script = getLuaGlobalFunction(L)->mScript;
    // Without a script, the board counts as settled and the stack is not touched.
    if (script == nullptr)
        return true;
    int depth = 0;
    const bool found = script->jumpToTable(path, key, false, depth) && lua_istable(L, -1);
    const bool result = found ? StickerBoard::updateStickerConstraintsOnStack(*script, iterations, step, radius, left,
                                                                              top, width, height)
                              : true;
    // The stack is popped by depth plus one whether or not the table was found.
    lua_pop(L, depth + 1);
    return result;
}

} // namespace Lua
