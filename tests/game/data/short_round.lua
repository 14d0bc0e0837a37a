-- Appended by the game-flow tests to a copy of the herding level, after a
-- line that sets shortRoundScores (the four players' scores): a round of two
-- seconds of game time that ends with those scores, through the level's
-- interface to its gamestate (herdingStartRound, g_herdingRound and the
-- "round over" line). The level's own round still starts and updates
-- underneath; only its end and scores are the test's.
local shortRoundClock = 0
local shortRoundRunning = false
local shortRoundUpdate = updateEntities
local levelStartRound = herdingStartRound

function herdingStartRound(players)
    levelStartRound(players)
    print(string.format("herding test: a round for %d players", players))
    shortRoundClock = 0
    shortRoundRunning = true
    g_herdingRound = { over = false, total = 0, scores = { 0, 0, 0, 0 } }
end

function updateEntities(dt, paused)
    shortRoundUpdate(dt, paused)
    if not shortRoundRunning or paused then
        return
    end
    shortRoundClock = shortRoundClock + dt
    if shortRoundClock >= 2 then
        shortRoundRunning = false
        local total = 0
        for k = 1, 4 do
            total = total + shortRoundScores[k]
        end
        g_herdingRound = { over = true, total = total, scores = shortRoundScores }
        print(string.format("herding: round over, score %d", total))
    end
end
