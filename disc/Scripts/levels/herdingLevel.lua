-- The herding level: a timed round in which each player's dog (remote 1's
-- pointer is the mouse, remotes 2 to 4 the gamepads) drives chickens into
-- a building of two coops at the top whose doors face down. A chicken
-- driven up a ramp into a hut is penned: its player's score and the team's
-- go up, feathers and sparks burst at the coop's door, the coop clucks,
-- and the chicken drops back in later. When the timer runs out the
-- chickens stop and the round is over.
--
-- Drawn in order: the grass (a model the camera sees straight on), the
-- coops (two halves of one building picture), the chickens, the dogs,
-- the particles, then the HUD (the time left, the team's score and each
-- player's).
--
-- The round's interface, globals of the gamestate's Lua state:
-- herdingStartRound(players) (re)starts a round for 1 to 4 players: only
-- remotes 1 to players get a dog and a score. g_herdingRound = { over,
-- total, scores = { s1, s2, s3, s4 } } follows the round ("over" false
-- while it runs); "herding: round over, score N" is printed once when it
-- ends. Nobody calling herdingStartRound, the level starts a 1-player round
-- by itself on its first update.
--
-- Settings, read when the level loads and by every herdingStartRound: a
-- gamestate may set g_herdingSettings before either. roundSeconds (45,
-- of game time), maxNumChickens (the chicken slots, 8; the herding entity
-- takes up to 256) and startNumChickens (4, no more than the slots).
dofile("@app:Scripts/Utility/wideString.lua")

g_herdingSettings = g_herdingSettings or {}

local function setting(key, default)
    local value = tonumber(g_herdingSettings[key])
    return value ~= nil and value or default
end

local function chickenSettings()
    local slots = math.floor(setting("maxNumChickens", 8))
    slots = math.max(0, math.min(slots, 256))
    local start = math.floor(setting("startNumChickens", 4))
    return slots, math.max(0, math.min(start, slots))
end

g_entityListsCreationOrder = {
    { name = "g_cameras", maxEntities = 1 },
    { name = "g_level", maxEntities = 16 },
    { name = "g_effects", maxEntities = 1 },
    { name = "g_hud", maxEntities = 8 },
    { name = "g_audio", maxEntities = 2 },
}

-- The particle manager in a list of its own, after the level's: it advances
-- and draws every particle, over the chickens and dogs.
g_effects = {
    data = { creationOrder = { { name = "particles" } } },
    particles = { cppType = "particleManager_quembra", renderPriority = 7 },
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

-- Each door's middle in screen pixels (the entrance circle's centre): where
-- the bursts go and whose nearest dog is credited with a penning.
local doors = { { x = 12 + 88 + 90.5, y = 12 + 20 + 170 }, { x = 12 + 88 + 165, y = 12 + 20 + 170 } }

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

local maxChickens, startChickens = chickenSettings()

g_level = {
    data = {
        creationOrder = {
            { name = "textures" }, { name = "field" }, { name = "coop1" }, { name = "coop2" },
            { name = "dog1" }, { name = "dog2" }, { name = "dog3" }, { name = "dog4" },
            { name = "coopFeathers1" }, { name = "coopFeathers2" }, { name = "coopSparks1" }, { name = "coopSparks2" },
            { name = "run" },
        },
    },
    -- Every texture the level draws, loaded first: the field model finds its
    -- grass in it by name, the chickens, coops and dogs theirs at each draw.
    textures = { cppType = "textureResource", textureGroup = "@app:Textures/chickenrun" },
    field = { cppType = "basicModel", model = "@app:Models/herdField", loadTextureGroup = false },
    -- numPlayers 2 keeps one count per coop in "scores" ([1] the first coop,
    -- [2] the second); the script turns them into the players' scores.
    run = {
        cppType = "chickenRun",
        renderPriority = 5,
        texName = "chickenRef",
        maxNumChickens = maxChickens, startNumChickens = startChickens,
        numFramesInWalkCycle = 4, lengthOfEachWalkCycleFrame = 0.12, walkCycleImageCommonName = "chickenWalk",
        walkCycleIdleFrame = 1,
        numFramesInScaredWalkCycle = 3, lengthOfEachScaredWalkCycleFrame = 0.06,
        scaredWalkCycleImageCommonName = "chickenScared", shadowTextureName = "chickenShadow",
        lockLevel = -1, drawDebugInfo = false,
        respawnBaseTime = 2, respawnRandomTime = 2,
        maxFlockDist = 40, maxThreatDist = 90,
        bounds = { x = 0, y = 0, w = 640, h = 448 },
        spawnArea = { x = 200, y = 250, w = 200, h = 120 }, percentageChanceToSpawnInPriorityArea = 50,
        numCoops = 2, numPlayers = 2, coopBaseX = 12, coopBaseY = 12,
        coop1 = coop(0, 110, 69, 112), coop2 = coop(146, 250, 144, 186),
        intoCoopParticleName = "coopFeathers",
        running = true, visible = true, padMask = 0,
    },
}

-- The coops: the building picture (herdCoop, 256 x 128) spans the shape's
-- x from -4 to 254 (258 pixels) and y from 37 to 165, screen (96, 69); each
-- coop draws its half.
for k = 1, 2 do
    local half = 0.5 * 258 / 256
    g_level["coop" .. k] = {
        cppType = "sprite",
        renderPriority = 4,
        textureName = "herdCoop",
        position = { x = 96 + (k - 1) * 129, y = 69 },
        scale = { x = half, y = 1 },
        topLeftUV = { x = (k - 1) * 0.5, y = 0 },
        bottomRightUV = { x = k * 0.5, y = 1 },
        alphaMode = 1,
    }
end

-- The dogs, one a remote, tinted with their player's colour (the HUD's
-- scores have the same colours); the script moves them to the pointers.
local playerColours = {
    { r = 1, g = 0.45, b = 0.3, a = 1 },
    { r = 0.4, g = 0.65, b = 1, a = 1 },
    { r = 0.5, g = 0.95, b = 0.4, a = 1 },
    { r = 1, g = 0.85, b = 0.3, a = 1 },
}
for k = 1, 4 do
    g_level["dog" .. k] = {
        cppType = "sprite",
        renderPriority = 6,
        writeToCppFrequency = 2,
        textureName = "herdDog",
        position = { x = 0, y = 0 },
        handle = { x = 0.5, y = 0.5 },
        scale = { x = 1.25, y = 1.25 },
        colour = playerColours[k],
        alphaMode = 1,
        hide = true,
    }
