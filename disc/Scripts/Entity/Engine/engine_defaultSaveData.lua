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
    },
}
