#pragma once

// The debug-menu page "Lua Entity Modification": values of live scripts,
// chosen in the application configuration under
// "appConfig/debug/debugMenuLevelEnts", shown and edited while the game runs.
// Each folder names a live script (by its name in the list of live states);
// each entry is { kind, path [, step] [, label] } with kind "number",
// "string" or "bool".

#include "foundation/text/string.h"
#include "services/debug/debug_menu.h"

namespace Script
{
class cScript;
}

namespace Level
{

// A "string" entry: shown, not editable. The value is read at (path, "") in
// the live script of that name each time the menu asks.
class cItem_base : public Debug::iMenuItem
{
public:
    cItem_base(cFxString<char> scriptName, cFxString<char> path, cFxString<char> label);

    cFxString<char> onNameRendered(unsigned int& colour) override;
    cFxString<char> onValueRendered(unsigned int& colour) override;
    void onValueChanged(bool up) override;
    bool isValid() override;

    static constexpr unsigned int kValidColour = 0xFFFFFFFF;
    static constexpr unsigned int kInvalidColour = 0xFF0000FF;

protected:
    // The live script, or null.
    Script::cScript* script() const;
    // The value as text; false when it does not read as this item's kind.
    virtual bool readText(Script::cScript& script, cFxString<char>& text) const;

    cFxString<char> mScriptName;
    cFxString<char> mPath;
    cFxString<char> mLabel;
};

// A "bool" entry: "TRUE" or "FALSE"; a change toggles it.
class cItem_bool : public cItem_base
{
public:
    using cItem_base::cItem_base;
    void onValueChanged(bool up) override;

protected:
    bool readText(Script::cScript& script, cFxString<char>& text) const override;
};

// A "number" entry: shown as "%g"; a change adds or subtracts the step.
class cItem_number : public cItem_base
{
public:
    cItem_number(cFxString<char> scriptName, cFxString<char> path, cFxString<char> label, float step);
    void onValueChanged(bool up) override;

protected:
    bool readText(Script::cScript& script, cFxString<char>& text) const override;

private:
    float mStep;
};

// Builds the page once per program run from "@app:Scripts/appConfig.lua" and
// returns its id (the same id on later calls, from any thread).
int debug_addEntsToDebugMenu();
// Builds the page from an already loaded configuration script.
int debug_addEntsToDebugMenu(Script::cScript& config);

} // namespace Level
