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
