-- The studio's level: lights, a floor, the host standing on it with a
-- shadow blob at its feet, a camera that sees the host from head to foot,
-- and the localised voice project that holds the host's lines.
--
-- The show (Scripts/Utility/host.lua, which also makes the host's table;
-- startStudioShow starts it again each time the studio becomes current):
-- one second in, the host says its 3.2 second welcome line
-- (lip-synced from the language's speech data, talking while it lasts);
-- when the line has ended it plays its "greeting" list once (a "Repeat"
-- list: the nod looped, then the look round), and then it is left idle:
-- breathing, now and then a look round, blinking every 3 to 5 seconds. Its
-- eyes follow remote 1's pointer while it is on the screen.
g_entityListsCreationOrder = {
    { name = "g_cameras", maxEntities = 1 },
    { name = "g_level", maxEntities = 4 },
    { name = "g_audio", maxEntities = 1 },
}

g_cameras = {
    data = { creationOrder = { { name = "camera" } } },
    camera = {
        cppType = "camera",
        renderPriority = 0,
        position = { x = 0, y = 1.35, z = -4.6 },
        lookAtPoint = { x = 0, y = 1.3, z = 0 },
        fov = 0.9,
        nearClip = 0.5,
        farClip = 100,
    },
}

dofile("@app:Scripts/Utility/host.lua")

g_level = {
    data = {
        creationOrder = { { name = "lights" }, { name = "floor" }, { name = "host" }, { name = "shadow" } },
    },
    lights = {
        cppType = "lightingInfo",
        maxLights = 2,
        lights = {
            { enabled = true, type = "lightAmbient", colour = { r = 0.35, g = 0.35, b = 0.4, a = 1 } },
            {
                enabled = true,
                type = "lightDirectional",
                direction = { x = -0.3, y = -1, z = 0.5 },
                diffuse = { r = 1, g = 0.95, b = 0.9, a = 1 },
            },
        },
    },
    -- The lobby's floor, raised so that its top is at y = 0.
    floor = { cppType = "basicModel", model = "@app:Models/floor", position = { x = 0, y = 1, z = 0 } },
    host = hostEntity({ x = 0, y = 0, z = 0 }),
    -- The shadow blob, kept under the host's shadow joint.
    shadow = {
        cppType = "basicModel",
        model = "@app:Models/blob",
        writeToCppFrequency = 1,
        position = { x = 0, y = 0.01, z = 0 },
        scale = { x = 0.45, y = 1, z = 0.45 },
    },
}

g_audio = {
    data = { creationOrder = { { name = "voiceProject" } } },
    voiceProject = { cppType = "audioProject", projectName = "voice", file = "voice.fev", isLocalised = true },
}

local show = newHostShow("studio")

function startStudioShow()
    show.start(g_level.host)
end

function updateEntities(dt, paused)
    if paused then
        return
    end
    show.update(g_level.host, g_level.shadow, dt)
end
