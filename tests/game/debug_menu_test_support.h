// The debug menu's items as the game's tests look for them: the children of
// a page or folder by name.
#pragma once

#include <string>
#include <vector>

#include "services/debug/debug_menu.h"

// The children of the group with that id whose name is `name`, in order;
// none when the id names no group.
inline std::vector<Debug::cItem*> debugMenuItemsNamed(int group, const std::string& name)
{
    std::vector<Debug::cItem*> items;
    const auto* parent = dynamic_cast<const Debug::cGroup*>(Debug::findItem(group));
    for (int i = 0; parent != nullptr && i < parent->getChildCount(); ++i)
    {
        const cFxString<char16_t>& text = parent->getChild(i)->getName();
        if (std::u16string(text.getCStr(), size_t(text.length())) == std::u16string(name.begin(), name.end()))
            items.push_back(parent->getChild(i));
    }
    return items;
}

// The value a boolean modifier edits, or null when the item is none.
inline bool* debugMenuBoolOf(Debug::cItem* item)
{
    auto* modifier = dynamic_cast<Debug::cModifier<bool>*>(item);
    return modifier != nullptr ? &modifier->getValue() : nullptr;
}
