-- Texture groups the services load: the inline icons of marked-up text
-- ("{icon:icon_AButtonSmall}"), the message boxes' backgrounds, the
-- always-on state's cursors and disc icon, loaded for the whole run; and the
-- boot's legal notice, "_US" or "_EU" added by the region.
textureConfig = {
    legal = "@app:Textures/LotCheck/legal",
    permanent = "@app:Textures/UI/Permanent",
    fontIcons = "@app:Textures/UI/fontIcons",
    messageBox = "@app:Textures/UI/messageBox",
}
