-- The herding level: chickens on a field, a dog at each remote's pointer
-- (remote 1 is the mouse) and a building of two coops at the top whose
-- doors face down. Driving a chicken up a ramp into a hut pens it: the
-- score goes up, the coop's feathers burst, and the chicken drops back in
-- later.
--
-- Drawn in order: the grass (a model the camera sees straight on), the
-- chickens, then the particles (g_effects). The script graphics interface and the
-- screen's sprite entities are not built yet: until they are, the coops
-- show as the herding entity's debug overlay (huts red, ramps green, the
-- building's walls as lines), each dog as a small cube at its pointer, and
-- the score is printed.
g_entityListsCreationOrder = {
    { name = "g_cameras", maxEntities = 1 },
    { name = "g_level", maxEntities = 11 },
    { name = "g_effects", maxEntities = 1 },
}

-- The particle manager in a list of its own, after the level's: it advances
-- and draws every particle, over the chickens.
g_effects = {
    data = { creationOrder = { { name = "particles" } } },
    particles = { cppType = "particleManager_quembra" },
}

-- Field coordinates: the bounds below inset by 12 (the field is 616 x 424
-- from screen pixel (12, 12)). Both coops share the building, its corner
-- at field (88, 20): the first hut lies left of field x 232, the second
-- right of it, as the entity's built-in shape has them.
local building = { x = 88, y = 20 }

local function coop(hutLeft, hutRight, doorLeft, doorRight)
    local middle = (doorLeft + doorRight) / 2
    return {
        x = building.x, y = building.y,
        hutBox = { x = hutLeft, y = 40, w = hutRight - hutLeft, h = 60 },
        ramp = { x = doorLeft, y = 118, w = doorRight - doorLeft, h = 40 },
        entranceCircle = { x = middle, y = 170, r = 18 },
        entranceAttractPoint = { x = middle, y = 140 },
        hutAttractPoint = { x = middle, y = 70 },
        finishPoint = { x = middle, y = 100 },
        coopBounds = { x = 0, y = 0, w = 258, h = 141 },
        entranceDirection = { x = 0, y = -1 },
    }
end

g_cameras = {
    data = { creationOrder = { { name = "camera" } } },
    camera = {
        cppType = "camera",
        renderPriority = 0,
        position = { x = 0, y = 0, z = -10 },
        lookAtPoint = { x = 0, y = 0, z = 0 },
        fov = 1.0,
        nearClip = 0.5,
        farClip = 100,
    },
}

g_level = {
    data = {
        creationOrder = {
            { name = "textures" }, { name = "field" }, { name = "dog1" }, { name = "dog2" }, { name = "dog3" },
            { name = "dog4" }, { name = "coopFeathers1" }, { name = "coopFeathers2" },
            { name = "run" },
        },
    },
    -- Every texture the level draws, loaded first: the field model finds its
    -- grass in it by name, the chickens theirs at each draw.
    textures = { cppType = "textureResource", textureGroup = "@app:Textures/chickenrun" },
    field = { cppType = "basicModel", model = "@app:Models/herdField", loadTextureGroup = false },
    run = {
        cppType = "chickenRun",
        renderPriority = 5,
        texName = "chickenRef",
        maxNumChickens = 8, startNumChickens = 4,
        numFramesInWalkCycle = 4, lengthOfEachWalkCycleFrame = 0.12, walkCycleImageCommonName = "chickenWalk",
        walkCycleIdleFrame = 1,
        numFramesInScaredWalkCycle = 3, lengthOfEachScaredWalkCycleFrame = 0.06,
        scaredWalkCycleImageCommonName = "chickenScared", shadowTextureName = "chickenShadow",
        lockLevel = -1, drawDebugInfo = true,
        respawnBaseTime = 2, respawnRandomTime = 2,
        maxFlockDist = 40, maxThreatDist = 90,
        bounds = { x = 0, y = 0, w = 640, h = 448 },
        spawnArea = { x = 200, y = 250, w = 200, h = 120 }, percentageChanceToSpawnInPriorityArea = 50,
        numCoops = 2, numPlayers = 1, coopBaseX = 12, coopBaseY = 12,
        coop1 = coop(0, 110, 69, 112), coop2 = coop(146, 250, 144, 186),
        intoCoopParticleName = "coopFeathers",
        running = true, visible = true, padMask = 0,
    },
}

-- Screen pixels to the plane z = 0 the camera sees straight on (a
-- horizontal field of view of 1 radian from 10 units away).
local halfWidth = 10 * math.tan(0.5)
local function toWorld(x, y)
    return (x - 320) / 320 * halfWidth, -(y - 224) / 320 * halfWidth
end

for k = 1, 4 do
    g_level["dog" .. k] = {
        cppType = "basicModel",
        model = "@app:Models/cube",
        loadTextureGroup = false,
        writeToCppFrequency = 1,
        position = { x = 0, y = 0, z = -20 },
        scale = { x = 0.2, y = 0.2, z = 0.2 },
    }
end

-- A burst of sparks at each coop's door when a chicken is penned there.
for k, door in ipairs({ 90.5, 165 }) do
    local x, y = toWorld(12 + building.x + door, 12 + building.y + 150)
    g_level["coopFeathers" .. k] = {
        cppType = "particleEmitter",
        writeToCppFrequency = 1,
        quembraNamespace = "sparks",
        quembraEmitter = "Burst",
        isActive = false,
        position = { x = x, y = y, z = -0.5 },
    }
end

local score = 0
local burstFrames = { 0, 0 }

function updateEntities(dt, paused)
    local run = g_level.run
    local input = g_inputManager
    local mask = 0
    for k = 1, 4 do
        local remote = input ~= nil and input.keyMap ~= nil and input.keyMap[k] or nil
        local dog = g_level["dog" .. k]
        -- Only remotes whose pointer is on the screen get a dog.
        if remote ~= nil and remote.cursorCoordinatesAreValid then
            mask = mask + 2 ^ k
            local x, y = toWorld(remote.cursor.x, remote.cursor.y)
            dog.position.x, dog.position.y, dog.position.z = x, y, -0.5
        else
            dog.position.z = -20
        end
    end
    run.running = true
    run.visible = true
    run.padMask = mask
    -- A second of sparks when the entity restarts a coop's emitter.
    for k = 1, 2 do
        local feathers = g_level["coopFeathers" .. k]
        if feathers.restartEmitter then
            feathers.restartEmitter = false
            feathers.isActive = true
            burstFrames[k] = 60
        elseif burstFrames[k] > 0 then
            burstFrames[k] = burstFrames[k] - 1
            if burstFrames[k] == 0 then
                feathers.isActive = false
            end
        end
    end
    local scores = run.scores
    if scores ~= nil and scores[1] ~= nil and scores[1] ~= score then
        score = scores[1]
        print(string.format("herding: score %d", score))
    end
end
