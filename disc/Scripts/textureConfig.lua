-- Texture groups the services load: the inline icons of marked-up text
-- ("{icon:icon_AButtonSmall}") and the message boxes' backgrounds; and the
-- boot's legal notice, "_US" or "_EU" added by the region.
textureConfig = {
    legal = "@app:Textures/LotCheck/legal",
    fontIcons = "@app:Textures/UI/fontIcons",
    messageBox = "@app:Textures/UI/messageBox",
}
