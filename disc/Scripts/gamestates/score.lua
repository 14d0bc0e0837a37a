-- The score screen after a herding round: each player's score, the team's
-- total and the best score from the profile. A total above the best becomes
-- the new best ("bestScore"); the profile is saved either way, with the
-- round's scores. A on any remote, or five seconds, go back to the lobby,
-- which it keeps loaded next door.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/scoreLevel.lua" },
    neighbouringGamestates = { "lobby" },
}

local SHOWN_SECONDS = 5
local elapsed = 0
local leaving = nil

function luaGamestate:onCreated()
    print("score: created")
end

function luaGamestate:onActivated()
    print("score: activated")
    elapsed = 0
    leaving = nil
    local players = math.min(math.max(g_save:getInt("herdingPlayers"), 1), 4)
    local scores = {}
    for k = 1, 4 do
        scores[k] = g_save:getInt("roundScore" .. k)
    end
    local total = g_save:getInt("roundScore")
    local best = g_save:getInt("bestScore")
    local newBest = total > best
    if newBest then
        best = total
        g_save:setInt("bestScore", best)
    end
    Lua.saveGame()
    print(string.format("score: round %d", total))
    print(string.format("score: best %d", best))
    if newBest then
        print("score: a new best")
    end
    showScores(scores, players, total, best, newBest)
end

function luaGamestate:onUpdate(dt)
    elapsed = elapsed + dt
    local input = g_inputManager
    if leaving == nil and input ~= nil and input.keyMapJustPressed ~= nil then
        for k = 1, 4 do
            if input.keyMapJustPressed[k] ~= nil and input.keyMapJustPressed[k].button_a then
                leaving = "lobby"
            end
        end
    end
    if elapsed >= SHOWN_SECONDS then
        leaving = "lobby"
    end
    -- Asked again each frame until the lobby has loaded.
    return leaving or "continue"
end

function luaGamestate:onDeactivated()
    print("score: deactivated")
end

function luaGamestate:onDestroyed()
    print("score: destroyed")
end
