/*
 * Keeps the debug menu in one record of item slots and page ids, which getData builds on first use
 * and one function-local mutex guards. cLock and cMenuLock both hold that mutex. Every
 * registration goes through addItem, which finds the parent group by id, takes a free slot, builds
 * the item and links it as the group's next child, returning the new id or -1. Items form a tree:
 * a group's render walks its children depth first, indenting each level, and its listUpdatable
 * collects the selectable items in drawing order. Removal and test reset clear slots and destroy
 * items under the same lock.
 */
#include "services/debug/debug_menu.h"

#include <new>

#include "foundation/configuration.h"
#include "foundation/threads/mutex.h"
#include "render/draw/draw_interface.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/fonts.h"
#include "services/text/language.h"

namespace VersionStamp
{
const char* const date = "Nov  3 2009";
const char* const time = "14:36:12";
const char* const changelist = "$Change: 76985 $";
} // namespace VersionStamp

namespace Debug
{

// Each constructed item takes the next value, so ids are unique for the run; addItem runs its
// checks before building, so no id is spent on a registration that fails.
int cItem::mStaticId = 0;

namespace
{

constexpr uint32_t kTextColour = 0x80FFFFFF;
constexpr float kLineHeight = 16.0f;
constexpr float kIndent = 16.0f;

// A function-local static, so the mutex is built on first use by whichever thread locks first, and
// cLock and cMenuLock share it.
cFxMutex& menuLock()
{
    static cFxMutex lock;
    return lock;
}

// Scoped hold of the menu mutex used inside this file; cMenuLock is the public form of the same
// hold.
class cLock
{
public:
    cLock() { menuLock().wait(); }
    ~cLock() { menuLock().release(); }
    cLock(const cLock&) = delete;
    cLock& operator=(const cLock&) = delete;
};

// The slot of the item with that id; -1 after searching every slot.
int getIndexById(const sData& data, int id)
{
    // A linear scan of all kMaxItems slots, so each lookup costs up to 1000 comparisons.
    for (int slot = 0; slot < sData::kMaxItems; ++slot)
        if (data.mItems[slot] != nullptr && data.mItems[slot]->getId() == id)
            return slot;
    return -1;
}

// The first free slot; -1 when all are in use.
int getFreeIndex(const sData& data)
{
    // Lowest slot first, so a slot freed by removal is the next one reused.
    for (int slot = 0; slot < sData::kMaxItems; ++slot)
        if (data.mItems[slot] == nullptr)
            return slot;
    return -1;
}

void freeSlotOf(sData& data, const cItem* item)
{
    // Clears every slot that holds the pointer, not only the first, and does nothing when no slot
    // does.
    for (cItem*& slot : data.mItems)
        if (slot == item)
            slot = nullptr;
}

// The slot holding the item; -1 when none does.
int findItemUnlocked(const sData& data, const cItem* item)
{
    // Looks up by pointer rather than by id, so it finds an item only while its slot still holds
    // it.
    for (int slot = 0; slot < sData::kMaxItems; ++slot)
        if (data.mItems[slot] == item)
            return slot;
    return -1;
}

// Adds the item that `make` builds as the next child of the group `parent`,
// in the first free slot.
template <class tMake> int addItem(int parent, bool enabled, tMake make)
{
    // These two cases return before the lock is taken; a disabled page's id is -1, so every
    // registration under it lands here.
    if (!enabled || parent == -1)
        return -1;
    cLock lock;
    sData& data = getData();
    const int parentSlot = getIndexById(data, parent);
    if (parentSlot < 0)
        return -1;
    // A parent that is not a group, such as a modifier, fails the cast and the registration
    // returns -1.
    auto* group = dynamic_cast<cGroup*>(data.mItems[parentSlot]);
    // All checks run before make is called, so a failed registration builds nothing and uses no
    // id.
    const int slot = getFreeIndex(data);
    if (group == nullptr || group->getChildCount() >= cGroup::kMaxChildren || slot < 0)
        return -1;
    // Built while the lock is held; the earlier child-count check means addChild always has room
    // here.
    cItem* item = make();
    group->addChild(*item);
    data.mItems[slot] = item;
    return item->getId();
}

cFxString<char16_t> widen(const cFxString<char>& text)
{
    return cFxString<char16_t>(text);
}

NSBFont::cFont& debugFont()
{
    sData& data = getData();
    // Falls back to the default font before menuInit has set one.
    return data.mFont != nullptr ? *data.mFont : Font::getDefaultFont();
}

Font::renderExVars textVars()
{
    // Left-aligned rendering with the colour replaced by kTextColour; all debug text uses these
    // settings.
    Font::renderExVars vars = Font::getLeftAlignedVars();
    vars.mColour = kTextColour;
    return vars;
}

void renderLine(const cFxVector2& position, const cFxString<char16_t>& name, const cFxString<char16_t>& value)
{
    // A value of "Idx" and 3 gives "Idx: 3"; an empty value shows only the name, as for plain
    // items.
    renderText(value.length() > 0 ? cFxString<char16_t>(name + u": " + value) : name, position);
}

} // namespace

cMenuLock::cMenuLock()
{
    menuLock().wait();
}

cMenuLock::~cMenuLock()
{
    menuLock().release();
}

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

cItem::cItem(cFxString<char16_t> name) : mId(mStaticId++), mName(name) {}

void cItem::listUpdatable(cItem** list, int& count)
{
    if (mListed)
        list[count++] = this;
}

int cItem::update(int& buttons)
{
    // Previous is tested first, so when both Previous and Next are pressed the result is 0.
    if (buttons & kButtonPrevious)
        return 0;
    if (buttons & kButtonNext)
        return 1;
    return 3;
}

void cItem::render(cFxVector2& position, const cFxVector2&)
{
    renderLine(position, mName, getValueText());
    position.y += kLineHeight;
}

void cGroup::listUpdatable(cItem** list, int& count)
{
    // The group lists itself first, then its children only while it is expanded, so a collapsed
    // folder hides its subtree from selection.
    cItem::listUpdatable(list, count);
    if (!mExpanded)
        return;
    // Display items have mListed false, so they are drawn but never added here.
    for (int i = 0; i < mChildCount; ++i)
        mChildren[i]->listUpdatable(list, count);
}

int cGroup::update(int& buttons)
{
    if (buttons & kButtonIncrease)
        mExpanded = true;
    if (buttons & kButtonDecrease)
        mExpanded = false;
    return cItem::update(buttons);
}

void cGroup::render(cFxVector2& position, const cFxVector2& size)
{
    // The value column shows "-" when expanded and "+" when collapsed, e.g. "MISC: -".
    renderLine(position, mName, cFxString<char16_t>(mExpanded ? u"-" : u"+"));
    position.y += kLineHeight;
    if (!mExpanded)
        return;
    // Children are shifted right by kIndent and the offset is removed afterwards. A page drawn at
    // (40,40) puts its first child at (56,56).
    position.x += kIndent;
    for (int i = 0; i < mChildCount; ++i)
        mChildren[i]->render(position, size);
    position.x -= kIndent;
}

void cGroup::removeChildren()
{
    // Takes the menu lock again, so when this runs under menuRemoveItem the lock is taken while
    // already held.
    cLock lock;
    for (int i = 0; i < mChildCount; ++i)
    {
        cItem* child = mChildren[i];
        // Descendants are cleared bottom up, so every slot in the subtree is freed before its
        // owner is deleted.
        child->removeChildren();
        freeSlotOf(getData(), child);
        delete child;
        mChildren[i] = nullptr;
    }
    mChildCount = 0;
}

void cGroup::detachChild(const cItem& child)
{
    for (int i = 0; i < mChildCount; ++i)
    {
        if (mChildren[i] != &child)
            continue;
        // Later children move up one place. Removing B from [A,B,C] leaves [A,C] with a count of 2
        // and slot 2 null.
        for (int j = i + 1; j < mChildCount; ++j)
            mChildren[j - 1] = mChildren[j];
        mChildren[--mChildCount] = nullptr;
        return;
    }
}

bool cGroup::addChild(cItem& child)
{
    if (mChildCount >= kMaxChildren)
        return false;
    mChildren[mChildCount++] = &child;
    // Sets the back-link that menuRemoveItem uses to detach the item from its group.
    child.mParent = this;
    return true;
}

template <> int cModifier<bool>::update(int& buttons)
{
    // Either direction toggles; with both bits set the value still toggles only once.
    if (buttons & (kButtonDecrease | kButtonIncrease))
        mValue = !mValue;
    return cItem::update(buttons);
}

template <> cFxString<char16_t> cModifier<bool>::getValueText()
{
    return cFxString<char16_t>(mValue ? u"TRUE" : u"FALSE");
}

template <> int cModifier<int>::update(int& buttons)
{
    // With both bits set the decrement and increment cancel out, leaving the value unchanged.
    if (buttons & kButtonDecrease)
        --mValue;
    if (buttons & kButtonIncrease)
        ++mValue;
    return cItem::update(buttons);
}

template <> cFxString<char16_t> cModifier<int>::getValueText()
{
    return cFxString<char16_t>::format("%d", mValue);
}

int cModifier<float>::update(int& buttons)
{
    // Moves by the step given at registration, e.g. 0.1 for the UV hack modifiers.
    if (buttons & kButtonDecrease)
        mValue -= mStep;
    if (buttons & kButtonIncrease)
        mValue += mStep;
    return cItem::update(buttons);
}

cFxString<char16_t> cModifier<float>::getValueText()
{
    return cFxString<char16_t>::format("%.3f", mValue);
}

int cModifier<iMenuItem>::update(int& buttons)
{
    if (buttons & kButtonDecrease)
        mItem.onValueChanged(false);
    if (buttons & kButtonIncrease)
        mItem.onValueChanged(true);
    return cItem::update(buttons);
}

void cModifier<iMenuItem>::render(cFxVector2& position, const cFxVector2& size)
{
    unsigned int colour = 0;
    // The name is fetched again on every draw, so the custom item can change its label; the colour
    // it returns is ignored.
    mName = widen(mItem.onNameRendered(colour));
    cItem::render(position, size);
}

cFxString<char16_t> cModifier<iMenuItem>::getValueText()
{
    unsigned int colour = 0;
    // The colour the custom item reports is discarded.
    return widen(mItem.onValueRendered(colour));
}

template <> cFxString<char16_t> cDisplay<bool>::getValueText()
{
    return cFxString<char16_t>(mValue ? u"TRUE" : u"FALSE");
}

template <> cFxString<char16_t> cDisplay<int>::getValueText()
{
    return cFxString<char16_t>::format("%d", mValue);
}

template <> cFxString<char16_t> cDisplay<float>::getValueText()
{
    return cFxString<char16_t>::format("%.3f", mValue);
}

template <> cFxString<char16_t> cDisplay<cFxVector2>::getValueText()
{
    return cFxString<char16_t>::format("%.3f, %.3f", mValue.x, mValue.y);
}

template <> cFxString<char16_t> cDisplay<cFxString<char16_t>>::getValueText()
{
    // Returns a copy of the referenced string, so the line follows the variable's current text.
    return mValue;
}

// ---------------------------------------------------------------------------
// The menu
// ---------------------------------------------------------------------------

sData::sData()
    : mLocalisationLanguage(Language::getHardwareLanguage()),
      mLocalisationIsRegionUs(Language::getIsApplicationRegionUs())
{
}

sData& getData()
{
    // A function-local static built on first call; testReset destroys it and builds it again at
    // the same address, so pointers from the getters stay valid.
    static sData data;
    return data;
}

void menuInit()
{
    sData& data = getData();
    int major = 0;
    int minor = 0;
    cHcConfiguration::getParameter(cFxName<char16_t>(u"mQaExecutableVersionNumber_major"), major);
    cHcConfiguration::getParameter(cFxName<char16_t>(u"mQaExecutableVersionNumber_minor"), minor);
    // With a major of 1 and a minor of 5 this gives "exe 1.05"; when neither parameter changes the
    // zero defaults, it reads "exe 0.00".
    data.mVersion = cFxString<char16_t>::format("exe %d.%02d", major, minor);
    data.mFont = &Font::getDefaultFont();

    // The first page registered becomes the current and selected page; see menuAddPage.
    data.mMiscPage = menuAddPage(cFxString<char16_t>(u"MISC"), true);
    data.mLocalisationLanguage = Language::getHardwareLanguage();
    data.mLocalisationIsRegionUs = Language::getIsApplicationRegionUs();
    menuAddModifier(data.mLanguagePage, cFxString<char16_t>(u"Language Idx"), data.mLocalisationLanguage,
                    true);
    menuAddModifier(data.mLanguagePage, cFxString<char16_t>(u"Is US Region"), data.mLocalisationIsRegionUs,
                    true);

    // Copies are kept in the record because display items hold references to their values, which
    // must outlive the items.
    data.mStampDate = cFxString<char16_t>(VersionStamp::date);
    data.mStampTime = cFxString<char16_t>(VersionStamp::time);
    data.mStampChangelist = cFxString<char16_t>(VersionStamp::changelist);
    const int stamp = menuAddFolder(data.mMiscPage, cFxString<char16_t>(u"Version Stamp"), true);
    menuAddDisplay(stamp, cFxString<char16_t>(u"Version"), data.mVersion, true);
    menuAddDisplay(stamp, cFxString<char16_t>(u"Date"), data.mStampDate, true);
    menuAddDisplay(stamp, cFxString<char16_t>(u"Time"), data.mStampTime, true);
    menuAddDisplay(stamp, cFxString<char16_t>(u"Changelist"), data.mStampChangelist, true);

    // Registered disabled, so the id stored is -1 and every registration under this page adds
    // nothing.
    data.mLuaPage = menuAddPage(cFxString<char16_t>(u"Lua"), false);
    data.mUvHackPage = menuAddPage(cFxString<char16_t>(u"UV Hack"), false);
    // The UV hack page is disabled, so these modifiers are not added, though their fields still
    // exist in the record.
    menuAddModifier(data.mUvHackPage, cFxString<char16_t>(u"Top Left UV Modifier"), data.mUvHackTopLeft, 0.1f,
                    true);
    menuAddModifier(data.mUvHackPage, cFxString<char16_t>(u"Bottom Right UV Modifier"),
                    data.mUvHackBottomRight, 0.1f, true);
    data.mWiimotePage = menuAddPage(cFxString<char16_t>(u"Wiimote"), false);
    data.mRenderingPage = menuAddPage(cFxString<char16_t>(u"Rendering"), false);
    menuAddFolder(data.mRenderingPage, cFxString<char16_t>(u"Screenshots"), true);
}

void menuUpdate(float, float) {}

void menuDeinit() {}

void menuRender()
{
    sData& data = getData();
    // The shader and states are set before any quad or text is drawn: no alpha test, no depth
    // writes, and a depth test that always passes.
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    draw.setSingleStageDefaultShader();
    draw.setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 0);
    draw.setRenderState(HC_RENDER_STATE_ZWRITE_ENABLED, 0);
    draw.setRenderState(HC_RENDER_STATE_ZTEST_TYPE, GX_ALWAYS);
    if (data.mCustomDataVisible)
    {
        // A box of 110 by 26 drawn at (50,400) has its text at (55,405), which leaves the 5-pixel
        // margin that setCustomData's +10 provides.
        Graphics::renderQuad(cHcPrimCoord{float(data.mCustomLeft), float(data.mCustomTop)},
                             cHcPrimCoord{float(data.mCustomWidth), float(data.mCustomHeight)},
                             cHcColour(0.0f, 0.0f, 0.0f, 0.5f), 0.0f);
        Font::renderEx(debugFont(), widen(data.mCustomData),
                       {data.mCustomLeft + 5, data.mCustomTop + 5, data.mCustomWidth, data.mCustomHeight},
                       textVars());
    }
    // Pages are drawn only when the menu is visible and a current page exists; the custom box
    // above does not depend on either.
    if (data.mVisible && data.mCurrentPage != nullptr)
    {
        cFxVector2 position(40.0f, 40.0f);
        data.mCurrentPage->render(position, Graphics::getViewportSize());
    }
}

