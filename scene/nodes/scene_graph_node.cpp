#include "scene/nodes/scene_graph_node.h"

#include <new>

#include "foundation/memory/memory_config.h"

tFxNameToItemTable<cFxName<char>, cFxName<char16_t>> cHcSceneGraphNode::mTypeRegistry;

namespace
{

struct sLogEntry
{
    cFxName<char16_t> mKey;
    cFxName<char> mClassName;
};

bool sRegistryReady = false;
int sRegistrations = 0;
// Constructed by initRegistry and destroyed by shutdownRegistry, never by the
// static destructors: names must not outlive the string memory.
alignas(sLogEntry) unsigned char sLogStore[cHcSceneGraphNode::kMaxRegistrationLog][sizeof(sLogEntry)];

sLogEntry& logEntry(int index)
{
    return *std::launder(reinterpret_cast<sLogEntry*>(sLogStore[index]));
}

void clearLog()
{
    const int kept = sRegistrations < cHcSceneGraphNode::kMaxRegistrationLog
                         ? sRegistrations
                         : cHcSceneGraphNode::kMaxRegistrationLog;
    for (int i = 0; i < kept; ++i)
        logEntry(i).~sLogEntry();
    sRegistrations = 0;
}

} // namespace

void cHcSceneGraphNode::initRegistry()
{
    if (sRegistryReady)
        shutdownRegistry();
    mTypeRegistry.init(*gHcMainMemory, true, 0);
    sRegistryReady = true;
}

void cHcSceneGraphNode::registerNodeType(const cFxName<char16_t>& key, const cFxName<char>& className)
{
    if (!sRegistryReady || !mTypeRegistry.add(className, key))
        return;
    if (sRegistrations < kMaxRegistrationLog)
        new (sLogStore[sRegistrations]) sLogEntry{key, className};
    ++sRegistrations;
}

void cHcSceneGraphNode::shutdownRegistry()
{
    mTypeRegistry.shutdown();
    clearLog();
    sRegistryReady = false;
}

bool cHcSceneGraphNode::findNodeType(const cFxName<char16_t>& key, cFxName<char>& className)
{
    return mTypeRegistry.find(key, className);
}

int cHcSceneGraphNode::getRegistrationCount()
{
    return sRegistrations;
}

cFxName<char16_t> cHcSceneGraphNode::getRegisteredKey(int index)
{
    if (index < 0 || index >= sRegistrations || index >= kMaxRegistrationLog)
        return cFxName<char16_t>();
    return logEntry(index).mKey;
}

cFxName<char> cHcSceneGraphNode::getRegisteredClassName(int index)
{
    if (index < 0 || index >= sRegistrations || index >= kMaxRegistrationLog)
        return cFxName<char>();
    return logEntry(index).mClassName;
}

bool cHcSceneGraphNode::isRegistryReady()
{
    return sRegistryReady;
}
