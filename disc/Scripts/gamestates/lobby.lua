-- The lobby, the game's hub: the host greets the player (its level directs
-- it) and the HUD offers "play" and a count of players. A on the "play"
-- prompt starts the herding game with one player for each connected remote;
-- A on a count of 1 to 4 starts it with that many. Remote 1's button 2 starts
-- it as the prompt does, its button 1 goes to the studio (loaded when asked
-- for) and its + button to the arena. Keeps the arena and the herding game
-- loaded next door.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/lobbyLevel.lua" },
    neighbouringGamestates = { "arena", "herding" },
}

local frames = 0

function luaGamestate:onCreated()
    print("lobby: created")
end

local greeted = false
-- The gamestate chosen, asked for every frame until the switch is made. A
-- gamestate whose script did not load is never switched to: a later press
-- chooses again, and the lobby goes on meanwhile.
local leaving = nil
-- The studio has been asked for since the lobby last came back from it: one
-- copy at most, however often a press chooses it.
local studioAsked = false
-- The herding round's music takes the music system over, and the title
-- cue still counts itself as playing: back from a round, the lobby stops it
-- and asks for it again two updates later, so that the title comes back.
local titleRestart = 0

function luaGamestate:onActivated()
    -- Remote 1 is the lobby's own: while it is missing the game waits with
    -- the missing-remote message. The last round's other players' remotes
    -- are no longer needed.
    for k = 1, 4 do
        Lua.setWiimoteRequired(k, k == 1)
    end
    if leaving == "herding" and g_audio ~= nil and g_audio.titleMusic ~= nil then
        g_audio.titleMusic.isPlaying = false
        titleRestart = 2
    end
    -- The studio is loaded only when asked for: back from it, it goes, or
    -- each visit would leave another copy loaded.
    if leaving == "studio" then
        self.unloadGamestates = { "studio" }
        studioAsked = false
    end
    leaving = nil
    frames = 0
    print("lobby: activated")
    if not greeted then
        greeted = true
        print(string.format("lobby: player %s, best lap %d", g_save:getPlayerName(), g_save:getInt("bestLap")))
    end
    print(string.format("lobby: best score %d", g_save:getInt("bestScore")))
    if startLobbyShow ~= nil then
        startLobbyShow()
    end
end

-- One player for each connected remote, at least one.
local function connectedPlayers()
    local players = 0
    for k = 1, 4 do
        if Lua.isControllerConnected(k) then
            players = players + 1
        end
    end
    return math.max(players, 1)
end

-- The count of players a press of A on the HUD chooses ("play": the
-- connected remotes), or nil when no remote pressed A on a choice.
local function chosenPlayers(input)
    if lobbyChoiceAt == nil then
        return nil
    end
    for k = 1, 4 do
        local pressed, remote = input.keyMapJustPressed[k], input.keyMap[k]
        if pressed ~= nil and pressed.button_a and remote ~= nil and remote.isCursorOnScreen then
            local choice = lobbyChoiceAt(remote.cursor.x, remote.cursor.y)
            if choice == "play" then
                return connectedPlayers()
            elseif choice ~= nil then
                return choice
            end
        end
    end
    return nil
end

function luaGamestate:onUpdate(dt)
    if titleRestart > 0 then
        titleRestart = titleRestart - 1
        if titleRestart == 0 then
            g_audio.titleMusic.isPlaying = true
        end
    end
    local input = g_inputManager
    if input ~= nil and input.keyMapJustPressed ~= nil and input.keyMap ~= nil then
        local remote1 = input.keyMapJustPressed[1]
        local players = chosenPlayers(input)
        if players == nil and remote1.button_2 then
            players = connectedPlayers()
        end
        if players ~= nil then
            g_save:setInt("herdingPlayers", players)
            print(string.format("lobby: herding for %d player%s", players, players == 1 and "" or "s"))
            leaving = "herding"
        elseif remote1.button_1 then
            if not studioAsked then
                self.preloadGamestates = { "studio" }
                studioAsked = true
            end
            leaving = "studio"
        elseif remote1.button_plus then
            leaving = "arena"
        end
    end
    frames = frames + 1
    if frames % 60 == 1 then
        print(string.format("lobby: onUpdate frame %d", frames))
    end
    -- Asked again each frame until the gamestate has loaded.
    return leaving or "continue"
end

function luaGamestate:onDeactivated()
    print(string.format("lobby: deactivated after %d frames", frames))
end

-- Drawn over the level every frame: a yellow band along the bottom, right of
-- the HUD's panel (a spark stretched across), the A button's icon at the
-- left and a spark turned an eighth of a turn at the right, both below the
-- HUD's top row. The screen's size and shape are reported once.
local reported = false

function luaGamestate:onRender(graphics)
    if not reported then
        reported = true
        print(string.format("lobby: screen %d x %d, widescreen %s", Lua.getScreenWidth(), Lua.getScreenHeight(),
            tostring(Lua.isInWidescreen())))
    end
    graphics:resetRenderStates()
    graphics:drawRect("spark", 160, 416, Lua.getScreenWidth() - 160, 32, 1, 1, 0.9, 0.8, 0.1, 1)
    graphics:drawRect("icon_AButtonSmall", 16, 96, 64, 64, 1, 1)
    graphics:drawRectRotated("spark", 496, 96, 64, 64, 1, 1, 0.785)
end

function luaGamestate:onDestroyed()
    print("lobby: destroyed")
end
