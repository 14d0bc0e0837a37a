-- The arena: two cubes framed by an automatic camera; keeps the lobby loaded
-- next door and goes back after three seconds.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/arenaLevel.lua" },
    neighbouringGamestates = { "lobby" },
}

local elapsed = 0
local frames = 0

function luaGamestate:onCreated()
    print("arena: created")
end

function luaGamestate:onActivated()
    elapsed = 0
    frames = 0
    print("arena: activated")
end

function luaGamestate:onUpdate(dt)
    elapsed = elapsed + dt
    frames = frames + 1
    if frames % 60 == 1 then
        print(string.format("arena: onUpdate frame %d", frames))
    end
    if elapsed >= 3 then
        return "lobby"
    end
    return "continue"
end

function luaGamestate:onDeactivated()
    print(string.format("arena: deactivated after %d frames", frames))
end

function luaGamestate:onDestroyed()
    print("arena: destroyed")
end
