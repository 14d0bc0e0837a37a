-- The lobby's level: its lights, a lamp with a shade hanging from it and a
-- note (a plain Lua entity), the drawn scene (a floor, a cube the script
-- turns, a pillar kept loaded by a model resource, a faded post and a fence
-- of five posts drawn as one collection), a camera looking at it, scenery,
-- characters and the marker that follows remote 1's pointer, built in this
-- order. Further lists below: the host, the particle effects, the HUD with
-- the game's menu, and the sound.
g_entityListsCreationOrder = {
    { name = "g_level", maxEntities = 16 },
    { name = "g_cameras", maxEntities = 2 },
    { name = "g_scenery", maxEntities = 8 },
    { name = "g_people", maxEntities = 4 },
    { name = "g_markers", maxEntities = 1 },
}

g_level = {
    data = {
        creationOrder = {
            { name = "lights" }, { name = "lamp" }, { name = "lampShade" }, { name = "note" },
            { name = "pillarTextures" }, { name = "pillarResource" }, { name = "floor" }, { name = "spinner" }, { name = "pillar" },
            { name = "fadedPost" }, { name = "fence1" }, { name = "fence2" }, { name = "fence3" },
            { name = "fence4" }, { name = "fence5" },
        },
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
    -- Keep the pillar's texture group and model loaded for the level's life
    -- (the group first: a model finds its textures by name as it loads).
    pillarTextures = { cppType = "textureResource", textureGroup = "@app:Models/pillar" },
    pillarResource = { cppType = "modelResource", model = "@app:Models/pillar" },
    floor = { cppType = "basicModel", model = "@app:Models/floor" },
    -- Turned a little every frame by updateEntities; read every frame.
    spinner = {
        cppType = "basicModel",
        model = "@app:Models/cube",
        loadTextureGroup = false,
        writeToCppFrequency = 1,
        position = { x = 0, y = 0, z = 2 },
        orientation = { x = 0, y = 0, z = 0 },
    },
    pillar = { cppType = "basicModel", model = "@app:Models/pillar", position = { x = -4, y = 0, z = 4 } },
    fadedPost = {
        cppType = "basicModel",
        model = "@app:Models/fencePost",
        baseAlpha = 0.5,
        writeToCppFrequency = 3,
        writeToCppNow = true,
        position = { x = 3.5, y = 0, z = 1 },
        scale = { x = 4, y = 1.5, z = 4 },
    },
}

-- The fence: five posts of one model, drawn together in one call.
for i = 1, 5 do
    g_level["fence" .. i] = {
        cppType = "basicModel",
        model = "@app:Models/fencePost",
        isGroupable = true,
        position = { x = -5 + 2 * i, y = 0, z = 7 },
        scale = { x = 1, y = 1, z = 1 },
    }
end

-- Drawn first, so that everything after it sees the scene through it.
g_cameras = {
    data = { creationOrder = { { name = "mainCamera" } } },
    mainCamera = {
        cppType = "camera",
        renderPriority = 0,
        position = { x = 0, y = 3, z = -8 },
        lookAtPoint = { x = 0, y = 0.5, z = 3 },
        fov = 1.2,
        nearClip = 0.5,
        farClip = 100,
    },
}

g_scenery = { data = { creationOrder = { { name = "bench" } } }, bench = {} }
g_people = { data = { creationOrder = { { name = "guide" } } }, guide = {} }
g_markers = {
    data = { creationOrder = { { name = "marker" } } },
    -- A small model whose x follows the pointer's column.
    marker = {
        cppType = "basicModel",
        model = "@app:Models/cube",
        loadTextureGroup = false,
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

-- The host, standing behind the turning cube where the camera looks, greets
-- the player each time the lobby becomes current (startLobbyShow, called by
-- the gamestate) and is then left idle (Scripts/Utility/host.lua). Its
-- shadow blob stays under its feet.
local HOST_Z, HOST_SCALE = 4, 1.7
dofile("@app:Scripts/Utility/host.lua")
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_host", maxEntities = 2 }
g_entityLists.g_host = { isActive = true }
g_host = {
    data = { creationOrder = { { name = "host" }, { name = "shadow" } } },
    host = hostEntity({ x = 0, y = 0, z = HOST_Z }, { x = HOST_SCALE, y = HOST_SCALE, z = HOST_SCALE }),
    shadow = {
        cppType = "basicModel",
        model = "@app:Models/blob",
        writeToCppFrequency = 1,
        position = { x = 0, y = 0.01, z = HOST_Z },
        scale = { x = 0.45 * HOST_SCALE, y = 1, z = 0.45 * HOST_SCALE },
    },
}
local hostShow = newHostShow("lobby")

function startLobbyShow()
    hostShow.start(g_host.host)
end

-- Particle effects, in a list of their own: the manager entity that
-- advances and draws every particle, sparks spraying up left of the cube
-- with glowing streaks among them (both bursts restart whenever they end),
-- smoke rising behind the fence, chips of debris thrown up and falling in
-- front of the cube, and on the floor at the left a show: a ring of beads
-- bursting outwards, then a pulse of light, a widening column.
-- The sparks add light, which shows against the floor but not against the
-- white sky, so their emitter stands low and near.
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_effects", maxEntities = 6 }
g_entityLists.g_effects = { isActive = true }
g_effects = {
    data = {
        creationOrder = {
            { name = "particles" }, { name = "sparks" }, { name = "smoke" }, { name = "streaks" },
            { name = "debris" }, { name = "pulse" },
        },
    },
    particles = { cppType = "particleManager_quembra" },
    sparks = {
        cppType = "particleEmitter",
        quembraNamespace = "sparks",
        quembraEmitter = "Burst",
        repeatEffect = true,
        position = { x = -2, y = 0.2, z = 1 },
    },
    -- The plume lasts for hours, but a herding round's particles replace the
    -- lobby's: repeating, it rises again when the lobby comes back.
    smoke = {
        cppType = "particleEmitter",
        quembraNamespace = "smoke",
        quembraEmitter = "Plume",
        repeatEffect = true,
        position = { x = 4, y = 0, z = 8 },
    },
    streaks = {
        cppType = "particleEmitter",
        quembraNamespace = "sparks",
        quembraEmitter = "Streaks",
        repeatEffect = true,
        position = { x = -2, y = 0.2, z = 1 },
    },
    debris = {
        cppType = "particleEmitter",
        quembraNamespace = "debris",
        quembraEmitter = "Spray",
        repeatEffect = true,
        position = { x = 0.5, y = 0.3, z = -1 },
    },
    pulse = {
        cppType = "particleEmitter",
        quembraNamespace = "pulse",
        quembraEmitter = "Show",
        repeatEffect = true,
        position = { x = -4.5, y = 0, z = -2.5 },
    },
}

-- The HUD. "g_panel" is drawn into the 128 x 128 texture "lobbyPanel"
-- (its "rt2Target"): an orange bar and the welcome (a text tag) on white, the
-- sky's colour, so that the top-left corner it is drawn in shows the sky
-- again once the panel has been copied. "g_hud" draws over the scene: the
-- title (a text tag of the string databases), a badge from the HUD's texture
-- group, the panel's picture, and a swarm of twelve sparks that shy from
-- remote 1's pointer.
dofile("@app:Scripts/Utility/wideString.lua")
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] =
    { name = "g_panel", maxEntities = 3, rt2Target = "panelTarget" }
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_hud", maxEntities = 5 }
g_entityLists.g_panel = { isActive = true }
g_entityLists.g_hud = { isActive = true }
g_panel = {
    data = { creationOrder = { { name = "panelTarget" }, { name = "panelBar" }, { name = "panelText" } } },
    panelTarget = {
        cppType = "renderToTexture",
        textureName = "lobbyPanel",
        textureSize = { x = 128, y = 128 },
        clearColour = { r = 1, g = 1, b = 1, a = 1 },
    },
    panelBar = {
        cppType = "colouredPrimitive",
        position = { x = 8, y = 8 },
        size = { x = 112, y = 28 },
        colour = { r = 1, g = 0.5, b = 0.1, a = 1 },
    },
    panelText = {
        cppType = "textSprite",
        displayString = "LOBBY_WELCOME",
        bounds = { x = 0, y = 84, w = 128, h = 36 },
        colour = { r = 0.1, g = 0.15, b = 0.45, a = 1 },
        wordWrap = false,
    },
}
local swarmJoints, swarmSprites = {}, {}
for k = 1, 12 do
    swarmJoints[k] = { theta = (k - 1) * math.pi / 6, distance = 40 }
    swarmSprites[k] = { size = 10, colour = { r = 1, g = 0.85, b = 0.3, a = 1 } }
end
g_hud = {
    data = {
        creationOrder = {
            { name = "hudTextures" }, { name = "title" }, { name = "badge" }, { name = "panelView" }, { name = "swarm" },
        },
    },
    hudTextures = { cppType = "textureResource", textureGroup = "@app:Textures/UI/hud" },
    title = {
        cppType = "textSprite",
        renderPriority = 10,
        displayString = "LOBBY_TITLE",
        bounds = { x = 160, y = 8, w = 320, h = 36 },
        colour = { r = 0.1, g = 0.15, b = 0.45, a = 1 },
        wordWrap = false,
    },
    badge = {
        cppType = "sprite",
        renderPriority = 10,
        textureName = "badge",
        position = { x = 600, y = 40 },
        handle = { x = 0.5, y = 0.5 },
    },
    panelView = {
        cppType = "sprite",
        renderPriority = 10,
        textureName = "lobbyPanel",
        position = { x = 8, y = 312 },
    },
    swarm = {
        cppType = "fortuneTellerParticleSwarm",
        renderPriority = 11,
        texture = "spark",
        sprites = swarmSprites,
        playArea = { centre = { x = 520, y = 300 }, radius = 70 },
        cursorRepulsor = { centre = { x = -1000, y = -1000 }, radius = 40 },
        particleJoints = swarmJoints,
    },
}

-- The game's menu, over the scene under the HUD's title: the "play" prompt
-- (a localised text on a button) and a row of player counts, 1 to 4, after
-- a localised label. The button or count under a remote's pointer lights
-- up; lobbyChoiceAt tells the gamestate what a pointer is on.
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_menu", maxEntities = 11 }
g_entityLists.g_menu = { isActive = true }
local MENU_TEXT = { r = 0.1, g = 0.15, b = 0.45, a = 1 }
local MENU_BUTTON = { r = 1, g = 0.85, b = 0.55, a = 1 }
local MENU_LIT = { r = 1, g = 0.6, b = 0.2, a = 1 }
local menuButtons = { play = { x = 200, y = 372, w = 240, h = 36 } }
g_menu = {
    data = { creationOrder = { { name = "playButton" }, { name = "playText" }, { name = "playersLabel" } } },
    playButton = { cppType = "colouredPrimitive", renderPriority = 10 },
    playText = {
        cppType = "textSprite",
        renderPriority = 12,
        displayString = "LOBBY_PLAY",
        wordWrap = false,
    },
    playersLabel = {
        cppType = "textSprite",
        renderPriority = 12,
        displayString = "LOBBY_PLAYERS",
        bounds = { x = 140, y = 336, w = 150, h = 30 },
        HorizontalJustify = "right",
        colour = MENU_TEXT,
        wordWrap = false,
    },
}
for k = 1, 4 do
    menuButtons[k] = { x = 300 + 36 * (k - 1), y = 336, w = 30, h = 30 }
    g_menu["count" .. k] = { cppType = "colouredPrimitive", renderPriority = 10 }
    g_menu["countText" .. k] = {
        cppType = "textSprite",
        renderPriority = 12,
        rawString = wideString(tostring(k)),
        wordWrap = false,
    }
    local order = g_menu.data.creationOrder
    order[#order + 1] = { name = "count" .. k }
    order[#order + 1] = { name = "countText" .. k }
end
g_menu.playText.bounds = menuButtons.play
g_menu.playText.colour = MENU_TEXT
for choice, box in pairs(menuButtons) do
    local name = choice == "play" and "play" or "count"
    local suffix = choice == "play" and "Button" or tostring(choice)
    local button = g_menu[name .. suffix]
    button.position = { x = box.x, y = box.y }
    button.size = { x = box.w, y = box.h }
    button.colour = { r = MENU_BUTTON.r, g = MENU_BUTTON.g, b = MENU_BUTTON.b, a = 1 }
    if choice ~= "play" then
        g_menu["countText" .. choice].bounds = box
        g_menu["countText" .. choice].colour = MENU_TEXT
    end
end

-- "play", a count of players (1 to 4), or nil: what the screen position
-- (x, y) is on.
function lobbyChoiceAt(x, y)
    for _, choice in ipairs({ "play", 1, 2, 3, 4 }) do
        local box = menuButtons[choice]
        if x >= box.x and x < box.x + box.w and y >= box.y and y < box.y + box.h then
            return choice
        end
    end
    return nil
end

-- Lights the buttons under the remotes' pointers.
local function lightMenu(input)
    local lit = {}
    for k = 1, 4 do
        local remote = input.keyMap[k]
        if remote ~= nil and remote.isCursorOnScreen then
            local choice = lobbyChoiceAt(remote.cursor.x, remote.cursor.y)
            if choice ~= nil then
                lit[choice] = true
            end
        end
    end
    for choice, _ in pairs(menuButtons) do
        local button = choice == "play" and g_menu.playButton or g_menu["count" .. choice]
        local colour = lit[choice] and MENU_LIT or MENU_BUTTON
        button.colour.r, button.colour.g, button.colour.b = colour.r, colour.g, colour.b
    end
end

-- Sound, in the level's audio list "g_audio": the sample project, the music
-- project (which gives the music system its cue "title"), the localised
-- voice project, then the title music, the hum looping at the marker in 3D
-- and the hall reverb. g_audioProperties tells the audio manager the reverb
-- and where the listener stands (at the camera). A press of A plays the
-- sample project's click.
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_audio", maxEntities = 6 }
g_entityLists.g_audio = { isActive = true }
g_audio = {
    data = {
        creationOrder = {
            { name = "sampleProject" }, { name = "musicProject" }, { name = "voiceProject" },
            { name = "titleMusic" }, { name = "hum" }, { name = "hall" },
        },
    },
    sampleProject = { cppType = "audioProject", projectName = "sample", file = "sample.fev" },
    musicProject = { cppType = "audioProject", projectName = "moonvMusic", file = "moonvMusic.fev" },
    voiceProject = { cppType = "audioProject", projectName = "voice", file = "voice.fev", isLocalised = true },
    titleMusic = { cppType = "audioMusicCue", musicCueName = "title", isPlaying = true, writeToCppFrequency = 1 },
    hum = {
        cppType = "audioEvent",
        parentProject = "sample",
        SoundEventPath = "world",
        soundEventName = "hum",
        position = { x = 0, y = 0, z = 0 },
        minimumRange = 2,
        maximumRange = 40,
        volume = 0.5,
        isPlaying = true,
    },
    hall = { cppType = "audioReverb", soundReverbName = "hall", isActive = true },
}
g_audioProperties = { reverb = "hall", listener = { position = { x = 0, y = 3, z = -8 } } }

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
    local turn = g_level.spinner.orientation
    turn.y = turn.y + dt
    if updates == 1 then
        print("lobby level: first updateEntities")
        print("lobby level: native in g_level: " .. nativeEntities(g_level) .. "; in g_cameras: "
            .. nativeEntities(g_cameras))
    elseif updates == 2 then
        -- Written back by the shade after its first update.
        local p = g_level.lampShade.position
        print(string.format("lobby level: the shade hangs at %.1f, %.1f, %.1f", p.x, p.y, p.z))
    end
    if not paused then
        hostShow.update(g_host.host, g_host.shadow, dt)
    end
    -- The input mirrored at the end of the last level update.
    local input = g_inputManager
    if input == nil or input.keyMap == nil then
        return
    end
    lightMenu(input)
    if input.keyMapJustPressed[1].button_a then
        print("lobby: A pressed on remote 1")
        Lua.audio_playSound("sample/menu/buttons", "click", 1.0)
    end
    local remote = input.keyMap[1]
    -- The swarm's repulsor follows the pointer, and leaves with it.
    local repulsor = g_hud.swarm.cursorRepulsor.centre
    if remote.isCursorOnScreen then
        repulsor.x, repulsor.y = remote.cursor.x, remote.cursor.y
    else
        repulsor.x, repulsor.y = -1000, -1000
    end
    if remote.isCursorOnScreen and remote.cursor.x ~= markerColumn then
        markerColumn = remote.cursor.x
        g_markers.marker.position.x = columnToX(markerColumn)
        g_audio.hum.position.x = g_markers.marker.position.x
        print(string.format("lobby: marker at column %d", markerColumn))
    end
end
