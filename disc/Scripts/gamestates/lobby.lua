-- A waiting room: keeps the arena loaded next door and moves there after two
-- seconds.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/lobbyLevel.lua" },
    neighbouringGamestates = { "arena" },
}

local elapsed = 0
local frames = 0

function luaGamestate:onCreated()
    print("lobby: created")
end

local greeted = false

function luaGamestate:onActivated()
    elapsed = 0
    frames = 0
    print("lobby: activated")
    if not greeted then
        greeted = true
        print(string.format("lobby: player %s, best lap %d", g_save:getPlayerName(), g_save:getInt("bestLap")))
    end
end

function luaGamestate:onUpdate(dt)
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