int menuAddPage(cFxString<char16_t> name, bool enabled)
{
    if (!enabled)
        return -1;
    cLock lock;
    sData& data = getData();
    const int slot = getFreeIndex(data);
    if (slot < 0)
        return -1;
    // Pages have no parent, so they are roots; removing one does not go through detachChild.
    auto* page = new cGroup(name, true);
    data.mItems[slot] = page;
    // mPageCount is never decreased, so once the first page is removed no later page becomes
    // current.
    if (data.mCurrentPage == nullptr && data.mPageCount == 0)
    {
        data.mCurrentPage = page;
        data.mSelectedItem = page;
        data.mSelectedItemId = page->getId();
    }
    ++data.mPageCount;
    return page->getId();
}

int menuAddFolder(int parent, cFxString<char16_t> name, bool enabled)
{
    // Reference capture is used because make runs inside addItem before it returns.
    return addItem(parent, enabled, [&] { return new cGroup(name, false); });
}

int menuAddModifier(int parent, cFxString<char16_t> name, bool& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cModifier<bool>(name, value); });
}

int menuAddModifier(int parent, cFxString<char16_t> name, int& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cModifier<int>(name, value); });
}

int menuAddModifier(int parent, cFxString<char16_t> name, float& value, float step, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cModifier<float>(name, value, step); });
}

