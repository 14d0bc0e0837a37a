/*
 * Bounded integers, taken as the 15-bit step value modulo n.
 */
#include "foundation/maths/fast_random_number_generator.h"

#include "foundation/debug/debug_stream.h"

int cFxFastRandomNumberGenerator::nextInt32(int n)
{
    FxAssert(n > 0);
    return static_cast<int>(step()) % n;
}
