/*
 * Tests the interning of names, where equal texts share one reference-counted record. Records are
 * found through a hash table of buckets whose chains are linked by handles. The helpers recompute
 * a text's bucket, walk its chain to tell whether a record of that text is registered, and find
 * texts that collide in one bucket. The tests cover the hash, sharing and unlinking on release,
 * empty names, separate tables per width and counts under assignment. They also cover release from
 * any chain position and in bulk, concurrent use, and the stop when compacting memory runs out.
 */
#include "foundation/text/name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text/string.h"
#include "tests/foundation/string_test_support.h"
#include "tests/support/threaded_tests.h"

using string_test::countOf;

namespace
{

template <typename T> using tInstance = tFxStringInstance<T>;

// Hashes the n characters and maps the hash to a bucket index.
template <typename T> int bucketOfText(const T* text, int n)
{
    return tInstance<T>::bucketOf(tInstance<T>::hashText(text, n));
}

// Whether the bucket of the text holds a record of exactly that text.
template <typename T> bool isRegistered(const std::basic_string<T>& text)
{
    const int n = static_cast<int>(text.size());
    // Follows the chain from the bucket's head through each record's mLink until a handle of 0,
    // matching the size first and then the raw characters.
    for (FxCompactingHandle h = tInstance<T>::mHash[bucketOfText(text.data(), n)]; h != 0;)
    {
        const tInstance<T>* record = tInstance<T>::fromHandle(h);
        if (record->getSize() == n &&
            std::memcmp(record->getChars(), text.data(), text.size() * sizeof(T)) == 0)
        {
            return true;
        }
        h = record->mLink;
    }
    return false;
}

// Texts "<prefix><i>" that fall into one bucket, in order of creation.
std::vector<std::string> textsInOneBucket(const std::string& prefix, size_t wanted)
{
    // One list per bucket; texts are added in creation order until some bucket holds wanted of
    // them, the loop's only exit.
    std::vector<std::vector<std::string>> buckets(tInstance<char>::kBucketCount);
    for (int i = 0;; ++i)
    {
        const std::string text = prefix + std::to_string(i);
        std::vector<std::string>& bucket = buckets[bucketOfText(text.data(), static_cast<int>(text.size()))];
        bucket.push_back(text);
        if (bucket.size() == wanted)
        {
            return bucket;
        }
    }
}

TEST(Name, HashIsTheTextHashWithSignedBytes)
{
    // For "ab" the hash is 97 * 37 + 98 = 3687. A byte of 0xFF counts as -1, so its one-character
    // hash is 0xFFFFFFFF, while the 16-bit unit 0xFFFF stays positive.
    EXPECT_EQ(tInstance<char>::hashText("ab", 2), 97u * 37u + 98u);
    EXPECT_EQ(tInstance<char>::hashText("\xFF", 1), 0xFFFFFFFFu);
    EXPECT_EQ(tInstance<char16_t>::hashText(u"\uFFFF", 1), 0xFFFFu);
    EXPECT_EQ(tInstance<char>::bucketOf(0xFFFFFFFFu), 1);
    EXPECT_EQ(tInstance<char>::bucketOf(0x80000000u), 0);
    EXPECT_EQ(tInstance<char>::bucketOf(4097u), 1);

    // Every length around the four-character steps gives h = h * 37 + c
    // character by character, with bytes above 0x7F and units above 0x7FFF.
    const std::string narrow = "a\xFFz\x80~q\x7F\xC3" "0Zk\x01";
    const std::u16string wide = u"a\uFFFFz\u8000~q\u7FFF\u00C30Zk\u0001";
    for (int n = 0; n <= static_cast<int>(narrow.size()); ++n)
    {
        uint32_t h8 = 0;
        uint32_t h16 = 0;
        for (int i = 0; i < n; ++i)
        {
            // The signed char cast gives bytes above 0x7F their negative value before widening to
            // 32 bits; 16-bit units are added as they are.
            h8 = h8 * 37u + static_cast<uint32_t>(static_cast<signed char>(narrow[size_t(i)]));
            h16 = h16 * 37u + static_cast<uint32_t>(wide[size_t(i)]);
        }
        EXPECT_EQ(tInstance<char>::hashText(narrow.data(), n), h8) << n;
        EXPECT_EQ(tInstance<char16_t>::hashText(wide.data(), n), h16) << n;
    }
}

TEST(Name, EqualTextsShareOneRecordAndReleaseUnlinksIt)
{
    const std::string text = "shared-name-text";
    {
        const cFxName<char> fromCString(text.c_str());
        const cFxName<char> fromString(cFxString<char>(text.c_str()));
        EXPECT_TRUE(fromCString == fromString);
        // The same character pointer means one record, held twice.
        EXPECT_EQ(fromCString.getCStr(), fromString.getCStr());
        EXPECT_EQ(countOf(fromCString), 2);
        EXPECT_TRUE(isRegistered(text));
    }
    // The last release takes the record out of its bucket.
    EXPECT_FALSE(isRegistered(text));
}

TEST(Name, EmptyTextsGiveTheEmptyName)
{
    const cFxName<char> a;
    // A null pointer, an empty C string and an empty string all give the same name as the default
    // one.
    const cFxName<char> b(static_cast<const char*>(nullptr));
    const cFxName<char> c("");
    const cFxName<char> d(cFxString<char>{});
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == c);
    EXPECT_TRUE(c == d);
    EXPECT_EQ(d.length(), 0);
    EXPECT_FALSE(a == cFxName<char>("x"));
}

