-- The studio: the host on a stage. The lobby's button 1 comes here; B goes
-- back. Keeps the lobby loaded next door. The level's script directs the
-- host (Scripts/levels/studioLevel.lua).
luaGamestate = {
    entityLists = { "@app:Scripts/levels/studioLevel.lua" },
    neighbouringGamestates = { "lobby" },
}

function luaGamestate:onCreated()
    print("studio: created")
end

function luaGamestate:onActivated()
    print("studio: activated")
    startStudioShow()
end

function luaGamestate:onUpdate(dt)
    local input = g_inputManager
    if input ~= nil and input.keyMapJustPressed ~= nil and input.keyMapJustPressed[1].button_b then
        return "lobby"
    end
    return "continue"
end

function luaGamestate:onDeactivated()
    print("studio: deactivated")
end

function luaGamestate:onDestroyed()
    print("studio: destroyed")
end
