-- The main layer's configuration: the gamestate it starts in, and the
-- levels a fast start (appConfig.fastLevelLoading) may name.
levelConfig = {
    initialGamestate = "lobby",
    levels = { "lobbyLevel", "arenaLevel" },
}
