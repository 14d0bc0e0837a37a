-- The game's fonts: each is FILE.bin with its texture group FILE.TgWii under
-- filePath. The first is kerned by Fonts/main_kerning.lua; the second draws a
-- shadow under its glyphs.
fontConfig = {
    filePath = "@app:Fonts/",
    kerningScriptFilePath = "@app:Fonts/",
    defaultFontName = "main",
    fonts = {
        { file = "main", name = "main", kerningFile = "main_kerning" },
        { file = "title", name = "title", uvHack = { topLeft = 0, bottomRight = 0 } },
    },
}
