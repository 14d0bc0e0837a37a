-- The lobby's level: a scenery list, a list of characters and the marker
-- that follows remote 1's pointer, built in this order.
g_entityListsCreationOrder = {
    { name = "g_scenery", maxEntities = 8 },
    { name = "g_people", maxEntities = 4 },
    { name = "g_markers", maxEntities = 1 },
}

g_scenery = { data = { creationOrder = { "bench" } } }
g_people = { data = { creationOrder = { "guide" } } }
g_markers = {
    data = { creationOrder = { "marker" } },
    -- A small model whose x follows the pointer's column.
    marker = {
        cppType = "basicModel",
        model = "cube",
        position = { x = 0, y = 0, z = 0 },
        scale = { x = 0.25, y = 0.25, z = 0.25 },
    },
}

g_entityLists = {
    g_scenery = { isActive = false, isRendered = true },
    g_people = { isActive = true },
    g_markers = { isActive = true, isRendered = true },
}

local updates = 0
local markerColumn = nil

-- The screen's columns 0 to 640 spread over x from -10 to 10.
local function columnToX(column)
    return (column - 320) / 32
end

function updateEntities(dt, paused)
    updates = updates + 1
    if updates == 1 then
        print("lobby level: first updateEntities")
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
