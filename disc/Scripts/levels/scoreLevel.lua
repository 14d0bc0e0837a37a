-- The score screen's level: HUD only, over a backdrop. A white card holds
-- the title, a line for each player of the round (a localised label and the
-- score), the team's total, the best score and, when the round beat the
-- best, "new best" with the HUD's badge; under the card, how to go on.
-- showScores fills it in (the gamestate calls it each time it becomes
-- current).
dofile("@app:Scripts/Utility/wideString.lua")

g_entityListsCreationOrder = {
    { name = "g_score", maxEntities = 20 },
}
g_entityLists = { g_score = { isActive = true } }

local TEXT = { r = 0.1, g = 0.15, b = 0.45, a = 1 }
local HIGHLIGHT = { r = 0.8, g = 0.1, b = 0.1, a = 1 }

-- A text line of the card, read again whenever its table asks for it.
local function text(fields)
    fields.cppType = "textSprite"
    fields.renderPriority = 12
    fields.wordWrap = false
    fields.writeToCppFrequency = 3
    fields.colour = fields.colour or TEXT
    return fields
end

g_score = {
    data = {
        creationOrder = {
            { name = "hudTextures" }, { name = "backdrop" }, { name = "card" }, { name = "title" },
        },
    },
    hudTextures = { cppType = "textureResource", textureGroup = "@app:Textures/UI/hud" },
    backdrop = {
        cppType = "colouredPrimitive",
        renderPriority = 10,
        position = { x = 0, y = 0 },
        size = { x = 640, y = 448 },
        colour = { r = 0.55, g = 0.75, b = 0.45, a = 1 },
    },
    card = {
        cppType = "colouredPrimitive",
        renderPriority = 11,
        position = { x = 120, y = 40 },
        size = { x = 400, y = 344 },
        colour = { r = 1, g = 1, b = 1, a = 1 },
    },
    title = text({ displayString = "SCORE_TITLE", style = "title", bounds = { x = 120, y = 48, w = 400, h = 40 } }),
}

-- Each line: a label on the left of the card and a number on the right.
local lines = { "player1", "player2", "player3", "player4", "team", "best" }
local labels = {
    player1 = "SCORE_PLAYER_1", player2 = "SCORE_PLAYER_2", player3 = "SCORE_PLAYER_3",
    player4 = "SCORE_PLAYER_4", team = "SCORE_TEAM", best = "SCORE_BEST",
}
for i, line in ipairs(lines) do
    local y = 96 + 36 * (i - 1) + (i > 4 and 12 or 0)
    g_score[line .. "Label"] = text({
        displayString = labels[line],
        bounds = { x = 150, y = y, w = 220, h = 30 },
        HorizontalJustify = "left",
    })
    g_score[line .. "Value"] = text({
        rawString = wideString("0"),
        bounds = { x = 370, y = y, w = 120, h = 30 },
        HorizontalJustify = "right",
    })
    local order = g_score.data.creationOrder
    order[#order + 1] = { name = line .. "Label" }
    order[#order + 1] = { name = line .. "Value" }
end

g_score.newBest = text({
    displayString = "SCORE_NEW_BEST",
    style = "title",
    bounds = { x = 120, y = 334, w = 400, h = 40 },
    colour = HIGHLIGHT,
    hide = true,
})
g_score.newBestBadge = {
    cppType = "sprite",
    renderPriority = 12,
    textureName = "badge",
    position = { x = 170, y = 354 },
    handle = { x = 0.5, y = 0.5 },
    writeToCppFrequency = 3,
    hide = true,
}
g_score.goOn = text({ displayString = "SCORE_CONTINUE", bounds = { x = 120, y = 400, w = 400, h = 30 } })
local order = g_score.data.creationOrder
order[#order + 1] = { name = "newBest" }
order[#order + 1] = { name = "newBestBadge" }
order[#order + 1] = { name = "goOn" }

local function setValue(line, value)
    local entry = g_score[line .. "Value"]
    entry.rawString = wideString(tostring(value))
    entry.writeToCppNow = true
end

local function setHidden(entry, hidden)
    entry.hide = hidden
    entry.writeToCppNow = true
end

-- Fills the card in: scores[1..4] of the round's players (those after
-- `players` are hidden), the team's total, the best score and whether the
-- round beat the best before it.
function showScores(scores, players, total, best, newBest)
    for k = 1, 4 do
        local line = "player" .. k
        setValue(line, scores[k])
        setHidden(g_score[line .. "Label"], k > players)
        setHidden(g_score[line .. "Value"], k > players)
    end
    setValue("team", total)
    setValue("best", best)
    setHidden(g_score.newBest, not newBest)
    setHidden(g_score.newBestBadge, not newBest)
end
