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

function luaGamestate:onActivated()
    elapsed = 0
    frames = 0
    print("lobby: activated")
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
