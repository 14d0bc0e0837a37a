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

-- Ground effects: a stone slope with three fence posts standing on it and
-- their shadow blobs laid on its surface, a floor patch showing the
-- reflection mapped from the screen, and a two-polygon navigation mesh
-- (drawn only with the debug menu's "Collision Mesh/Render" switch). They
-- have a list of their own, so that this block stands alone.
table.insert(g_entityListsCreationOrder, { name = "g_ground", maxEntities = 12 })

-- The slope's top lies at 0.3 + 0.1 * (x + 3) for x from -5 to -1; a post's
-- model reaches one unit below its position, so each stands on the slope.
local function post(x)
    return {
        cppType = "basicModel",
        model = "@app:Models/fencePost",
        type = "fencePost",
        position = { x = x, y = 1.3 + 0.1 * (x + 3), z = -2 },
        scale = { x = 1, y = 1, z = 1 },
    }
end

g_ground = {
    data = {
        creationOrder = {
            { name = "slope" }, { name = "postA" }, { name = "postB" }, { name = "postC" }, { name = "blobs" },
            { name = "mirror" }, { name = "navMesh" },
        },
    },
    slope = {
        cppType = "basicModel",
        model = "@app:Models/slope",
        position = { x = -3, y = 0, z = -2 },
        scale = { x = 1, y = 1, z = 1 },
    },
    postA = post(-4.3),
    postB = post(-3),
    postC = post(-1.7),
    -- Made after the models (creation pass 2); its own table is the
    -- collection's first instance, a point without a scale.
    blobs = {
        cppType = "shadowBlobRenderer",
        model = "@app:Models/blob",
        shadowCasterType = "fencePost",
        castOntoEntity = "slope",
        shadowCasterModel = "@app:Models/fencePost",
        heightAboveGround = 0.02,
        xScaleModifier = 4,
        zScaleModifier = 4,
    },
    -- At the origin: the patch's positions are world positions, as the
    -- screen mapping needs.
    mirror = {
        cppType = "groundReflectionModel",
        model = "@app:Models/floorPatch",
        reflectionTexture = "reflection",
        scale = { x = 1, y = 1, z = 1 },
    },
    navMesh = { cppType = "navMesh", renderPriority = 10 },
    -- Two squares side by side on the floor, sharing the edge x = -5.
    navWest = {
        cppType = "navPolygon",
        vertices = { { -9, -1, -4 }, { -5, -1, -4 }, { -5, -1, 0 }, { -9, -1, 0 } },
        triangles = { { 0, 1, 2 }, { 0, 2, 3 } },
        soundProperty = "Grass",
        speedModifier = "Full Speed",
        colour = { r = 60, g = 200, b = 60, a = 255 },
    },
    navEast = {
        cppType = "navPolygon",
        vertices = { { -5, -1, -4 }, { -1, -0.5, -4 }, { -1, -0.5, 0 }, { -5, -1, 0 } },
        triangles = { { 0, 2, 1 }, { 0, 3, 2 } },
        soundProperty = "Wood",
        speedModifier = "Half Speed",
        colour = { r = 200, g = 140, b = 60, a = 255 },
    },
}

g_entityLists.g_ground = { isActive = true }

-- Scene effects: a list of its own, made first so that it is drawn first.
-- The camera impostor lays the arena's background picture over the whole
-- screen (its onRender draws the caption on top and returns false: the
-- automatic camera frames the models, not the picture's camera); the fog
-- then greys the far models; the line renderer, drawn after the models,
-- puts a marker and a wire sphere round the big cube. g_cameras has no
-- "cursorCamera" for it to switch to, so it draws through the camera in
-- use, the automatic one, as placed in the same frame: a camera that
-- copied the automatic one in updateEntities would lag it by an update,
-- and in the level's first frame, before the automatic camera has placed
-- itself, would stand at the origin.
dofile("@app:Scripts/Entity/Classes/game/class_linerenderer.lua")

table.insert(g_entityListsCreationOrder, 1, { name = "g_sceneEffects", maxEntities = 3 })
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
end
