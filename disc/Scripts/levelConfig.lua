-- The main layer's configuration: the gamestate it starts in.
levelConfig = {
    initialGamestate = "lobby",
}
