// The debug menu: a tree of pages and folders holding items that show or
// edit a variable of the program, registered by many parts of the game at
// start-up; a few render switches the entity renderers consult; and a custom
// text box drawn on screen. Every registration carries an enable flag: a
// disabled one adds nothing and returns -1, and so does a registration under
// -1, so switching a page off drops its whole subtree. The menu pages
// themselves are never made visible in this game; the custom text box is
// drawn when shown.
//
// Registrations come from the main thread and from levels built on the
// background worker: the item table is locked.
#pragma once

#include "foundation/maths/vector2.h"
#include "foundation/text/string.h"

namespace NSBFont
{
class cFont;
}

namespace VersionStamp
{
extern const char* const date;
extern const char* const time;
extern const char* const changelist;
} // namespace VersionStamp

namespace Debug
{

// A caller-defined item: the menu asks it for its name and value text with
// their colour each time it draws, and tells it when the user steps its
// value. The menu uses the first three operations.
class iMenuItem
{
public:
    virtual cFxString<char> onNameRendered(unsigned int& colour) = 0;
    virtual cFxString<char> onValueRendered(unsigned int& colour) = 0;
    virtual void onValueChanged(bool up) = 0;
    virtual ~iMenuItem() = default;
    virtual bool isValid() = 0;
};

class cGroup;

// Cursor buttons an item reacts to while selected.
enum eMenuButton : int
{
    kButtonDecrease = 0x100,
    kButtonIncrease = 0x200,
    kButtonPrevious = 0x400,
    kButtonNext = 0x800,
};

class cItem
{
public:
    explicit cItem(cFxString<char16_t> name);
    virtual ~cItem() = default;
    cItem(const cItem&) = delete;
    cItem& operator=(const cItem&) = delete;

    // Appends itself when listed.
    virtual void listUpdatable(cItem** list, int& count);
    // For the selected item: 0 on kButtonPrevious, 1 on kButtonNext, else 3.
    virtual int update(int& buttons);
    // Draws the item's line at the position and moves the position down one
    // line.
    virtual void render(cFxVector2& position, const cFxVector2& size);
    virtual void removeChildren() {}
    // The value part of the item's line ("" for a plain item).
    virtual cFxString<char16_t> getValueText() { return cFxString<char16_t>(); }

    int getId() const { return mId; }
    cGroup* getParent() const { return mParent; }
    bool isListed() const { return mListed; }
    const cFxString<char16_t>& getName() const { return mName; }

    // Ids count up from 0 for the whole run.
    static int mStaticId;

protected:
    friend class cGroup;
    int mId;
    cGroup* mParent = nullptr;
    bool mListed = true;
    cFxString<char16_t> mName;
};

// A page (no parent, expanded) or a folder (collapsed until opened).
class cGroup : public cItem
{
public:
    static constexpr int kMaxChildren = 20;

    cGroup(cFxString<char16_t> name, bool expanded) : cItem(name), mExpanded(expanded) {}

    void listUpdatable(cItem** list, int& count) override;
    int update(int& buttons) override;
    void render(cFxVector2& position, const cFxVector2& size) override;
    // Each child first removes its own children, then its slot is freed and
    // it is destroyed.
    void removeChildren() override;

    // False, with nothing added, when the group has all its children.
    bool addChild(cItem& child);
    // Takes the child out of the group (later children move up); nothing
    // when it is not one of them. The child is not destroyed.
    void detachChild(const cItem& child);
    int getChildCount() const { return mChildCount; }
    cItem* getChild(int index) const { return mChildren[index]; }
    bool isExpanded() const { return mExpanded; }

private:
    int mChildCount = 0;
    bool mExpanded;
    cItem* mChildren[kMaxChildren] = {};
};

// The editable items: a bool toggles, an int steps by 1, a float by its
// step, a custom item is told the direction.
template <class T> class cModifier : public cItem
{
public:
    cModifier(cFxString<char16_t> name, T& value) : cItem(name), mValue(value) {}
    int update(int& buttons) override;
    cFxString<char16_t> getValueText() override;
    T& getValue() { return mValue; }

private:
    T& mValue;
};

template <> class cModifier<float> : public cItem
{
public:
    cModifier(cFxString<char16_t> name, float& value, float step) : cItem(name), mValue(value), mStep(step) {}
    int update(int& buttons) override;
    cFxString<char16_t> getValueText() override;
    float& getValue() { return mValue; }
    float getStep() const { return mStep; }

private:
    float& mValue;
    float mStep;
};

template <> class cModifier<iMenuItem> : public cItem
{
public:
    explicit cModifier(iMenuItem& item) : cItem(cFxString<char16_t>(u"not set yet")), mItem(item) {}
    int update(int& buttons) override;
    void render(cFxVector2& position, const cFxVector2& size) override;
    cFxString<char16_t> getValueText() override;
    iMenuItem& getItem() { return mItem; }

private:
    iMenuItem& mItem;
};

// The read-only items; never listed for selection.
template <class T> class cDisplay : public cItem
{
public:
    cDisplay(cFxString<char16_t> name, const T& value) : cItem(name), mValue(value) { mListed = false; }
    cFxString<char16_t> getValueText() override;
    const T& getValue() const { return mValue; }

private:
    const T& mValue;
};

// The menu's record.
struct sData
{
    static constexpr int kMaxItems = 1000;

