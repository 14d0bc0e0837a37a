#pragma once

// The debug menu's interface as the rest of the game uses it: pages, folders
// and custom items. This build has no menu to draw yet: the calls record what
// they are given (getRecordedMenu), so callers can be written and tested
// against the interface the real menu will implement.

#include <vector>

#include "foundation/text/string.h"

namespace Debug
{

// A custom item: the menu asks it for its label and value text (and their
// colour, 0xRRGGBBAA) each time it draws, and tells it when the user steps
// its value up or down.
class iMenuItem
{
public:
    virtual cFxString<char> onNameRendered(unsigned int& colour) = 0;
    virtual cFxString<char> onValueRendered(unsigned int& colour) = 0;
    virtual void onValueChanged(bool up) = 0;
    virtual ~iMenuItem() = default;
    virtual bool isValid() = 0;
};

int getMiscPage();
int getLuaPage();
int getRenderingPage();

// Each returns the new entry's id, or -1 when it was not added.
int menuAddPage(cFxString<char16_t> name, bool enabled);
int menuAddFolder(int page, cFxString<char16_t> name, bool visibleInRelease);
int menuAddCustomItem(int folder, iMenuItem& item, bool visibleInRelease);
// Editable items bound to a variable, which the menu changes in place.
int menuAddModifier(int folder, cFxString<char16_t> name, bool& value, bool visibleInRelease);
int menuAddModifier(int folder, cFxString<char16_t> name, int& value, bool visibleInRelease);
int menuAddModifier(int folder, cFxString<char16_t> name, float& value, float step, bool visibleInRelease);

// What the calls above recorded, in call order.
struct sRecordedEntry
{
    enum eKind
    {
        kPage,
        kFolder,
        kItem,
        kModifier,
    };
    eKind mKind;
    int mId;
    int mParent; // -1 for a page
    cFxString<char16_t> mName;
    bool mFlag;
    iMenuItem* mItem;
    void* mVariable = nullptr; // a modifier's bound variable
    float mStep = 0.0f;        // a float modifier's step
};

struct sRecordedMenu
{
    std::vector<sRecordedEntry> mEntries;
    // When set, folders are refused (-1), as a full menu would.
    bool mRefuseFolders = false;
};

sRecordedMenu& getRecordedMenu();

// Starts the debug services; nothing to start until the menu is drawn.
void initDebug();

} // namespace Debug
