-- The lobby's level: its lights, a lamp with a shade hanging from it and a
-- note (a plain Lua entity), a camera list, scenery, characters and the
-- marker that follows remote 1's pointer, built in this order.
g_entityListsCreationOrder = {
    { name = "g_level", maxEntities = 8 },
    { name = "g_cameras", maxEntities = 2 },
    { name = "g_scenery", maxEntities = 8 },
    { name = "g_people", maxEntities = 4 },
    { name = "g_markers", maxEntities = 1 },
}

g_level = {
    data = {
        creationOrder = { { name = "lights" }, { name = "lamp" }, { name = "lampShade" }, { name = "note" } },
    },
    lights = {
        cppType = "lightingInfo",
        maxLights = 4,
        lights = {
            { enabled = true, type = "lightAmbient", colour = { r = 0.3, g = 0.3, b = 0.35, a = 1 } },
            {
                enabled = true,
                type = "lightDirectional",
                direction = { x = 0.3, y = -1, z = 0.4 },
                diffuse = { r = 1, g = 0.95, b = 0.85, a = 1 },
            },
        },
    },
    lamp = { cppType = "frame", position = { x = 0, y = 2, z = 6 } },
    -- Follows the lamp half a unit below it.
    lampShade = {
        cppType = "frame",
        writeToCppFrequency = 1,
        readFromCppFrequency = 1,
        attachedToTable = { entity = { name = "lamp" }, bone = "", offset = { x = 0, y = -0.5, z = 0 } },
    },
    note = { text = "welcome" },
}

-- The camera kind comes with the model entities.
g_cameras = {
    data = { creationOrder = { { name = "mainCamera" } } },
    mainCamera = { cppType = "camera", position = { x = 0, y = 1.5, z = 0 } },
}

g_scenery = { data = { creationOrder = { { name = "bench" } } }, bench = {} }
g_people = { data = { creationOrder = { { name = "guide" } } }, guide = {} }
g_markers = {
    data = { creationOrder = { { name = "marker" } } },
    -- A small model whose x follows the pointer's column.
    marker = {
        cppType = "basicModel",
        model = "cube",
        position = { x = 0, y = 0, z = 0 },
        scale = { x = 0.25, y = 0.25, z = 0.25 },
    },
}

g_entityLists = {
    g_level = { isActive = true },
    g_cameras = { isActive = true },
    g_scenery = { isActive = false, isRendered = true },
    g_people = { isActive = true },
    g_markers = { isActive = true, isRendered = true },
}

-- Particle effects, in a list of their own: the manager entity that
-- advances and draws every particle, sparks falling from the lamp (the
-- burst restarts whenever it ends) and smoke rising beside the bench.
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_effects", maxEntities = 3 }
g_entityLists.g_effects = { isActive = true }
g_effects = {
    data = { creationOrder = { { name = "particles" }, { name = "sparks" }, { name = "smoke" } } },
    particles = { cppType = "particleManager_quembra" },
    sparks = {
        cppType = "particleEmitter",
        quembraNamespace = "sparks",
        quembraEmitter = "Burst",
        repeatEffect = true,
        position = { x = 0, y = 2, z = 6 },
        offset = { x = 0, y = -0.5, z = 0 },
    },
    smoke = {
        cppType = "particleEmitter",
        quembraNamespace = "smoke",
        quembraEmitter = "Plume",
        position = { x = 2, y = 0, z = 8 },
    },
}

local updates = 0
local markerColumn = nil

-- The screen's columns 0 to 640 spread over x from -10 to 10.
local function columnToX(column)
    return (column - 320) / 32
end

-- The entities of a list that the native side made, by name, in name order.
local function nativeEntities(list)
    local names = {}
    for name, entity in pairs(list) do
        if type(entity) == "table" and entity.cppEntPointer ~= nil then
            names[#names + 1] = name
        end
    end
    table.sort(names)
    return #names > 0 and table.concat(names, ", ") or "none"
end

function updateEntities(dt, paused)
    updates = updates + 1
    if updates == 1 then
        print("lobby level: first updateEntities")
        print("lobby level: native in g_level: " .. nativeEntities(g_level) .. "; in g_cameras: "
            .. nativeEntities(g_cameras))
    elseif updates == 2 then
        -- Written back by the shade after its first update.
        local p = g_level.lampShade.position
        print(string.format("lobby level: the shade hangs at %.1f, %.1f, %.1f", p.x, p.y, p.z))
    end
    -- The input mirrored at the end of the last level update.
    local input = g_inputManager
    if input == nil or input.keyMap == nil then
        return
    end
    if input.keyMapJustPressed[1].button_a then
        print("lobby: A pressed on remote 1")
    end
    local remote = input.keyMap[1]
    if remote.isCursorOnScreen and remote.cursor.x ~= markerColumn then
        markerColumn = remote.cursor.x
        g_markers.marker.position.x = columnToX(markerColumn)
        print(string.format("lobby: marker at column %d", markerColumn))
    end
end
