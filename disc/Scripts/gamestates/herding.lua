-- The herding game: the lobby's button 2 comes here; B goes back. Keeps the
-- lobby loaded next door.
luaGamestate = {
    entityLists = { "@app:Scripts/levels/herdingLevel.lua" },
    neighbouringGamestates = { "lobby" },
}

function luaGamestate:onCreated()
    print("herding: created")
end

function luaGamestate:onActivated()
    print("herding: activated")
end

function luaGamestate:onUpdate(dt)
    local input = g_inputManager
    if input ~= nil and input.keyMapJustPressed ~= nil and input.keyMapJustPressed[1].button_b then
        return "lobby"
    end
    return "continue"
end

function luaGamestate:onDeactivated()
    print("herding: deactivated")
end

function luaGamestate:onDestroyed()
    print("herding: destroyed")
end
