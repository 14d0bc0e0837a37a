/*
 * Provides the result-record helpers shared by collision queries. createNewResult tells the result
 * set the record size and clears any record it is given. findOrAddResult returns the query's
 * existing record, or a new one from the set, and reports which happened.
 */
#include "scene/collision/collision_primitive.h"

#include "scene/visitors/visitor_context.h"

unsigned int cHcCollisionPrimitive::createNewResult(void* record) const
{
    // With a null record the call only reports the size.
    if (record != nullptr)
    {
        auto* result = static_cast<sHcCollisionResult*>(record);
        result->mFlags = 0;
        result->mPoint = cFxVector4();
        result->mNormal = cFxVector4();
        result->mU = 0.0f;
        result->mV = 0.0f;
    }
    return sizeof(sHcCollisionResult);
}

sHcCollisionResult* cHcCollisionPrimitive::findOrAddResult(cHcVisitorContext& context, bool* added) const
{
    // Cleared first, so it is false on every path that adds nothing.
    if (added != nullptr)
        *added = false;
    if (context.mResultSet == nullptr)
        return nullptr;
    if (void* found = context.mResultSet->findResult(this))
        return static_cast<sHcCollisionResult*>(found);
    void* record = context.mResultSet->addNew(this);
    if (record != nullptr && added != nullptr)
        *added = true;
    return static_cast<sHcCollisionResult*>(record);
}
