-- The herding game: the lobby comes here with the number of players in the
-- profile ("herdingPlayers"). Each activation starts a round of the level
-- (herdingStartRound); when the level's round is over (g_herdingRound.over)
-- the round's scores go into the profile ("roundScore1" to "roundScore4" and
-- the team's "roundScore") and the score screen follows. B abandons the round
-- and goes back to the lobby. Keeps the lobby and the score screen loaded next
-- door.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/herdingLevel.lua" },
    neighbouringGamestates = { "lobby", "score" },
}

-- A round that was over before this activation's round began is not this
-- round's end: the end counts only once the round has been seen running.
local roundSeenRunning = false
local leaving = nil

function luaGamestate:onCreated()
    print("herding: created")
end

function luaGamestate:onActivated()
    print("herding: activated")
    leaving = nil
    roundSeenRunning = false
    local players = math.min(math.max(g_save:getInt("herdingPlayers"), 1), 4)
    -- Each player's remote is required: while one is missing (or was never
    -- there) the round waits with the missing-remote message, and its clock,
    -- counted in the level's updates, stands still. It is in play too (only
    -- remote 1 is at the start): closing the HOME menu turns off the pointer
    -- of a remote that is not.
    for k = 1, 4 do
        Lua.setWiimoteRequired(k, k <= players)
        if k <= players then
            Lua.setWiimoteActive(k, true)
        end
    end
    if herdingStartRound ~= nil then
        herdingStartRound(players)
    end
end

local function keepScores(round)
    local total = math.floor(tonumber(round.total) or 0)
    local scores = type(round.scores) == "table" and round.scores or {}
    for k = 1, 4 do
        g_save:setInt("roundScore" .. k, math.floor(tonumber(scores[k]) or 0))
    end
    g_save:setInt("roundScore", total)
end

function luaGamestate:onUpdate(dt)
    -- B also while the score screen is asked for: one whose script did not
    -- load never comes, and the round's last screen stays meanwhile.
    local input = g_inputManager
    if input ~= nil and input.keyMapJustPressed ~= nil and input.keyMapJustPressed[1].button_b then
        leaving = "lobby"
    end
    if leaving ~= nil then
        -- Asked again each frame until the gamestate has loaded.
        return leaving
    end
    local round = g_herdingRound
    if round == nil or not round.over then
        roundSeenRunning = true
    elseif roundSeenRunning then
        keepScores(round)
        leaving = "score"
        return leaving
    end
    return "continue"
end

function luaGamestate:onDeactivated()
    print("herding: deactivated")
end

function luaGamestate:onDestroyed()
    print("herding: destroyed")
end
