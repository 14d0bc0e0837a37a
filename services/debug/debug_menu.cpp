#include "services/debug/debug_menu.h"

#include <mutex>

namespace Debug
{

namespace
{
constexpr int kMiscPage = 0;
constexpr int kLuaPage = 1;
constexpr int kRenderingPage = 2;
constexpr int kFirstFreeId = 3;

int add(sRecordedEntry::eKind kind, int parent, const cFxString<char16_t>& name, bool flag, iMenuItem* item,
        void* variable = nullptr, float step = 0.0f)
{
    // Levels register their items on the worker while the main thread may add
    // its own.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    sRecordedMenu& menu = getRecordedMenu();
    const int id = kFirstFreeId + static_cast<int>(menu.mEntries.size());
    menu.mEntries.push_back({kind, id, parent, name, flag, item, variable, step});
    return id;
}
} // namespace

sRecordedMenu& getRecordedMenu()
{
    static sRecordedMenu menu;
    return menu;
}

int getMiscPage()
{
    return kMiscPage;
}

int getLuaPage()
{
    return kLuaPage;
}

int getRenderingPage()
{
    return kRenderingPage;
}

int menuAddPage(cFxString<char16_t> name, bool enabled)
{
    return add(sRecordedEntry::kPage, -1, name, enabled, nullptr);
}

int menuAddFolder(int page, cFxString<char16_t> name, bool visibleInRelease)
{
    if (getRecordedMenu().mRefuseFolders)
        return -1;
    return add(sRecordedEntry::kFolder, page, name, visibleInRelease, nullptr);
}

int menuAddCustomItem(int folder, iMenuItem& item, bool visibleInRelease)
{
    return add(sRecordedEntry::kItem, folder, cFxString<char16_t>(u""), visibleInRelease, &item);
}

int menuAddModifier(int folder, cFxString<char16_t> name, bool& value, bool visibleInRelease)
{
    return add(sRecordedEntry::kModifier, folder, name, visibleInRelease, nullptr, &value);
}

int menuAddModifier(int folder, cFxString<char16_t> name, int& value, bool visibleInRelease)
{
    return add(sRecordedEntry::kModifier, folder, name, visibleInRelease, nullptr, &value);
}

int menuAddModifier(int folder, cFxString<char16_t> name, float& value, float step, bool visibleInRelease)
{
    return add(sRecordedEntry::kModifier, folder, name, visibleInRelease, nullptr, &value, step);
}

void initDebug() {}

} // namespace Debug
