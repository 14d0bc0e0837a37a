-- Texture groups the services load: the inline icons of marked-up text
-- ("{icon:icon_AButtonSmall}") and the message boxes' backgrounds.
textureConfig = {
    fontIcons = "@app:Textures/UI/fontIcons",
    messageBox = "@app:Textures/UI/messageBox",
}
