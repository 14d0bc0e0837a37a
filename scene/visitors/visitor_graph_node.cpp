#include "scene/visitors/visitor_graph_node.h"

namespace
{
bool sDispatchReady = false;
int sTableCount = 0;
const char* sTableNames[cHcVisitorGraphNode::kMaxDispatchTables] = {};
} // namespace

void cHcVisitorGraphNode::initDispatch()
{
    sDispatchReady = true;
    sTableCount = 0;
}

void cHcVisitorGraphNode::shutdownDispatch()
{
    sDispatchReady = false;
    sTableCount = 0;
}

bool cHcVisitorGraphNode::isDispatchReady()
{
    return sDispatchReady;
}

void cHcVisitorGraphNode::addDispatchTable(const char* visitorClassName)
{
    if (sDispatchReady && sTableCount < kMaxDispatchTables)
        sTableNames[sTableCount++] = visitorClassName;
}

int cHcVisitorGraphNode::getDispatchTableCount()
{
    return sTableCount;
}

const char* cHcVisitorGraphNode::getDispatchTableName(int index)
{
    return index >= 0 && index < sTableCount ? sTableNames[index] : nullptr;
}
