-- The lobby's level: a scenery list and a list of characters, built in this
-- order.
g_entityListsCreationOrder = {
    { name = "g_scenery", maxEntities = 8 },
    { name = "g_people", maxEntities = 4 },
}

g_scenery = { data = { creationOrder = { "bench" } } }
g_people = { data = { creationOrder = { "guide" } } }

g_entityLists = {
    g_scenery = { isActive = false, isRendered = true },
    g_people = { isActive = true },
}

local updates = 0

function updateEntities(dt, paused)
    updates = updates + 1
    if updates == 1 then
        print("lobby level: first updateEntities")
    end
end
