-- The host for a level that shows it: hostEntity(position, scale) makes the
-- host's entity table (the model, its clips, its lists and moods, breathing
-- and blinking), g_phonemeToViseme tells the lip-sync which mouth shape each
-- phoneme shows, and a show directs it: newHostShow(name) returns a table
-- whose start(host) begins the show again and update(host, shadow, dt) plays it.
--
-- The show: one second in, the host says its 3.2 second welcome line
-- (lip-synced from the language's speech data, talking while it lasts);
-- when the line has ended it plays its "greeting" list once (a "Repeat"
-- list: the nod looped, then the look round) and is then left idle:
-- breathing, now and then a look round, blinking every 3 to 5 seconds. Its
-- eyes follow remote 1's pointer while it is on the screen, and the shadow
-- blob stays under its shadow joint. The level's audio list must hold the
-- localised voice project "voice" (Sound/Wii/<language>/voice.fev).

local visemes = { "AA", "AH", "OR", "OW", "OY", "EH", "IH", "AY", "EE", "ER", "L", "W", "M", "CONS", "CH", "F", "X" }

function hostEntity(position, scale)
    local anims = {
        bindpose = "bindpose", breathe = "breathe", blink = "blink",
        talkA = "talkA", talk_Filler = "talk_Filler", idleA = "idleA",
    }
    for _, viseme in ipairs(visemes) do
        anims[viseme] = "viseme_" .. viseme
    end
    return {
        cppType = "host",
        model = "@app:Characters/host",
        animPath = "@app:Animations/host",
        anims = anims,
        writeToCppFrequency = 1,
        readFromCppFrequency = 1,
        position = position,
        scale = scale,
        enableProceduralAnimations = true,
        proceduralAnimation = {
            bones = {
                J_Eyeball_Left_1 = { rotation = { x = 0, y = 0, z = 0 } },
                J_Eyeball_Right_1 = { rotation = { x = 0, y = 0, z = 0 } },
            },
        },
        shadowJointName = "J_Shadow_1",
        -- "talk" and "idle" are the mood's defaults; "greeting" is played once
        -- as a "Repeat" list, "greetingEnd" (its last entry again, as a list
        -- of its own) ends it after one pass.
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
    }
end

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

-- name prefixes the show's prints ("lobby: the host says its welcome line",
-- "lobby: the host plays its greeting").
function newHostShow(name)
    local show = {}
    local clock = 0
    local lineAsked, greetingAsked, greetingEnding = false, false, false

    -- Begins the show again, the host silent and its lists cleared.
    function show.start(host)
        clock = 0
        lineAsked, greetingAsked, greetingEnding = false, false, false
        host.voEventName = nil
        host.voClearVo = true
        host.requestedAnimList = ""
    end

    function show.update(host, shadow, dt)
        clock = clock + dt
        if not lineAsked and clock >= LINE_AT then
            lineAsked = true
            print(name .. ": the host says its welcome line")
            host.voEventPath = "voice/root"
            host.voEventName = "host_welcome"
            host.voVolume = 1
        elseif lineAsked and not greetingAsked and clock >= LINE_AT + LINE_SECONDS and not host.isLipsyncActive then
            greetingAsked = true
            print(name .. ": the host plays its greeting")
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
        if feet ~= nil and shadow ~= nil then
            shadow.position.x, shadow.position.z = feet.x, feet.z
        end
    end

    return show
end