TEST(Name, WidthsAreSeparateTables)
{
    const cFxName<char> narrow("width-\xE9");
    const cFxName<char16_t> wide(narrow);
    // The byte 0xE9 widens to 0xFFE9, and the 16-bit name is registered in the 16-bit table with
    // its 7 units.
    EXPECT_EQ(wide.getCStr()[6], char16_t{0xFFE9});
    EXPECT_EQ(wide.length(), narrow.length());
    EXPECT_TRUE(isRegistered(std::u16string(wide.getCStr(), 7)));
    // Back to 8 bits keeps the low bytes and finds the same name.
    const cFxName<char> again(wide);
    EXPECT_TRUE(again == narrow);
    // Narrowing found the narrow record itself, now held twice.
    EXPECT_EQ(countOf(narrow), 2);
    const cFxName<char> fromWidePointer(u"width-\u00E9");
    EXPECT_TRUE(fromWidePointer == narrow);
}

TEST(Name, AssignmentsKeepCounts)
{
    cFxName<char> a("assign-a");
    // Assigning a name to itself, or from its own characters, leaves the count at 1.
    a = a;
    EXPECT_EQ(countOf(a), 1);
    a = a.getCStr();
    EXPECT_EQ(countOf(a), 1);
    EXPECT_STREQ(a.getCStr(), "assign-a");

    cFxName<char> b;
    b = a;
    EXPECT_EQ(countOf(a), 2);
    b = "assign-b";
    // Rebinding b releases its hold on a's record.
    EXPECT_EQ(countOf(a), 1);
    // A string of the same text finds a's record rather than making a new one.
    b = cFxString<char>("assign-a");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(countOf(a), 2);
}

TEST(Name, StringAndNameOfOneTextHoldDifferentRecords)
{
    const cFxString<char> plain("plain-and-name");
    const cFxName<char> name(plain);
    // A name made from a string interns a separate record, so the pointers differ while the texts
    // compare equal.
    EXPECT_NE(plain.getCStr(), name.getCStr());
    EXPECT_TRUE(name == plain);
    // The string's record stays a plain record: its link is its own handle.
    EXPECT_EQ(string_test::recordOf(plain)->mLink, string_test::handleOf(plain));
    EXPECT_EQ(countOf(plain), 1);
    EXPECT_EQ(countOf(name), 1);
}

TEST(Name, ReleasingAnyPositionOfABucketKeepsTheOthersFindable)
{
    enum ePosition
    {
        kFront,
        kMiddle,
        kEnd
    };
    const char* positionNames[] = {"front", "middle", "end"};
    for (ePosition released : {kFront, kMiddle, kEnd})
    {
        const std::vector<std::string> texts =
            textsInOneBucket(std::string("bucket-") + positionNames[released] + "-", 3);
        // New names go to the front: the chain reads 2, 1, 0.
        std::vector<cFxName<char>> names;
        names.reserve(texts.size());
        for (const std::string& t : texts)
        {
            names.emplace_back(t.c_str());
        }
        // New names go to the front, so the last created, index 2, is at the front and the first,
        // index 0, is at the end.
        const size_t index = released == kFront ? 2 : (released == kMiddle ? 1 : 0);
        // releaseInstance drops this name's hold, unlinking its record and leaving the name empty.
        names[index].releaseInstance();
        for (size_t i = 0; i < texts.size(); ++i)
        {
            EXPECT_EQ(isRegistered(texts[i]), i != index) << positionNames[released] << " " << i;
            if (i != index)
            {
                const cFxName<char> found(texts[i].c_str());
                EXPECT_TRUE(found == names[i]) << positionNames[released] << " " << i;
                // Held by the lookup name and by names[i].
                EXPECT_EQ(countOf(found), 2);
            }
        }
        // Destroying the remaining names unlinks their records, leaving none of the texts
        // registered.
        names.clear();
        for (const std::string& t : texts)
        {
            EXPECT_FALSE(isRegistered(t));
        }
    }
}

