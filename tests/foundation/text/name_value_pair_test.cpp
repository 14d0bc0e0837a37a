/*
 * Checks that a name-value pair holds its name's record. While the pair lives, the arrays heap has
 * fewer free units and an equal name compares equal to it. Once the pair and its copy are
 * destroyed, the free units return to their earlier count.
 */
#include "foundation/text/name_value_pair.h"

#include "foundation/memory/compacting/compacting_memory.h"

#include <gtest/gtest.h>

namespace
{

// The free-unit count of the compacting memory's arrays heap, which drops while the name's record
// is held.
unsigned long freeArrayUnitsInNameValuePair()
{
    return tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getArraysHeap().getFreeUnits();
}

TEST(NameValuePair, SharesItsNameAndReleasesItWithThePair)
{
    const unsigned long before = freeArrayUnitsInNameValuePair();
    {
        cFxNameValuePair pair(cFxName<char>("surface_gravel_test"), 12);
        // The pair alone keeps the record alive; the same text finds it.
        EXPECT_LT(freeArrayUnitsInNameValuePair(), before);
        EXPECT_TRUE(pair.getName() == cFxName<char>("surface_gravel_test"));
        EXPECT_EQ(pair.getValue(), 12);
        cFxNameValuePair copy = pair;
        EXPECT_TRUE(copy.getName() == pair.getName());
    }
    EXPECT_EQ(freeArrayUnitsInNameValuePair(), before);
}

} // namespace
