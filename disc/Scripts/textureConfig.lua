-- Texture groups the services load: the inline icons of marked-up text
-- ("{icon:icon_AButtonSmall}"), the message boxes' backgrounds, and the
-- always-on state's cursors and disc icon, loaded for the whole run.
textureConfig = {
    permanent = "@app:Textures/UI/Permanent",
    fontIcons = "@app:Textures/UI/fontIcons",
    messageBox = "@app:Textures/UI/messageBox",
}