int menuAddDisplay(int parent, cFxString<char16_t> name, const bool& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cDisplay<bool>(name, value); });
}

int menuAddDisplay(int parent, cFxString<char16_t> name, const int& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cDisplay<int>(name, value); });
}

int menuAddDisplay(int parent, cFxString<char16_t> name, const float& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cDisplay<float>(name, value); });
}

int menuAddDisplay(int parent, cFxString<char16_t> name, const cFxVector2& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cDisplay<cFxVector2>(name, value); });
}

int menuAddDisplay(int parent, cFxString<char16_t> name, const cFxString<char16_t>& value, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cDisplay<cFxString<char16_t>>(name, value); });
}

int menuAddCustomItem(int parent, iMenuItem& item, bool enabled)
{
    return addItem(parent, enabled, [&] { return new cModifier<iMenuItem>(item); });
}

// The pointer is returned after the lock is released, so a removal on another thread can delete
// the item while the caller still holds it.
cItem* findItem(int id)
{
    cLock lock;
    sData& data = getData();
    const int slot = getIndexById(data, id);
    return slot >= 0 ? data.mItems[slot] : nullptr;
}

void menuRemoveItem(int id)
{
    cLock lock;
    sData& data = getData();
    const int slot = getIndexById(data, id);
    if (slot < 0)
        return;
    cItem* item = data.mItems[slot];
    // The subtree's slots are freed first, so the selection check below fails for any removed
    // descendant.
    item->removeChildren();
    if (item->getParent() != nullptr)
        item->getParent()->detachChild(*item);
    if (data.mCurrentPage == item)
        data.mCurrentPage = nullptr;
    // A selected item below the removed one is gone too.
    if (data.mSelectedItem != nullptr && findItemUnlocked(data, data.mSelectedItem) < 0)
        data.mSelectedItem = nullptr;
    // The item itself still has its slot at this point, which is why it needs this separate check.
    if (data.mSelectedItem == item)
        data.mSelectedItem = nullptr;
    data.mItems[slot] = nullptr;
    delete item;
}