end

-- Screen pixels to the plane z = 0 the camera sees straight on (a
-- horizontal field of view of 1 radian from 10 units away).
local halfWidth = 10 * math.tan(0.5)
local function toWorld(x, y)
    return (x - 320) / 320 * halfWidth, -(y - 224) / 320 * halfWidth
end

-- At each coop's door: a burst of feathers (the emitter the herding entity
-- restarts when it pens a chicken there) and one of sparks beside it.
for k, door in ipairs(doors) do
    local x, y = toWorld(door.x, door.y - 20)
    g_level["coopFeathers" .. k] = {
        cppType = "particleEmitter",
        writeToCppFrequency = 1,
        quembraNamespace = "feathers",
        quembraEmitter = "Burst",
        isActive = false,
        position = { x = x, y = y, z = -0.5 },
    }
    g_level["coopSparks" .. k] = {
        cppType = "particleEmitter",
        writeToCppFrequency = 1,
        quembraNamespace = "sparks",
        quembraEmitter = "Burst",
        isActive = false,
        position = { x = x, y = y, z = -0.5 },
    }
end

-- The HUD: a scoreboard at the top right (opaque: what it shows depends
-- on the round alone), the time left, the team's score and one line for
-- each player in the round, rewritten only when they change
-- (writeToCppNow).
local function hudText(y, h, style, colour)
    return {
        cppType = "textSprite",
        renderPriority = 10,
        writeToCppFrequency = 3,
        writeToCppNow = false,
        rawString = wideString(""),
        style = style,
        bounds = { x = 430, y = y, w = 196, h = h },
        colour = colour,
        HorizontalJustify = "right",
        wordWrap = false,
        hide = false,
    }
