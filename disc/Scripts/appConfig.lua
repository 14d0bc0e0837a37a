-- The application's configuration. localisation: where the string databases
-- of each language and region lie, and each language's audio folder.
appConfig = {
    -- Scripts are read as source.
    useCompiledLua = false,
    -- "none" starts normally; another key names the level of fastLevels
    -- (one of levelConfig.levels) the title screen skips to.
    fastLevelLoading = "none",
    fastLevels = {
        lobby = "lobbyLevel",
        arena = "arenaLevel",
    },
    -- The debug menu's safe-zone frame: the percentages of the screen's
    -- height and width inside it (widescreen: target aspect above 1.2).
    safeZoneHeight = 90,
    safeZoneWidth = 90,
    safeZoneWidescreenHeight = 90,
    safeZoneWidescreenWidth = 85,
    -- The debug menu's voice-over tests (the host's "Lipsync test" page):
    -- each a sound project of the language's folder and an event of its
    -- group "root".
    debug = {
        voiceOverTests = {
            { "voice", "host_welcome" },
        },
    },
    localisation = {
        showUnlocalizedText = false,
        -- By language, else by language and region ("french_US").
        languagePaths = {
            english = "English",
            french_US = "French_US",
            french_EU = "French_EU",
            spanish_US = "Spanish_US",
            spanish_EU = "Spanish_EU",
            german = "German",
            italian = "Italian",
            dutch = "Dutch",
        },
        stringDatabase = {
            folder = "@app:Text/",
            languageSuffixes = {
                english = "_en.str",
                french = "_fr.str",
                spanish = "_es.str",
                german = "_de.str",
                italian = "_it.str",
                dutch = "_nl.str",
            },
            -- Loaded in order; a tag is found in the first that has it.
            filenamesPerLanguage = {
                US = { "system" },
                EU = { "system" },
            },
        },
    },
}