// Thousands of names (the look-up index grows while it holds them), a third
// released in a scattered order: every other name is still found as its one
// record, and a released text interned again gets a new record of its own.
TEST(Name, ReleasingManyNamesInAnyOrderKeepsTheOthersFound)
{
    constexpr size_t kCount = 6000;
    std::vector<std::string> texts;
    std::vector<cFxName<char>> names;
    names.reserve(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        texts.push_back("many-names-" + std::to_string(i * 7919));
        names.emplace_back(texts.back().c_str());
    }
    for (size_t step = 0; step < kCount / 3; ++step)
    {
        // 1237 shares no factor with 6000, so the 2000 steps hit 2000 different names.
        names[(step * 1237) % kCount].releaseInstance();
    }
    for (size_t i = 0; i < kCount; ++i)
    {
        // Every text is non-empty, so an empty name marks one released above.
        const bool released = names[i].length() == 0;
        EXPECT_EQ(isRegistered(texts[i]), !released) << texts[i];
        const cFxName<char> again(texts[i].c_str());
        if (released)
        {
            // A released text gets a new record, held only by again.
            EXPECT_EQ(countOf(again), 1) << texts[i];
        }
        else
        {
            EXPECT_TRUE(again == names[i]) << texts[i];
            EXPECT_EQ(countOf(again), 2) << texts[i];
        }
    }
    names.clear();
    for (const std::string& t : texts)
    {
        ASSERT_FALSE(isRegistered(t)) << t;
    }
}

ENGINE_TEST_STARTS_THREADS(Name, ConcurrentInterningAndReleaseKeepCountsRight);
TEST(Name, ConcurrentInterningAndReleaseKeepCountsRight)
{
    // Thread safety is switched on before a second thread touches the compacting memory.
    tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->setThreadSafety(true);
    const std::vector<std::string> held = textsInOneBucket("held-", 4);
    // Held and transient texts each collide in one bucket, so records are linked and unlinked
    // beside records that stay.
    const std::vector<std::string> transient = textsInOneBucket("transient-", 4);
    std::vector<cFxName<char>> holders;
    for (const std::string& t : held)
    {
        holders.emplace_back(t.c_str());
    }

    auto work = [&](int seed)
    {
        for (int i = 0; i < 20000; ++i)
        {
            const std::string& h = held[static_cast<size_t>(i + seed) % held.size()];
            const std::string& t = transient[static_cast<size_t>(i * 7 + seed) % transient.size()];
            // Each iteration interns one held and one transient text, copies one and reassigns the
            // copy to the other, then releases all three. The holders keep the held records alive
            // throughout.
            cFxName<char> a(h.c_str());
            cFxName<char> b(t.c_str());
            cFxName<char> copy(a);
            copy = b;
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    for (size_t i = 0; i < held.size(); ++i)
    {
        // Each held record is back to the holder's single reference after both threads finish.
        EXPECT_EQ(countOf(holders[i]), 1) << held[i];
        EXPECT_TRUE(isRegistered(held[i]));
    }
    for (const std::string& t : transient)
    {
        // Every transient record was released by the end of the last iteration.
        EXPECT_FALSE(isRegistered(t)) << t;
    }
    holders.clear();
    for (const std::string& t : held)
    {
        EXPECT_FALSE(isRegistered(t)) << t;
    }
}

TEST(NameDeathTest, ExhaustedCompactingMemoryStops)
{
    // Static, so zero-filled; the memset leaves the last byte as the terminator, giving a text of
    // 0x100001 characters.
    static char huge[0x100000 + 2];
    std::memset(huge, 'n', sizeof huge - 1);
    // The child installs the stop-text callback so the stop message reaches stderr. Exit code 255
    // and the exhaustion error are expected, and the survived line prints only if the name gets
    // made.
    EXPECT_EXIT(
        {
            string_test::showStopText();
            const cFxName<char> name(huge);
            std::fprintf(stderr, "survived %d\n", name.length());
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Compacting memory exhausted");
}

} // namespace