end
g_hud = {
    data = {
        creationOrder = {
            { name = "panel" }, { name = "timer" }, { name = "team" },
            { name = "score1" }, { name = "score2" }, { name = "score3" }, { name = "score4" },
        },
    },
    panel = {
        cppType = "colouredPrimitive",
        renderPriority = 9,
        position = { x = 424, y = 6 },
        size = { x = 210, y = 90 },
        colour = { r = 0.12, g = 0.1, b = 0.07, a = 1 },
    },
    timer = hudText(8, 34, "title", { r = 1, g = 1, b = 1, a = 1 }),
    team = hudText(44, 26, "main", { r = 1, g = 1, b = 1, a = 1 }),
}
-- Text colours are weighed so that half is full strength (the font takes
-- 128 of 255 as one): each player's line gets half its colour, to show as
-- the dog's tint does.
for k = 1, 4 do
    local c = playerColours[k]
    g_hud["score" .. k] = hudText(70 + 24 * (k - 1), 26, "main", { r = c.r / 2, g = c.g / 2, b = c.b / 2, a = c.a / 2 })
end

-- Sound: the herding project (the cluck of a penned chicken) and the
-- round's music, the cue "herding" of the music project (moonvMusic.fev,
-- which the lobby loads; one music project is loaded at a time). The cue
-- is asked to play only once it is ready ("isReady", written back): a cue
-- asked for before the music project has loaded would never begin.
g_audio = {
    data = { creationOrder = { { name = "herdingProject" }, { name = "roundMusic" } } },
    herdingProject = { cppType = "audioProject", projectName = "herding", file = "herding.fev" },
    roundMusic = {
        cppType = "audioMusicCue",
        musicCueName = "herding",
        isPlaying = false,
        writeToCppFrequency = 1,
        readFromCppFrequency = 1,
    },
}

-- The round.
local round = {
    started = false,
    running = false,
    players = 1,
    seconds = 45,
    elapsed = 0,
    scores = { 0, 0, 0, 0 },
    total = 0,
    -- The herding entity's count of each coop when last looked at.
    coopCounts = { 0, 0 },
    -- Where each remote's pointer was last on the screen.
    lastPointer = {},
}
-- The herding entity has not been updated since it was made, and was made
-- with these chicken settings.
local runFresh = true
local runChickens = { maxChickens, startChickens }
local burstFrames = { 0, 0 }
local burstPending = { false, false }
local hudShown = {}

g_herdingRound = { over = false, total = 0, scores = { 0, 0, 0, 0 } }

-- The HUD's words in the console's language, as wide strings (a
-- textSprite's rawString), read as each round starts.
g_hudWords = {}
local function readHudWords()
    Lua.getWideLocalisedString("HUD_TEAM", "g_hudWords", "team")
    for k = 1, 4 do
        Lua.getWideLocalisedString("HUD_PLAYER_" .. k, "g_hudWords", "player" .. k)
    end
    hudShown = {}
end

-- Shows the UTF-8 text, after the wide word when one is given.
local function setText(entity, text, word)
    if hudShown[entity] ~= text then
        hudShown[entity] = text
        entity.rawString = (word or "") .. wideString(text)
        entity.writeToCppNow = true
    end
end

local function setHidden(entity, hidden)
    if entity.hide ~= hidden then
        entity.hide = hidden
        entity.writeToCppNow = true
    end
end

local function updateHud()
    local left = math.max(0, round.seconds - round.elapsed)
    local whole = math.ceil(left - 0.001)
    setText(g_hud.timer, string.format("%d:%02d", math.floor(whole / 60), whole % 60))
    setText(g_hud.team, string.format(" %d", round.total), g_hudWords.team)
    for k = 1, 4 do
        local score = g_hud["score" .. k]
        setText(score, string.format("  %d", round.scores[k]), g_hudWords["player" .. k])
        setHidden(score, k > round.players)
    end
    g_hud.panel.size.y = 72 + 24 * round.players
end

-- The player whose dog was last nearest the coop's door (the first player
-- when no pointer has been on the screen yet).
local function creditedPlayer(coopIndex)
    local door = doors[coopIndex]
    local best, bestDistance = 1, nil
    for k = 1, round.players do
        local p = round.lastPointer[k]
        if p ~= nil then
            local dx, dy = p.x - door.x, p.y - door.y
            local distance = dx * dx + dy * dy
            if bestDistance == nil or distance < bestDistance then
                best, bestDistance = k, distance
            end
        end
    end
    return best
end

local function publishRound(over)
    local s = round.scores
    g_herdingRound = { over = over, total = round.total, scores = { s[1], s[2], s[3], s[4] } }
end

