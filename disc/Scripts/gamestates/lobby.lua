-- A waiting room: keeps the arena and the herding game loaded next door,
-- moves to the arena after two seconds, or to the herding game once remote
-- 1's button 2 is pressed, or to the studio (loaded when asked for) once its
-- button 1 is.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/lobbyLevel.lua" },
    neighbouringGamestates = { "arena", "herding" },
}

local elapsed = 0
local frames = 0

function luaGamestate:onCreated()
    print("lobby: created")
end

local greeted = false
local toHerding = false
local toStudio = false

function luaGamestate:onActivated()
    toHerding = false
    toStudio = false
    elapsed = 0
    frames = 0
    print("lobby: activated")
    if not greeted then
        greeted = true
        print(string.format("lobby: player %s, best lap %d", g_save:getPlayerName(), g_save:getInt("bestLap")))
    end
end

function luaGamestate:onUpdate(dt)
    local input = g_inputManager
    if input ~= nil and input.keyMapJustPressed ~= nil and input.keyMapJustPressed[1].button_2 then
        toHerding = true
    end
    if input ~= nil and input.keyMapJustPressed ~= nil and input.keyMapJustPressed[1].button_1 and not toStudio then
        toStudio = true
        self.preloadGamestates = { "studio" }
    end
    -- Asked again each frame until the herding game or the studio has loaded.
    if toHerding then
        return "herding"
    end
    if toStudio then
        return "studio"
    end
    elapsed = elapsed + dt
    frames = frames + 1
    if frames % 60 == 1 then
        print(string.format("lobby: onUpdate frame %d", frames))
    end
    if elapsed >= 2 then
        return "arena"
    end
    return "continue"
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
