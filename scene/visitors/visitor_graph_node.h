// Per-class visit dispatch of the scene-graph visitors. Stand-in: the
// dispatch keeps only the names of the visitor classes whose tables were
// registered, in registration order; no visit is dispatched yet.
#pragma once

class cHcVisitorGraphNode
{
public:
    static constexpr int kMaxDispatchTables = 32;

    static void initDispatch();
    static void shutdownDispatch();
    static bool isDispatchReady();

    // Called by each visitor class's registerDispatchTable.
    static void addDispatchTable(const char* visitorClassName);
    static int getDispatchTableCount();
    static const char* getDispatchTableName(int index);
};
