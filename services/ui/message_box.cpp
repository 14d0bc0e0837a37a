/*
 * Shows queued messages one at a time in a panel. cMsgBoxFade slides an untextured white panel
 * with a fading band in from the left. cMsgBox owns a fixed-size array of heap-allocated messages,
 * and slot 0 holds the one on screen. A box reads its indents and texture names from the script
 * and lays out its rectangles from the viewport. Each update then advances the slide, the front
 * message's remaining time and its upward scroll, and unqueues the message once the slide out
 * ends. Rendering draws the slide, the background texture and the text clipped to the message
 * rectangle, and cMsgBoxHint lays out again with its own sizes and a name line.
 */
#include "services/ui/message_box.h"

#include "foundation/debug/debug_stream.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "render/draw/draw_interface.h"
#include "services/named_heap.h"
#include "services/refcount/ref_count.h"

namespace MsgBox
{

namespace
{

constexpr const char* kGlobalTable = "messageBoxGlobal";
constexpr const char* kHintTable = "messageBoxHint";

cFxString<char> str(const char* text)
{
    return cFxString<char>(text);
}

// A number of the script stored as an unsigned value, as the layout keeps
// it; absent keys keep the value.
void readUnsigned(const Script::cScript& script, const char* table, const char* key, unsigned int& value)
{
    float number = 0.0f;
    // A stored number is truncated toward zero, and anything at or below zero becomes 0: 35.7
    // gives 35, and -3 gives 0.
    if (script.tryReadFloat(str(table), str(key), number))
        value = number <= 0.0f ? 0u : unsigned(number);
}

cHcPrimCoord viewport()
{
    const cFxVector2 size = Graphics::getViewportSize();
    return {size.x, size.y};
}

} // namespace

// ---------------------------------------------------------------------------
// The slide
// ---------------------------------------------------------------------------

cMsgBoxFade::cMsgBoxFade()
{
    // The slide starts wholly off the left, with the panel one viewport wide and the band after
    // it. With a 640-wide viewport the start offset is -780, and the band's right end sits at 0.
    const cHcPrimCoord view = viewport();
    mStartOffset = -view.mX - kBandWidth;
    mOffset = mStartOffset;
    mBandSize = {view.mX, kBandWidth};
    mEdgeSize = {view.mX, kSlant};
}

void cMsgBoxFade::update(float dt)
{
    // Hidden and shown pin the offset. The sliding states move it by mSpeed·dt and, on passing an
    // end, clamp to it and switch state. With kSpeed, a step of 1/60 moves 20000 units, so on a
    // 640-wide viewport a slide ends in one update.
    switch (mState)
    {
    case kHidden:
        mOffset = mStartOffset;
        break;
    case kShown:
        mOffset = mEndOffset;
        break;
    case kSlidingIn:
        mOffset += mSpeed * dt;
        if (mOffset >= mEndOffset)
        {
            mOffset = mEndOffset;
            mState = kShown;
        }
        break;
    case kSlidingOut:
        mOffset -= mSpeed * dt;
        if (mOffset <= mStartOffset)
        {
            mOffset = mStartOffset;
            mState = kHidden;
        }
        break;
    }
}

void cMsgBoxFade::render()
{
    Graphics::resetRenderStates();
    Graphics::getDrawInterface().setTexture(nullptr, 0);
    // The slide spans only the box's height, so it needs the position and size that
    // initPositionsAndSizes hands over.
    const float top = mBoxPosition.mY;
    const float bottom = mBoxPosition.mY + mBoxSize.mY;
    // The panel's left side is at mOffset and it is one viewport wide, so at the end offset 0 the
    // edge is the viewport's right side. Each quad leans, with its top kSlant right of the edge
    // and its bottom kSlant left of it.
    const float edge = viewport().mX + mOffset;
    const cHcColour white(1.0f, 1.0f, 1.0f, 1.0f);
    const cHcColour clear(0.0f, 0.0f, 0.0f, 0.0f);
    // Corners: top left, top right, bottom left, bottom right.
    Graphics::renderQuad(cHcDrawPrimQuad({mOffset, top}, {edge + kSlant, top}, {mOffset, bottom},
                                         {edge - kSlant, bottom}, white, white, white, white));
    // This band fades from opaque white on its left to fully transparent over kBandWidth.
    Graphics::renderQuad(cHcDrawPrimQuad({edge + kSlant, top}, {edge + kSlant + kBandWidth, top},
                                         {edge - kSlant, bottom}, {edge - kSlant + kBandWidth, bottom}, white,
                                         clear, white, clear));
    const float beyond = edge + kBandWidth;
    Graphics::renderQuad(cHcDrawPrimQuad({beyond + kSlant, top}, {beyond + kSlant + mBandSize.mX, top},
                                         {beyond - kSlant, bottom}, {beyond - kSlant + mBandSize.mX, bottom},
                                         clear, clear, clear, clear));
}

// ---------------------------------------------------------------------------
// The box
// ---------------------------------------------------------------------------

cMsgBox::cMsgBox(int capacity, cFxString<char> scriptPath, cFxString<char> fontName)
    : mScriptPath(scriptPath), mCapacity(capacity > 0 ? capacity : 0),
      mMessageVars(Font::getLeftAlignedVars())
{
    // These defaults hold until the script names the textures; the index order matches eTexture
    // and the keys read in loadLuaParameters.
    static constexpr const char* kDefaultNames[kTextureNames] = {"message_00", "message_01", "message_00",
                                                                 "message_01", "message_00", "message_01"};
    for (int i = 0; i < kTextureNames; ++i)
        mTextureNames[i] = str(kDefaultNames[i]);
    // The array always has at least one slot, even for a capacity of 0 or less. It is
    // value-initialised, so every slot starts null and only the first mCount slots hold messages.
    mQueue = new sMsg*[size_t(mCapacity > 0 ? mCapacity : 1)]();
    loadLuaParameters();

    {
        // The configuration script is scoped so it is released once the group name is read; the
        // name is lower-cased before use as the group key.
        const Script::cScript config(str("texture config"), str("@app:Scripts/textureConfig.lua"));
        mTextureGroupName = config.readString(str("textureConfig"), str("messageBox")).toLower();
    }
    // mTextureGroup stays null when there is no table or the name is empty; the destructor frees a
    // made group through the same heap.
    if (RefCount::tTexGroupArray* groups = RefCount::getTexGroups())
        if (mTextureGroupName.length() > 0)
            mTextureGroup = groups->newItem(mTextureGroupName, Services::heapOrMain(Mem::luaTxtResource));

    mFont = Font::getFontNamed(fontName);
    // Layout comes last because it uses the indents that loadLuaParameters just read.
    initPositionsAndSizes();
}

cMsgBox::~cMsgBox()
{
    if (mTextureGroup != nullptr)
        if (RefCount::tTexGroupArray* groups = RefCount::getTexGroups())
            groups->deleteItem(mTextureGroup, Services::heapOrMain(Mem::luaTxtResource));
    for (int i = 0; i < mCount; ++i)
        delete mQueue[i];
    delete[] mQueue;
}

void cMsgBox::loadLuaParameters()
{
    const Script::cScript script(str("message boxes"), mScriptPath);
    // Keys absent from the script keep the header defaults of 35, 10, 7 and 8.
    readUnsigned(script, kGlobalTable, "distanceFromBottom", mDistanceFromBottom);
    readUnsigned(script, kGlobalTable, "textIndentFromLeft", mTextIndentLeft);
    readUnsigned(script, kGlobalTable, "textIndentFromTop", mTextIndentTop);
    readUnsigned(script, kGlobalTable, "textIndentAtBottom", mTextIndentBottom);
    static constexpr const char* kKeys[kTextureNames] = {"texNameHintWithA",     "texNameHintWithoutA",
                                                         "texNameCutsceneWithA", "texNameCutsceneWithoutA",
                                                         "texNameMinigameWithA", "texNameMinigameWithoutA"};
    for (int i = 0; i < kTextureNames; ++i)
        script.tryReadString(str(kGlobalTable), str(kKeys[i]), mTextureNames[i]);
}

void cMsgBox::loadLuaParametersAlignment(const Script::cScript& script, cFxString<char> table,
                                         cFxString<char> key, Font::renderExVars& vars)
{
    const cFxString<char> alignment = script.readString(table, key);
    // Only these three texts change vars; any other value leaves vars as it was.
    if (alignment == "left")
        vars = Font::getLeftAlignedVars();
    else if (alignment == "center")
        vars = Font::getCenterAlignedVars();
    else if (alignment == "right")
        vars = Font::getRightAlignedVars();
}

void cMsgBox::initPositionsAndSizes()
{
    const cHcPrimCoord view = viewport();
    // The distance is either half the free height, truncated to whole pixels, or the scripted
    // distance from the bottom. For example, a 640×480 viewport, a 600×100 box and a distance of
    // 35 put the box at (20, 345), with its bottom at 445.
    const float distance =
        mVerticalCentre ? float(int((view.mY - mBoxSize.mY) * 0.5f)) : float(mDistanceFromBottom);
    mBoxPosition = {view.mX * 0.5f - mBoxSize.mX * 0.5f, view.mY - distance - mBoxSize.mY};
    const float bottom = mBoxPosition.mY + mBoxSize.mY;
    // The background is centred and shares the box's bottom edge, growing upward from it.
    mBackgroundPosition = {view.mX * 0.5f - mBackgroundSize.mX * 0.5f, bottom - mBackgroundSize.mY};

    // The left indent is taken from both sides. With indents left 10, top 7 and bottom 8, the
    // example box gives the text rectangle (30, 352, 580, 85).
    mMessageRect = {int(mBoxPosition.mX) + int(mTextIndentLeft), int(mBoxPosition.mY) + int(mTextIndentTop),
                    int(mBoxSize.mX) - 2 * int(mTextIndentLeft),
                    int(mBoxSize.mY) - int(mTextIndentTop) - int(mTextIndentBottom)};
    // Same origin and width but mLayoutHeight tall, so text longer than the box is still laid out
    // and is clipped by the mMessageRect scissor.
    mLayoutRect = {mMessageRect.x, mMessageRect.y, mMessageRect.width, mLayoutHeight};
    mScrollTop = float(mLayoutRect.y);
    // renderMessage restores this scissor after drawing clipped text.
    mSavedScissor = Graphics::getScissorSize();
    mFade.setMsgBoxPosition(mBoxPosition);
    mFade.setMsgBoxSize(mBoxSize);
}

bool cMsgBox::queueMessage(int kind, cFxString<char16_t> text, cFxString<char16_t> name, float time,
                           float scrollDelay, float scrollSpeed)
{
    // A full queue rejects the message and leaves the queue untouched.
    if (mCount >= mCapacity)
    {
        FxReportError("Message box: the queue holds %d messages already; a message is dropped",
                                  mCapacity);
        return false;
    }
    auto* message = new sMsg;
    message->mKind = kind;
    message->mText = text;
    message->mName = name;
    message->mTimeLeft = time;
    message->mScrollDelay = scrollDelay;
    message->mScrollSpeed = scrollSpeed;
    int lines = 0;
    // The height is measured at the layout width so that update knows how far the text can scroll.
    Font::findHeightEx(*mFont, text, mLayoutRect.width, message->mTextHeight, lines,
                       mMessageVars.mKeepSpaces);
    // From here the queue owns the message; unqueueMessage or the destructor deletes it.
    mQueue[mCount++] = message;
    // Only a message arriving at an empty queue starts the slide; later messages wait until update
    // reaches them.
    if (mCount == 1)
        startNextMessage();
    return true;
}

void cMsgBox::startNextMessage()
{
    mMessageFinished = false;
    mScrollTop = float(mMessageRect.y);
    mLayoutRect.y = mMessageRect.y;
    // The slide starts from the current offset, which is the start offset after a completed slide
    // out.
    mFade.setFadeState(cMsgBoxFade::kSlidingIn);
}

void cMsgBox::unqueueMessage()
{
    if (mCount == 0)
        return;
    sMsg* front = mQueue[0];
    // Shifting the rest down keeps slot 0 as the next message.
    for (int i = 1; i < mCount; ++i)
        mQueue[i - 1] = mQueue[i];
    delete front;
    // Nulling the vacated slot keeps pointers only in the first mCount slots.
    mQueue[--mCount] = nullptr;
    mScrollTop = float(mMessageRect.y);
    mLayoutRect.y = mMessageRect.y;
}

bool cMsgBox::messageHasName() const
{
    return mCount > 0 && mQueue[0]->mName.length() > 0;
}

void cMsgBox::update(float dt)
{
    if (mCount == 0)
        return;
    // The slide moves first, so a slide in that ends here can be followed by the slide out in the
    // same update.
    mFade.update(dt);
    sMsg& message = *mQueue[0];
    // The time counts down from when the message reaches the front, so the slide in is included.
    message.mTimeLeft -= dt;
    // A message finishes only when it is fully shown and out of time; the flag then waits for the
    // slide out to reach hidden.
    if (mFade.getFadeState() == cMsgBoxFade::kShown && message.mTimeLeft <= 0.0f)
    {
        mFade.setFadeState(cMsgBoxFade::kSlidingOut);
        mMessageFinished = true;
    }
    // The method returns here because unqueueMessage has deleted the message that the reference
    // points to.
    if (mMessageFinished && mFade.getFadeState() == cMsgBoxFade::kHidden)
    {
        unqueueMessage();
        if (mCount > 0)
            startNextMessage();
        return;
    }
    // A zero speed means no scrolling, and setting the speed to zero is also how a finished scroll
    // is recorded.
    if (message.mScrollSpeed > 0.0f)
    {
        message.mScrollDelay -= dt;
        if (message.mScrollDelay < 0.0f)
        {
            // With the text rectangle at y 352 and height 85, a top indent of 7 and text 200 high,
            // scrolling stops once more than 200 + 7 − 85 = 122 pixels have passed. That is when
            // the layout top goes below 230.
            mScrollTop -= message.mScrollSpeed * dt;
            // The top is held unsigned: it stops at the screen's edge.
            if (mScrollTop < 0.0f)
                mScrollTop = 0.0f;
            mLayoutRect.y = int(unsigned(mScrollTop));
            const int scrolled = mMessageRect.y - mLayoutRect.y;
            if (scrolled > message.mTextHeight + int(mTextIndentTop) - mMessageRect.height)
                message.mScrollSpeed = 0.0f;
        }
    }
}

void cMsgBox::getTextureNames(cFxString<char>& first, cFxString<char>& second)
{
    first = mTextureNames[kHintWithA];
    second = mTextureNames[kHintWithoutA];
}

void cMsgBox::renderSetRenderStates()
{
    Graphics::resetRenderStates();
    Graphics::getDrawInterface().setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 1);
}

