-- The message boxes' layout. The backgrounds are textures of the group that
-- textureConfig.messageBox names: message_00 plain, message_01 with the A
-- button prompt.
messageBoxGlobal = {
    distanceFromBottom = 40,
    textIndentFromLeft = 16,
    textIndentFromTop = 10,
    textIndentAtBottom = 10,
    texNameHintWithA = "message_01",
    texNameHintWithoutA = "message_00",
    texNameCutsceneWithA = "message_01",
    texNameCutsceneWithoutA = "message_00",
    texNameMinigameWithA = "message_01",
    texNameMinigameWithoutA = "message_00",
}

messageBoxHint = {
    messageWidth = 560,
    messageHeight = 110,
    textureWidth = 580,
    textureHeight = 120,
    messageAlignment = "left",
    nameAlignment = "center",
    textIndentMiddle = 2,
    verticalCenterOnScreen = false,
    textPositionAdjustment = 0,
}