    // The requested language and region start as the console's, as
    // menuInit sets them: a language check that runs before the menu starts
    // (the always-on state updates unbegun while a remote is missing) then
    // changes nothing.
    sData();

    cFxString<char16_t> mVersion{u"0.00"};
    bool mVisible = false;
    NSBFont::cFont* mFont = nullptr;
    // Item pointers by slot, null when free.
    cItem* mItems[kMaxItems] = {};
    cGroup* mCurrentPage = nullptr;
    cItem* mSelectedItem = nullptr;
    int mPageCount = 0;
    int mSelectedItemId = -1;
    int mLuaPage = -1;
    int mUvHackPage = -1;
    int mLanguagePage = -1;
    int mMiscPage = -1;
    int mWiimotePage = -1;
    int mRenderingPage = -1;
    float mUvHackTopLeft = 0.0f;
    float mUvHackBottomRight = 0.0f;
    int mLocalisationLanguage = 0;
    bool mLocalisationIsRegionUs = true;
    bool mCompModelRender = true;
    bool mCompAnimRender = true;
    bool mParticleRender = true;
    bool mCustomDataVisible = false;
    cFxString<char> mCustomData;
    int mCustomLeft = 50;
    int mCustomTop = 400;
    int mCustomWidth = 10;
    int mCustomHeight = 10;
    // The build stamps as the version folder shows them.
    cFxString<char16_t> mStampDate;
    cFxString<char16_t> mStampTime;
    cFxString<char16_t> mStampChangelist;
};

// The record, built on first use.
sData& getData();

// The always-on state's start: version text, debug font, the pages.
void menuInit();
void menuUpdate(float time, float timeStep);
// Draws the custom text box when shown, and the current page when the menu
// is visible.
void menuRender();
void menuDeinit();

// Each returns the new item's id, or -1 when nothing was added: disabled,
// under parent -1, a parent id that names no item, a parent with all its
// children, or all item slots in use.
int menuAddPage(cFxString<char16_t> name, bool enabled);
int menuAddFolder(int parent, cFxString<char16_t> name, bool enabled);
int menuAddModifier(int parent, cFxString<char16_t> name, bool& value, bool enabled);
int menuAddModifier(int parent, cFxString<char16_t> name, int& value, bool enabled);
int menuAddModifier(int parent, cFxString<char16_t> name, float& value, float step, bool enabled);
int menuAddDisplay(int parent, cFxString<char16_t> name, const bool& value, bool enabled);
int menuAddDisplay(int parent, cFxString<char16_t> name, const int& value, bool enabled);
int menuAddDisplay(int parent, cFxString<char16_t> name, const float& value, bool enabled);
int menuAddDisplay(int parent, cFxString<char16_t> name, const cFxVector2& value, bool enabled);
int menuAddDisplay(int parent, cFxString<char16_t> name, const cFxString<char16_t>& value, bool enabled);
int menuAddCustomItem(int parent, iMenuItem& item, bool enabled);

// Holds the menu's lock for its scope. The lock is recursive, so the
// registrations made inside go through: a registration done once in the run
// checks its id and adds its items under one hold, whichever thread (the
// main thread, or the worker building a level) comes first.
class cMenuLock
{
public:
    cMenuLock();
    ~cMenuLock();
    cMenuLock(const cMenuLock&) = delete;
    cMenuLock& operator=(const cMenuLock&) = delete;
};

// The item of an id, or null.
cItem* findItem(int id);
// Frees the item's slot and destroys it, after its children.
void menuRemoveItem(int id);

void setCustomDataVisible(bool visible);
// Stores the text and sizes the box to its measured size plus 10 each way;
// an empty text gives a 0 by 0 box.
void setCustomData(cFxString<char> text);
// A text at a screen position in the debug font, left aligned.
void renderText(cFxString<char16_t> text, const cFxVector2& position);

bool* getIsCompModelRenderEnabled();
bool* getIsCompAnimRenderEnabled();
bool* getIsParticleRenderEnabled();
int* getLanguagePage();
int* getLocalisation_lang();
bool* getLocalisation_isRegionUS();
int getLuaPage();
int getMiscPage();
int getWiimotePage();
int getRenderingPage();

// Test support: the menu as static initialisation leaves it (items
// destroyed; ids keep counting).
void testReset();

} // namespace Debug
