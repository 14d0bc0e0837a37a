-- The arena's level: a floor, a big cube and a small one on a pillar, each
-- marked by a point of interest (invisible unless the debug menu shows
-- them), framed by an automatic camera that stands beyond the more important
-- one, looking past it at the big one.
g_entityListsCreationOrder = {
    { name = "g_level", maxEntities = 8 },
    { name = "g_cameras", maxEntities = 1 },
}

local near = { x = -2, y = 1.5, z = 4 }
local far = { x = 2, y = 2, z = -3 }
local big = { x = 2.5, y = 2.5, z = 2.5 }

g_level = {
    data = {
        creationOrder = {
            { name = "lights" }, { name = "floor" }, { name = "pedestal" }, { name = "nearCube" }, { name = "farCube" },
            { name = "nearPoint" }, { name = "farPoint" },
        },
    },
    lights = {
        cppType = "lightingInfo",
        maxLights = 2,
        lights = {
            { enabled = true, type = "lightAmbient", colour = { r = 0.35, g = 0.35, b = 0.35, a = 1 } },
            {
                enabled = true,
                type = "lightDirectional",
                direction = { x = -0.4, y = -1, z = 0.3 },
                diffuse = { r = 1, g = 1, b = 1, a = 1 },
            },
        },
    },
    floor = { cppType = "basicModel", model = "@app:Models/floor" },
    pedestal = { cppType = "basicModel", model = "@app:Models/pillar", position = { x = 2, y = -3, z = -3 } },
    nearCube = {
        cppType = "basicModel",
        model = "@app:Models/cube",
        loadTextureGroup = false,
        position = near,
        scale = big,
    },
    farCube = { cppType = "basicModel", model = "@app:Models/cube", loadTextureGroup = false, position = far },
    nearPoint = {
        cppType = "pointOfInterest",
        model = "@app:Models/cube",
        loadTextureGroup = false,
        priority = 1,
        position = near,
        scale = big,
    },
    farPoint = {
        cppType = "pointOfInterest",
        model = "@app:Models/cube",
        loadTextureGroup = false,
        priority = 3,
        position = far,
    },
}

-- Drawn first; it places itself in its first update.
g_cameras = {
    data = { creationOrder = { { name = "autoCamera" } } },
    autoCamera = {
        cppType = "cameraAuto",
        renderPriority = 0,
        writeToCppFrequency = 1,
        cameraDistance = 8,
        fov = 1.1,
        nearClip = 0.5,
        farClip = 100,
    },
}

g_entityLists = {
    g_level = { isActive = true },
    g_cameras = { isActive = true },
}

-- Scene effects: a list of its own, made first so that it is drawn first.
-- The camera impostor lays the arena's background picture over the whole
-- screen (its onRender draws the caption on top and returns false: the
-- automatic camera frames the models, not the picture's camera); the fog
-- then greys the far models; the line renderer, drawn after the models,
-- puts a marker and a wire sphere round the big cube through the camera
-- "cursorCamera" of g_cameras, which follows the automatic camera.
dofile("@app:Scripts/Entity/Classes/game/class_linerenderer.lua")

table.insert(g_entityListsCreationOrder, 1, { name = "g_sceneEffects", maxEntities = 3 })
for _, list in ipairs(g_entityListsCreationOrder) do
    if list.name == "g_cameras" then
        list.maxEntities = list.maxEntities + 1
    end
end
g_entityLists.g_sceneEffects = { isActive = true }

g_sceneEffects = {
    data = { creationOrder = { { name = "backdrop" }, { name = "fog" }, { name = "lines" } } },
    backdrop = {
        cppType = "cameraImpostor",
        renderPriority = 0,
        updatePriority = 3,
        backgroundTextureGroup = "@app:Textures/Backgrounds/arena",
        backgroundTexture = "arenaSky_0",
        colour = { r = 1, g = 1, b = 1, a = 1 },
        fieldOfView = 1.1,
        position = { x = 0, y = 3, z = -12 },
        orientation = { x = 0.2, y = 0, z = 0 },
    },
    fog = {
        cppType = "effectFog",
        renderPriority = 0,
        isActive = true,
        startDistance = 8,
        endDistance = 30,
        colour = { r = 0.78, g = 0.86, b = 0.92, a = 1 },
    },
    lines = LineRenderer:new({ renderPriority = 10 }),
}

function g_sceneEffects.backdrop:onRender(graphics)
    graphics:drawRect("arenaCaption", 256, 16, 128, 32, 1, 1)
    return false
end

-- Not drawn itself: the line renderer applies it around its lines.
g_cameras.cursorCamera = { cppType = "camera", doCppRender = false, writeToCppFrequency = 1, fov = 1.1,
    nearClip = 0.5, farClip = 100 }
table.insert(g_cameras.data.creationOrder, { name = "cursorCamera" })

-- The marker and the sphere go in once, at the first update (the renderer
-- makes its buffer after registerWithCPP): lines stay until reset.
local linesAdded = false
local updateEntitiesBeforeEffects = updateEntities
function updateEntities(dt, paused)
    if updateEntitiesBeforeEffects then
        updateEntitiesBeforeEffects(dt, paused)
    end
    if not linesAdded then
        linesAdded = true
        g_sceneEffects.lines:addMarker(near.x, near.y, near.z, 2 * big.x + 3)
        g_sceneEffects.lines:addSphere(near.x, near.y, near.z, big.x * 1.8)
    end
    local auto, cursor = g_cameras.autoCamera, g_cameras.cursorCamera
    cursor.position = auto.position or cursor.position
    cursor.orientation = auto.orientation or cursor.orientation
end
