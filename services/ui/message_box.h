// Message boxes: a panel near the bottom of the screen that shows queued
// messages one at a time: an optional speaker name, the message drawn as
// marked-up text inside a scissor rectangle (scrolling up when it is longer
// than the box), a background texture, and a horizontal slide in and out.
// Layout comes from "@app:Scripts/messageBoxes.lua", the background
// textures from the group that "@app:Scripts/textureConfig.lua" names,
// shared between boxes through the texture-group table.
//
// A box lives on the main thread with the gamestate that made it.
#pragma once

#include "foundation/text/string.h"
#include "render/draw/draw_primitives.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/fonts.h"

class cHcTextureGroup;

namespace Script
{
class cScript;
}

namespace MsgBox
{

struct sMsg
{
    int mKind = 0;
    cFxString<char16_t> mText;
    cFxString<char16_t> mName;
    float mTimeLeft = 0.0f;
    float mScrollDelay = 0.0f;
    int mTextHeight = 0;
    float mScrollSpeed = 0.0f;
};

// The slide of a box: a white panel with a slanted right edge and a fading
// band, moving from wholly left of the screen to covering it.
class cMsgBoxFade
{
public:
    enum eFadeState : int
    {
        kHidden = 0,
        kSlidingIn = 1,
        kSlidingOut = 2,
        kShown = 3,
    };

    static constexpr float kBandWidth = 140.0f;
    static constexpr float kSlant = 10.0f;
    static constexpr float kSpeed = 1200000.0f;

    cMsgBoxFade();

    void update(float dt);
    void render();
    void setMsgBoxPosition(const cHcPrimCoord& position) { mBoxPosition = position; }
    void setMsgBoxSize(const cHcPrimCoord& size) { mBoxSize = size; }
    void setFadeState(eFadeState state) { mState = state; }
    eFadeState getFadeState() const { return mState; }
    float getOffset() const { return mOffset; }
    float getStartOffset() const { return mStartOffset; }

private:
    eFadeState mState = kHidden;
    float mStartOffset;
    float mEndOffset = 0.0f;
    float mSpeed = kSpeed;
    float mOffset;
    cHcPrimCoord mBoxPosition;
    cHcPrimCoord mBoxSize;
    cHcPrimCoord mBandSize;
    cHcPrimCoord mEdgeSize;
};

class cMsgBox
{
public:
    enum eTexture : int
    {
        kHintWithA = 0,
        kHintWithoutA = 1,
        kCutsceneWithA = 2,
        kCutsceneWithoutA = 3,
        kMinigameWithA = 4,
        kMinigameWithoutA = 5,
        kTextureNames = 6,
    };

    static constexpr int kLayoutHeight = 300;

    cMsgBox(int capacity, cFxString<char> scriptPath, cFxString<char> fontName);
    virtual ~cMsgBox();
    cMsgBox(const cMsgBox&) = delete;
    cMsgBox& operator=(const cMsgBox&) = delete;

    // Only while a message is queued: the slide, the front message's time
    // and its scroll.
    virtual void update(float dt);
    // Only while a message is queued.
    virtual void render();
    virtual void getTextureNames(cFxString<char>& first, cFxString<char>& second);
    virtual void loadSpecificLuaParameters() {}
    virtual void renderSetRenderStates();
    virtual void renderBackgroundTexture();
    virtual void renderMessage();
    virtual void renderFade();

    // Adds a message at the end of the queue (its text height measured in the
    // message's width); the first message of an empty queue starts the
    // slide in. False, with one message, when the queue is full.
    bool queueMessage(int kind, cFxString<char16_t> text, cFxString<char16_t> name, float time,
                      float scrollDelay, float scrollSpeed);
    void unqueueMessage();
    bool messageHasName() const;
    void initPositionsAndSizes();
    void loadLuaParameters();
    static void loadLuaParametersAlignment(const Script::cScript& script, cFxString<char> table,
                                           cFxString<char> key, Font::renderExVars& vars);
    void storeRenderState() { mDrawingFade = true; }
    void restoreRenderState() { mDrawingFade = false; }

    int getMessageCount() const { return mCount; }
    const sMsg* getMessage(int index) const { return index < mCount ? mQueue[index] : nullptr; }
    cMsgBoxFade& getFade() { return mFade; }
    const cHcPrimCoord& getBoxPosition() const { return mBoxPosition; }
    const cHcPrimCoord& getBoxSize() const { return mBoxSize; }
    const Graphics::sRect& getMessageRect() const { return mMessageRect; }
    const Graphics::sRect& getLayoutRect() const { return mLayoutRect; }
    cHcTextureGroup* getTextureGroup() const { return mTextureGroup; }
    const cFxString<char>& getTextureName(int which) const { return mTextureNames[which]; }
    bool isMessageFinished() const { return mMessageFinished; }

protected:
    cFxString<char> mScriptPath;
    NSBFont::cFont* mFont = nullptr;
    unsigned int mColour = 0x80000000;
    sMsg** mQueue = nullptr;
    int mCapacity = 0;
    int mCount = 0;
    Graphics::sRect mSavedScissor = {0, 0, 0, 0};
    // The scissor of the message's text area.
    Graphics::sRect mMessageRect = {0, 0, 0, 0};
    cHcTextureGroup* mTextureGroup = nullptr;
    cFxString<char> mTextureGroupName;
    cFxString<char> mTextureNames[kTextureNames];
    Font::renderExVars mMessageVars;
    unsigned int mTextIndentTop = 7;
    unsigned int mTextIndentLeft = 10;
    unsigned int mTextIndentBottom = 8;
    unsigned int mDistanceFromBottom = 35;
    int mLayoutHeight = kLayoutHeight;
    // Where the message is laid out; its top moves up while it scrolls.
    Graphics::sRect mLayoutRect = {0, 0, 0, kLayoutHeight};
    float mScrollTop = 0.0f;
    cHcPrimCoord mBoxPosition;
    cHcPrimCoord mBoxSize;
    cHcPrimCoord mBackgroundPosition;
    cHcPrimCoord mBackgroundSize;
    bool mVerticalCentre = false;
    float mTextOffset = 5.0f;
    cMsgBoxFade mFade;
    bool mMessageFinished = false;
    bool mDrawingFade = false;
    bool mPromptShown = false;

private:
    void startNextMessage();
};

// The hint box of the exploration state: a centred speaker-name line over
// the message, and the cut-scene background without the button prompt.
class cMsgBoxHint : public cMsgBox
{
public:
    cMsgBoxHint(int capacity, cFxString<char> scriptPath);
    ~cMsgBoxHint() override = default;

    void render() override;
    void getTextureNames(cFxString<char>& first, cFxString<char>& second) override;
    void loadSpecificLuaParameters() override;

    const Graphics::sRect& getNameRect() const { return mNameRect; }
    int getTextPositionAdjustment() const { return mTextPositionAdjustment; }

private:
    void layOutHint();

    Font::renderExVars mNameVars;
    int mNameGap = 2;
    int mTextPositionAdjustment = 0;
    Graphics::sRect mNameRect = {0, 0, 0, 0};
};

} // namespace MsgBox
