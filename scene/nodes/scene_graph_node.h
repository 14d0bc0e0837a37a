// The scene-graph node base. For now only its node-type registry: each type
// key (a 16-bit name) maps to the reflected class that implements it, empty
// for abstract kinds.
#pragma once

#include "foundation/containers/name_to_item_table.h"
#include "foundation/text/name.h"

class cHcSceneGraphNode
{
public:
    static constexpr int kMaxRegistrationLog = 64;

    // Gives the registry the current main heap.
    static void initRegistry();
    static void registerNodeType(const cFxName<char16_t>& key, const cFxName<char>& className);
    static void shutdownRegistry();
    // The class name registered for a key; false when the key is unknown.
    static bool findNodeType(const cFxName<char16_t>& key, cFxName<char>& className);

    // Test support: the registrations since initRegistry, in their order (the
    // first kMaxRegistrationLog are kept).
    static int getRegistrationCount();
    static cFxName<char16_t> getRegisteredKey(int index);
    static cFxName<char> getRegisteredClassName(int index);
    static bool isRegistryReady();

    static tFxNameToItemTable<cFxName<char>, cFxName<char16_t>> mTypeRegistry;
};
