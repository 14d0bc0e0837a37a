-- The Lua side of the "lineRenderer" entity. Every line renderer runs this
-- file in its level's script before it hands itself to its table's
-- registerWithCPP, so running it again changes nothing.
--
-- A level makes its table an instance of the class, which gives it
-- registerWithCPP and the six drawing methods:
--
--   dofile("@app:Scripts/Entity/Classes/game/class_linerenderer.lua")
--   g_level.lines = LineRenderer:new({ cppType = "lineRenderer" })
--   ...
--   g_level.lines:addMarker(0, 1, 0, 2)
--
-- Lines stay until reset; a full buffer (500 lines) ignores further adds.
-- Circle angles count in fifths of a degree (450 is a quarter turn).
LineRenderer = LineRenderer or {}
LineRenderer.__index = LineRenderer

function LineRenderer:new(object)
    object = object or {}
    object.cppType = object.cppType or "lineRenderer"
    return setmetatable(object, LineRenderer)
end

-- Called once by the native entity with itself (an Entity.cLuaLineRenderer).
function LineRenderer:registerWithCPP(native)
    self.native = native
end

function LineRenderer:reset()
    self.native:reset()
end

-- Frees the buffer for good: nothing is added or drawn afterwards.
function LineRenderer:tidyup()
    self.native:tidyup()
end

-- Green at the first point, red at the second.
function LineRenderer:addLine(x0, y0, z0, x1, y1, z1)
    self.native:addLine(x0, y0, z0, x1, y1, z1)
end

-- Three white lines of length size through the point, along y, x and z.
function LineRenderer:addMarker(x, y, z, size)
    self.native:addMarker(x, y, z, size)
end

-- A red circle of 12 lines.
function LineRenderer:addCircle(x, y, z, radius, rx, ry, rz)
    self.native:addCircle(x, y, z, radius, rx, ry, rz)
end

-- Six red circles: 72 lines.
function LineRenderer:addSphere(x, y, z, radius)
    self.native:addSphere(x, y, z, radius)
end
