/*
 * Tests cFxBitArray over words the caller owns. Bit n is bit n % 32 of word n / 32, least
 * significant first, and setting a bit ORs it into that word. clearAll zeroes only the words that
 * cover the bit count, and destruction leaves the words alone. Setting a bit past the end stops
 * the program.
 */
#include "foundation/containers/bit_array.h"

#include "tests/foundation/container_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

TEST(BitArray, BitIsTheValueOfItsWordLeastSignificantFirst)
{
    const struct
    {
        std::uint32_t bit;
        int word;
        std::uint32_t value;
    } cases[] = {{0, 0, 0x1u}, {5, 0, 0x20u}, {31, 0, 0x80000000u}, {32, 1, 0x1u}, {511, 15, 0x80000000u}};
    for (const auto& c : cases)
    {
        std::uint32_t words[16] = {};
        cFxBitArray bits(512, words);
        bits.setBit(c.bit);
        for (int w = 0; w < 16; ++w)
            EXPECT_EQ(words[w], w == c.word ? c.value : 0u) << "bit " << c.bit << " word " << w;
        EXPECT_TRUE(bits.isBitSet(c.bit));
    }
}

TEST(BitArray, SettingOrsIntoTheWord)
{
    std::uint32_t words[2] = {0x100u, 0};
    cFxBitArray bits(64, words);
    bits.setBit(1);
    EXPECT_EQ(words[0], 0x102u);
    EXPECT_FALSE(bits.isBitSet(2));
    // Reading past the end returns false, whereas setting past the end stops the program, as the
    // death test below shows.
    EXPECT_FALSE(bits.isBitSet(64)); // outside the array
}

TEST(BitArray, ClearAllClearsOnlyTheArraysWords)
{
    std::uint32_t words[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    cFxBitArray bits(64, words);
    bits.clearAll();
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
}

TEST(BitArray, ClearAllIncludesAPartlyUsedLastWord)
{
    std::uint32_t words[2] = {0, 0};
    // 40 bits round up to two words, and clearAll clears the partly used second word too.
    cFxBitArray bits(40, words);
    bits.setBit(39);
    bits.clearAll();
    EXPECT_FALSE(bits.isBitSet(39));
    EXPECT_EQ(words[1], 0u);
}

TEST(BitArray, DestructionForgetsTheWordsWithoutTouchingThem)
{
    std::uint32_t words[1] = {0};
    // Placement new into local storage lets the words be checked after the explicit destructor
    // call.
    alignas(cFxBitArray) unsigned char storage[sizeof(cFxBitArray)];
    cFxBitArray* bits = new (storage) cFxBitArray(32, words);
    bits->setBit(3);
    bits->~cFxBitArray();
    EXPECT_EQ(words[0], 0x8u);
}

TEST(BitArrayDeathTest, SettingABitOutsideTheArrayStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            std::uint32_t words[1] = {0};
            cFxBitArray bits(32, words);
            bits.setBit(32);
        },
        ::testing::ExitedWithCode(255), "ERROR: Bit 32 outside a bit array of 32 bits");
}

} // namespace
