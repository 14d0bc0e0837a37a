/*
 * Builds a debug-menu page from configuration folders that each name a live script, with one item
 * per entry that shows that script's value and, for bool and number entries, edits it.
 * debug_addEntsToDebugMenu turns each folder into a menu folder and each entry into a cItem_base,
 * cItem_bool or cItem_number, kept alive in a function-local vector. Items look their script up by
 * name on every render, so a missing script or value shows "invalid" in the invalid colour. The
 * overload without arguments builds the page under a mutex and returns the cached id afterwards.
 */
#include "game/script/script_value_debug_page.h"

#include <memory>
#include <vector>

#include "foundation/threads/mutex.h"
#include "game/script/script.h"

namespace Level
{

namespace
{
const char* const kConfigRoot = "appConfig/debug/debugMenuLevelEnts";

// The items live as long as the menu that draws them: the whole run.
std::vector<std::unique_ptr<Debug::iMenuItem>>& items()
{
    // Items are only ever appended, never removed, so the references handed to the menu stay
    // valid.
    static std::vector<std::unique_ptr<Debug::iMenuItem>> all;
    return all;
}
} // namespace

cItem_base::cItem_base(cFxString<char> scriptName, cFxString<char> path, cFxString<char> label)
    : mScriptName(scriptName), mPath(path), mLabel(label)
{
}

Script::cScript* cItem_base::script() const
{
    // Looked up on every call rather than cached, so the item follows whichever state has that
    // name now; null when none does.
    return Script::debug_getStateFromName(mScriptName);
}

bool cItem_base::readText(Script::cScript& script, cFxString<char>& text) const
{
    // The base reads a string; subclasses override readText with their own kind, so isValid and
    // onValueRendered use the matching reader.
    return script.tryReadString(mPath, "", text);
}

bool cItem_base::isValid()
{
    Script::cScript* live = script();
    cFxString<char> text;
    // Valid only when the script is live and the value reads as this item's kind; the text itself
    // is discarded.
    return live != nullptr && readText(*live, text);
}

cFxString<char> cItem_base::onNameRendered(unsigned int& colour)
{
    colour = isValid() ? kValidColour : kInvalidColour;
    return mLabel;
}

cFxString<char> cItem_base::onValueRendered(unsigned int& colour)
{
    Script::cScript* live = script();
    cFxString<char> text;
    if (live == nullptr || !readText(*live, text))
    {
        colour = kInvalidColour;
        return "invalid";
    }
    colour = kValidColour;
    return text;
}

// String items are display-only, so changes are ignored.
void cItem_base::onValueChanged(bool) {}

bool cItem_bool::readText(Script::cScript& script, cFxString<char>& text) const
{
    bool value = false;
    if (!script.tryReadBool(mPath, "", value))
        return false;
    text = value ? "TRUE" : "FALSE";
    return true;
}

void cItem_bool::onValueChanged(bool)
{
    Script::cScript* live = script();
    bool value = false;
    // Writing only after a successful read means nothing is created when the value is missing or
    // not a bool.
    if (live != nullptr && live->tryReadBool(mPath, "", value))
        live->writeBool(mPath, "", !value);
}

cItem_number::cItem_number(cFxString<char> scriptName, cFxString<char> path, cFxString<char> label,
                           float step)
    : cItem_base(scriptName, path, label), mStep(step)
{
}

bool cItem_number::readText(Script::cScript& script, cFxString<char>& text) const
{
    float value = 0.0f;
    if (!script.tryReadFloat(mPath, "", value))
        return false;
    text = cFxString<char>::convertFloat(value);
    return true;
}

void cItem_number::onValueChanged(bool up)
{
    Script::cScript* live = script();
    float value = 0.0f;
    if (live != nullptr && live->tryReadFloat(mPath, "", value))
        live->writeFloat(mPath, "", up ? value + mStep : value - mStep);
}

int debug_addEntsToDebugMenu(Script::cScript& config)
{
    const int page = Debug::menuAddPage(cFxString<char16_t>("Lua Entity Modification"), true);
    const int folders = config.getChildCount(kConfigRoot);
    for (int i = 0; i < folders; ++i)
    {
        const cFxString<char> folderName = config.getChildName(kConfigRoot, i);
        const cFxString<char> folderPath =
            cFxString<char>::format("%s/%s", kConfigRoot, folderName.getCStr());
        const cFxString<char> scriptName = config.readString(folderPath, "scriptName");
        const bool visible = config.readBool(folderPath, "isVisibleInRelease");
        const cFxString<char> label =
            cFxString<char>::format("%s = \"%s\"", folderName.getCStr(), scriptName.getCStr());
        const int folder = Debug::menuAddFolder(page, cFxString<char16_t>(label), visible);
        // A negative id means no folder was added, so its entries are skipped.
        if (folder < 0)
            continue;
        // Entries are read from [0] until the first index with no table; a gap ends the list.
        for (int j = 0;; ++j)
        {
            const cFxString<char> entry = cFxString<char>::format("%s/entries/[%d]", folderPath.getCStr(), j);
            if (!config.isExistingTable(entry))
                break;
            const cFxString<char> kind = config.readString(entry, "[0]");
            const cFxString<char> path = config.readString(entry, "[1]");
            const cFxString<char> itemLabel =
                config.getChildCount(entry) > 3 ? config.readString(entry, "[3]") : path;
            std::unique_ptr<Debug::iMenuItem> item;
            // Kinds are compared exactly; any other kind is skipped and makes no item.
            if (kind == cFxString<char>("number"))
                item = std::make_unique<cItem_number>(scriptName, path, itemLabel,
                                                      config.readFloat(entry, "[2]"));
            else if (kind == cFxString<char>("string"))
                item = std::make_unique<cItem_base>(scriptName, path, itemLabel);
            else if (kind == cFxString<char>("bool"))
                item = std::make_unique<cItem_bool>(scriptName, path, itemLabel);
            else
                continue;
            Debug::menuAddCustomItem(folder, *item, visible);
            // Moving the unique_ptr keeps the object at the same address, so the reference
            // registered above stays valid.
            items().push_back(std::move(item));
        }
    }
    return page;
}

int debug_addEntsToDebugMenu()
{
    // Called by every level's constructor, on whichever thread builds it:
    // the first call builds the page, and no other sees it half built.
    static cFxMutex lock;
    static int page = -1;
    cFxMutexLock locked(lock);
    if (page < 0)
    {
        // The configuration script is local and only loaded on the first build; items keep their
        // own copies of the strings they need.
        Script::cScript config("Application config", "@app:Scripts/appConfig.lua");
        page = debug_addEntsToDebugMenu(config);
    }
    return page;
}

} // namespace Level
