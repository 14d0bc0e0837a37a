-- Appended by the reconnect-message test to a copy of the lobby: remote 1 is
-- required from the lobby's first activation on, so that its leaving shows
-- the missing-remote message.
local remoteRequiredActivated = luaGamestate.onActivated

function luaGamestate:onActivated()
    print(string.format("lobby test: remote 1 required: %s", tostring(Lua.setWiimoteRequired(1, true))))
    remoteRequiredActivated(self)
end
