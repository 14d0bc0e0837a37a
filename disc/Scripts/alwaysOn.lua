-- The always-on state's script: it runs for the whole game beside every
-- gamestate. "g_alwaysOn" lists its entities: the camera the cursor's scene
-- is drawn with ("CursorCamera", found by name). "g_alwaysOnSettings": the
-- pointer's cursor is drawn as a texture of the "Permanent" group
-- (textureConfig.lua).
g_alwaysOnSettings = {
    useTextureForCursor = true,
}

g_alwaysOn = {
    data = { creationOrder = { { name = "CursorCamera" } } },
    CursorCamera = {
        cppType = "camera",
        position = { x = 0, y = 0, z = -10 },
        lookAtPoint = { x = 0, y = 0, z = 0 },
        fov = 1.0,
        nearClip = 0.5,
        farClip = 100,
    },
}

-- Each frame: the time step, the pointer's position in pixels (0, 0 when it
-- is off the screen), the cursor layer, its cursor type and the remote's roll.
function onUpdate(dt, x, y, layer, cursorType, rotation)
end

function onRender()
end
