-- The player profile's values on a new game: each section names the type
-- its keys are stored as (tables and the player's name cannot be set here).
g_defaultSaveData = {
    strings = {
        lastGamestate = "lobby",
    },
    bools = {
        seenIntro = false,
        rumbleOn = true,
    },
    floats = {
        musicVolume = 0.8,
    },
    ints = {
        bestLap = 90,
        visits = 0,
        -- The herding game: how many play the next round (the lobby sets
        -- it), the last round's scores (player 1 to 4 and the team's total)
        -- and the best team total of every round so far.
        herdingPlayers = 1,
        roundScore1 = 0,
        roundScore2 = 0,
        roundScore3 = 0,
        roundScore4 = 0,
        roundScore = 0,
        bestScore = 0,
    },
}