function herdingStartRound(players)
    players = math.floor(tonumber(players) or 1)
    players = math.max(1, math.min(players, 4))
    local slots, start = chickenSettings()
    local run = g_level.run
    run.maxNumChickens, run.startNumChickens = slots, start
    -- A herding entity that has played, or was made with other chicken
    -- settings, is made again: its coops' counts and its chickens start
    -- afresh.
    if not runFresh or runChickens[1] ~= slots or runChickens[2] ~= start then
        if run.cppEntPointer ~= nil then
            Lua.destroyEnt(run.cppEntPointer)
            run.cppEntPointer = nil
        end
        run.scores = nil
        run.featherParticleEmittersDetails = nil
        Lua.createNewEntity("g_level/run")
        runFresh = true
        runChickens = { slots, start }
    end
    readHudWords()
    round.started = true
    round.running = true
    round.players = players
    round.seconds = setting("roundSeconds", 45)
    round.elapsed = 0
    round.scores = { 0, 0, 0, 0 }
    round.total = 0
    round.coopCounts = { 0, 0 }
    round.lastPointer = {}
    run.running = true
    run.padMask = 0
    publishRound(false)
    updateHud()
end

local function endRound()
    round.running = false
    g_level.run.running = false
    g_level.run.padMask = 0
    for k = 1, 4 do
        g_level["dog" .. k].hide = true
    end
    g_audio.roundMusic.isPlaying = false
    publishRound(true)
    print(string.format("herding: round over, score %d", round.total))
end

-- Feathers and sparks at a coop's door for a second. An emitter starts
-- when its "isActive" turns true: a burst still showing is switched off
-- for one frame first.
local function burst(k, on)
    g_level["coopFeathers" .. k].isActive = on
    g_level["coopSparks" .. k].isActive = on
end

local function updateBursts()
    for k = 1, 2 do
        local feathers = g_level["coopFeathers" .. k]
        if feathers.restartEmitter then
            -- Set by the herding entity when it pens a chicken here.
            feathers.restartEmitter = false
            if burstFrames[k] > 0 then
                burst(k, false)
                burstPending[k] = true
                burstFrames[k] = 0
            else
                burst(k, true)
                burstFrames[k] = 60
            end
        elseif burstPending[k] then
            burstPending[k] = false
            burst(k, true)
            burstFrames[k] = 60
        elseif burstFrames[k] > 0 then
            burstFrames[k] = burstFrames[k] - 1
            if burstFrames[k] == 0 then
                burst(k, false)
            end
        end
    end
end

local function updateDogs()
    local input = g_inputManager
    local mask = 0
    for k = 1, 4 do
        local remote = input ~= nil and input.keyMap ~= nil and input.keyMap[k] or nil
        local dog = g_level["dog" .. k]
        -- Only the round's players whose pointer is on the screen have a dog.
        if round.running and k <= round.players and remote ~= nil and remote.cursorCoordinatesAreValid then
            mask = mask + 2 ^ k
            dog.position.x, dog.position.y = remote.cursor.x, remote.cursor.y
            dog.hide = false
            local last = round.lastPointer[k]
            if last == nil then
                last = {}
                round.lastPointer[k] = last
            end
            last.x, last.y = remote.cursor.x, remote.cursor.y
        else
            dog.hide = true
        end
    end
    g_level.run.padMask = mask
end

-- What the herding entity penned since the last update, each coop's
-- chickens credited to the player nearest its door.
local function updateScores()
    local counts = g_level.run.scores
    local scored = false
    for k = 1, 2 do
        local count = counts ~= nil and counts[k] or 0
        if count > round.coopCounts[k] then
            local player = creditedPlayer(k)
            local gained = count - round.coopCounts[k]
            round.coopCounts[k] = count
            round.scores[player] = round.scores[player] + gained
            round.total = round.total + gained
            scored = true
        end
    end
    if scored then
        Lua.audio_playSound("herding/coop", "penned", 1.0)
        print(string.format("herding: score %d", round.total))
        publishRound(false)
    end
end

function updateEntities(dt, paused)
    if not round.started then
        herdingStartRound(1)
    end
    runFresh = false
    updateBursts()
    if round.running then
        g_audio.roundMusic.isPlaying = g_audio.roundMusic.isReady == true
        updateScores()
        round.elapsed = round.elapsed + dt
        -- Game time summed in single precision: the last half frame counts.
        if round.elapsed + 0.5 * dt >= round.seconds then
            round.elapsed = round.seconds
            endRound()
        else
            updateDogs()
        end
    end
    updateHud()
end
