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

function luaGamestate:onDestroyed()
    print("lobby: destroyed")
end