void cMsgBox::renderBackgroundTexture()
{
    cFxString<char> first;
    cFxString<char> second;
    getTextureNames(first, second);
    Graphics::renderQuad(mBackgroundPosition, mBackgroundSize, cFxName<char>(first),
                         cHcColour(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
}

void cMsgBox::renderMessage()
{
    mFont->setColour(mColour);
    // The text is clipped to mMessageRect while mLayoutRect, which moves up as the text scrolls,
    // decides where it is drawn.
    Graphics::setScissorSize(mMessageRect);
    Font::renderEx(*mFont, mQueue[0]->mText, mLayoutRect, mMessageVars);
    Graphics::setScissorSize(mSavedScissor);
}

void cMsgBox::renderFade()
{
    mFade.render();
}

void cMsgBox::render()
{
    if (mCount == 0)
        return;
    // The slide is skipped while mPromptShown is set; storeRenderState and restoreRenderState only
    // set and clear mDrawingFade around it.
    if (!mPromptShown)
    {
        storeRenderState();
        renderFade();
        restoreRenderState();
    }
    // States are reset after the untextured slide, and alpha testing is turned on for the
    // background texture.
    renderSetRenderStates();
    renderBackgroundTexture();
    renderMessage();
}

// ---------------------------------------------------------------------------
// The hint box
// ---------------------------------------------------------------------------

cMsgBoxHint::cMsgBoxHint(int capacity, cFxString<char> scriptPath)
    : cMsgBox(capacity, scriptPath, Font::getDefaultFontName()), mNameVars(Font::getCenterAlignedVars())
{
    // The base constructor already laid the box out with the shared settings; reading the hint
    // table and laying out again replaces that layout.
    loadSpecificLuaParameters();
    layOutHint();
}

void cMsgBoxHint::loadSpecificLuaParameters()
{
    const Script::cScript script(str("message boxes"), mScriptPath);
    const cFxString<char> table = str(kHintTable);
    float number = 0.0f;
    // Sizes are taken as read, without the clamping that readUnsigned applies to the shared
    // indents.
    if (script.tryReadFloat(table, str("messageWidth"), number))
        mBoxSize.mX = number;
    if (script.tryReadFloat(table, str("messageHeight"), number))
        mBoxSize.mY = number;
    if (script.tryReadFloat(table, str("textureWidth"), number))
        mBackgroundSize.mX = number;
    if (script.tryReadFloat(table, str("textureHeight"), number))
        mBackgroundSize.mY = number;
    loadLuaParametersAlignment(script, table, str("messageAlignment"), mMessageVars);
    loadLuaParametersAlignment(script, table, str("nameAlignment"), mNameVars);
    if (script.tryReadFloat(table, str("textIndentMiddle"), number))
        mNameGap = int(number);
    script.tryReadBool(table, str("verticalCenterOnScreen"), mVerticalCentre);
    script.tryReadInt(table, str("textPositionAdjustment"), mTextPositionAdjustment);
}

void cMsgBoxHint::layOutHint()
{
    // This computes the box and background positions from the hint sizes; the text rectangles it
    // sets are replaced below.
    initPositionsAndSizes();
    const int lineHeight = mFont->getVerticalSpacing();
    const int boxX = int(mBoxPosition.mX);
    const int boxY = int(mBoxPosition.mY);
    const int boxWidth = int(mBoxSize.mX);
    const int boxHeight = int(mBoxSize.mY);
    // The name spans the whole box width, so its alignment places it within the box rather than
    // within the indents.
    mNameRect = {boxX, boxY + int(mTextIndentTop), boxWidth, boxHeight};
    const int x = boxX + int(mTextIndentLeft);
    // For example, box (20, 345, 600, 100), indents 10, 7 and 8, a line height of 20 and a gap of
    // 2 put the message at y 374. Its width is 580 and its height is 100 − (8 + 2 + 20 + 7) = 63.
    const int y = boxY + int(mTextIndentTop) + lineHeight + mNameGap;
    const int width = boxWidth - 2 * int(mTextIndentLeft);
    const int height = boxHeight - (int(mTextIndentBottom) + mNameGap + lineHeight + int(mTextIndentTop));
    mLayoutRect = {x, y, width, mLayoutHeight};
    mMessageRect = {x, y, width, height};
    mScrollTop = float(y);
}

void cMsgBoxHint::getTextureNames(cFxString<char>& first, cFxString<char>& second)
{
    // The hint box always shows the cut-scene background without the button
    // prompt; the other five names are read and kept.
    first = mTextureNames[kCutsceneWithoutA];
    second = mTextureNames[kCutsceneWithoutA];
}

void cMsgBoxHint::render()
{
    if (mCount == 0)
        return;
    // Unlike the base box, the hint box always draws the slide, whatever mPromptShown holds.
    storeRenderState();
    renderFade();
    restoreRenderState();
    renderSetRenderStates();
    renderBackgroundTexture();
    mFont->setColour(mColour);
    // The name is drawn before the scissor is set, so it is not clipped to the message rectangle.
    if (messageHasName())
        Font::renderEx(*mFont, mQueue[0]->mName, mNameRect, mNameVars);
    Graphics::setScissorSize(mMessageRect);
    // The adjustment goes on a copy, so the scroll position kept in mLayoutRect is unchanged.
    Graphics::sRect layout = mLayoutRect;
    layout.y += mTextPositionAdjustment;
    Font::renderEx(*mFont, mQueue[0]->mText, layout, mMessageVars);
    Graphics::setScissorSize(mSavedScissor);
}

} // namespace MsgBox