void setCustomDataVisible(bool visible)
{
    getData().mCustomDataVisible = visible;
}

void setCustomData(cFxString<char> text)
{
    sData& data = getData();
    // The record is written without taking the menu lock.
    data.mCustomData = text;
    // An empty text gives a 0 by 0 box; otherwise the box is the measured size plus 10 each way.
    if (text.length() == 0)
    {
        data.mCustomWidth = 0;
        data.mCustomHeight = 0;
        return;
    }
    int width = 0;
    int height = 0;
    Font::new_getStringDimensions(debugFont(), widen(text), width, height);
    data.mCustomWidth = width + 10;
    data.mCustomHeight = height + 10;
}

void renderText(cFxString<char16_t> text, const cFxVector2& position)
{
    constexpr int kUnbounded = 0x7FFF;
    // The text box passed here is 0x7FFF wide and high, starting at the position truncated to
    // whole pixels.
    Font::renderEx(debugFont(), text, {int(position.x), int(position.y), kUnbounded, kUnbounded}, textVars());
}

bool* getIsCompModelRenderEnabled()
{
    // The getters return addresses of record fields, so callers read and flip the flags in place.
    return &getData().mCompModelRender;
}

bool* getIsCompAnimRenderEnabled()
{
    return &getData().mCompAnimRender;
}

bool* getIsParticleRenderEnabled()
{
    return &getData().mParticleRender;
}

int* getLanguagePage()
{
    return &getData().mLanguagePage;
}

int* getLocalisation_lang()
{
    return &getData().mLocalisationLanguage;
}

bool* getLocalisation_isRegionUS()
{
    return &getData().mLocalisationIsRegionUs;
}

int getLuaPage()
{
    return getData().mLuaPage;
}

int getMiscPage()
{
    return getData().mMiscPage;
}

int getWiimotePage()
{
    return getData().mWiimotePage;
}

int getRenderingPage()
{
    return getData().mRenderingPage;
}

void testReset()
{
    cLock lock;
    sData& data = getData();
    for (cItem*& item : data.mItems)
    {
        // Items are deleted directly rather than through removeChildren, because every item,
        // children included, owns its own slot.
        delete item;
        item = nullptr;
    }
    // Destroying the record and rebuilding it in place resets every field to its initial value,
    // while mStaticId keeps counting.
    data.~sData();
    new (&data) sData();
}

} // namespace Debug
