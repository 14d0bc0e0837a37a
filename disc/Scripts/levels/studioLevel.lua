-- The studio's level: lights, a floor, the host standing on it with a
-- shadow blob at its feet, a camera that sees the host from head to foot,
-- and the localised voice project that holds the host's lines.
--
-- The show (startStudioShow starts it again each time the studio becomes
-- current): one second in, the host says its 3.2 second welcome line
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

-- The voice-over event of the welcome line (Sound/Wii/<language>/voice.fev)
-- and the host's lists. "talk" and "idle" are the mood's defaults;
-- "greeting" is played once as a "Repeat" list, "greetingEnd" (its last
-- entry again, as a list of its own) ends it after one pass.
local welcomeLine = { path = "voice/root", name = "host_welcome" }

local visemes = { "AA", "AH", "OR", "OW", "OY", "EH", "IH", "AY", "EE", "ER", "L", "W", "M", "CONS", "CH", "F", "X" }
local hostAnims = {
    bindpose = "bindpose", breathe = "breathe", blink = "blink",
    talkA = "talkA", talk_Filler = "talk_Filler", idleA = "idleA",
}
for _, viseme in ipairs(visemes) do
    hostAnims[viseme] = "viseme_" .. viseme
end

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
    host = {
        cppType = "host",
        model = "@app:Characters/host",
        animPath = "@app:Animations/host",
        anims = hostAnims,
        writeToCppFrequency = 1,
        readFromCppFrequency = 1,
        position = { x = 0, y = 0, z = 0 },
        enableProceduralAnimations = true,
        proceduralAnimation = {
            bones = {
                J_Eyeball_Left_1 = { rotation = { x = 0, y = 0, z = 0 } },
                J_Eyeball_Right_1 = { rotation = { x = 0, y = 0, z = 0 } },
            },
        },
        shadowJointName = "J_Shadow_1",
        animLists = {
            talk = { { "talkA", 1 } },
            idle = { { "idleA", 1 } },
            greeting = { { "talkA", 1 }, { "idleA", 1 } },
            greetingEnd = { { "idleA", 1 } },
            moodBanks = { happy = { talk = "talk", idle = "idle" } },
        },
        currentMood = "happy",
        currentLocation = "onScreen",
        breathing = { baseFrequency = 6, randomVariance = 2 },
        blinking = { baseFrequency = 4, randomVariance = 1 },
        debugLoopAnims = { "bindpose", "breathe", "talkA", "talk_Filler", "idleA" },
    },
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

-- Which phonemes show which mouth shape (viseme): the lip-sync reads it.
g_phonemeToViseme = {
    { { "AA" }, { "AA", "AH", "h" } },
    { { "AH" }, { "AE" } },
    { { "OR" }, { "AO" } },
    { { "OW" }, { "AW", "OW", "UH", "UW" } },
    { { "OY" }, { "OY" } },
    { { "EH" }, { "EH", "EY" } },
    { { "IH" }, { "IH", "y" } },
    { { "AY" }, { "AY" } },
    { { "EE" }, { "IY" } },
    { { "ER" }, { "ER", "r" } },
    { { "L" }, { "l", "n", "NG", "d", "t", "DH", "TH" } },
    { { "W" }, { "w" } },
    { { "M" }, { "m", "p", "b" } },
    { { "CONS" }, { "k", "g", "z", "s", "ZH", "x" } },
    { { "CH" }, { "CH", "j", "SH" } },
    { { "F" }, { "f", "v" } },
}

local LINE_AT = 1
local LINE_SECONDS = 3.2
local clock = 0
local lineAsked, greetingAsked, greetingEnding = false, false, false

function startStudioShow()
    clock = 0
    lineAsked, greetingAsked, greetingEnding = false, false, false
    local host = g_level.host
    host.voEventName = nil
    host.voClearVo = true
    host.requestedAnimList = ""
end

function updateEntities(dt, paused)
    if paused then
        return
    end
    clock = clock + dt
    local host = g_level.host
    if not lineAsked and clock >= LINE_AT then
        lineAsked = true
        print("studio: the host says its welcome line")
        host.voEventPath = welcomeLine.path
        host.voEventName = welcomeLine.name
        host.voVolume = 1
    elseif lineAsked and not greetingAsked and clock >= LINE_AT + LINE_SECONDS and not host.isLipsyncActive then
        greetingAsked = true
        print("studio: the host plays its greeting")
        host.requestedAnimList = { animListName = "greeting", animListCommand = "Repeat" }
    elseif greetingAsked and not greetingEnding and host.veylaCurrentAnim == "idleA" then
        -- The last entry plays: the list ends with it instead of starting again.
        greetingEnding = true
        host.requestedAnimList = { animListName = "greetingEnd", animListCommand = "SingleRandom" }
    end

    -- The eyes turn towards remote 1's pointer (up to about 17 degrees each way).
    local target = { x = 0, y = 0, z = 0 }
    local input = g_inputManager
    local remote = input ~= nil and input.keyMap ~= nil and input.keyMap[1] or nil
    if remote ~= nil and remote.isCursorOnScreen then
        target.y = (remote.cursor.x - 320) / 320 * 0.3
        target.x = (remote.cursor.y - 224) / 224 * 0.2
    end
    local bones = host.proceduralAnimation.bones
    bones.J_Eyeball_Left_1.rotation = target
    bones.J_Eyeball_Right_1.rotation = { x = target.x, y = target.y, z = target.z }

    local feet = host.shadowJointTranslation
    if feet ~= nil then
        local shadow = g_level.shadow.position
        shadow.x, shadow.z = feet.x, feet.z
    end
end
