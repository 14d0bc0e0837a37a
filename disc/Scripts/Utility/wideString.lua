-- 16-bit strings for the native side: a "textSprite"'s rawString holds each
-- character as two bytes, high byte first. wideString(text) turns a UTF-8
-- text (characters up to U+FFFF) into that form; a byte that does not start a
-- whole UTF-8 character becomes U+FFFD.
function wideString(text)
    local out = {}
    local i, n = 1, #text
    local function unit(code)
        out[#out + 1] = string.char(math.floor(code / 256), code % 256)
    end
    while i <= n do
        local b = text:byte(i)
        local code, length = 0xFFFD, 1
        if b < 0x80 then
            code = b
        elseif b >= 0xC2 and b < 0xE0 and i + 1 <= n then
            code, length = (b - 0xC0) * 64 + (text:byte(i + 1) - 0x80), 2
        elseif b >= 0xE0 and b < 0xF0 and i + 2 <= n then
            code, length = (b - 0xE0) * 4096 + (text:byte(i + 1) - 0x80) * 64 + (text:byte(i + 2) - 0x80), 3
        end
        unit(code)
        i = i + length
    end
    return table.concat(out)
end
