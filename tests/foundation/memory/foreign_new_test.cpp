// The global operator new while the program has called into the host's own
// libraries: their blocks come from the C library, not the global-new heap.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/os/os.h"
#include "tests/support/threaded_tests.h"

namespace
{
class cForeignCode
{
public:
    cForeignCode() { OSHostEnterForeignCode(); }
    ~cForeignCode() { OSHostLeaveForeignCode(); }
    cForeignCode(const cForeignCode&) = delete;
    cForeignCode& operator=(const cForeignCode&) = delete;
};

struct sForeignForm
{
    const char* name;
    std::uintptr_t alignment;
    void* (*allocate)();
    void (*release)(void*);
};

const sForeignForm kForeignForms[] = {
    {"new", 16, [] { return ::operator new(40); }, [](void* p) { ::operator delete(p); }},
    {"new[]", 16, [] { return ::operator new[](0); }, [](void* p) { ::operator delete[](p, std::size_t{0}); }},
    {"nothrow new", 16, [] { return ::operator new(24, std::nothrow); },
     [](void* p) { ::operator delete(p, std::nothrow); }},
    {"aligned new", 128, [] { return ::operator new(100, std::align_val_t(128)); },
     [](void* p) { ::operator delete(p, std::align_val_t(128)); }},
    {"aligned nothrow new[]", 64, [] { return ::operator new[](8, std::align_val_t(64), std::nothrow); },
     [](void* p) { ::operator delete[](p, std::align_val_t(64)); }},
};

// Every form, deleted inside the host's code or after the program has come
// back from it: the heap's figures never move (a block handed to the wrong
// allocator would also stop the sanitizer build).
TEST(ForeignNewTest, BlocksAskedInsideHostLibrariesLeaveTheHeapAlone)
{
    for (const sForeignForm& form : kForeignForms)
    {
        for (const bool deleteInside : {true, false})
        {
            SCOPED_TRACE(testing::Message() << form.name << (deleteInside ? ", deleted inside" : ", deleted after"));
            const int before = gHcGlobalNewMemory->getUsedBytes();
            void* p = nullptr;
            {
                const cForeignCode host;
                p = form.allocate();
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % form.alignment, 0u);
                EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
                if (deleteInside)
                    form.release(p);
            }
            if (!deleteInside)
                form.release(p);
            EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
        }
    }
}

// A block the program asked for goes back to the heap even when the host's
// code deletes it.
TEST(ForeignNewTest, TheProgramsBlocksGoBackToTheHeapFromInsideHostLibraries)
{
    const int before = gHcGlobalNewMemory->getUsedBytes();
    int* const program = new int[10];
    EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes() - before, 40);
    {
        const cForeignCode host;
        delete[] program;
    }
    EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
}

// Only the thread inside the host's code is served by the C library, and the
// calls nest.
ENGINE_TEST_STARTS_THREADS(ForeignNewTest, TheHostsShareIsPerThreadAndNests);
TEST(ForeignNewTest, TheHostsShareIsPerThreadAndNests)
{
    const cForeignCode outer;
    {
        const cForeignCode inner;
    }
    EXPECT_TRUE(OSHostInForeignCode());
    int fromOtherThread = 0;
    std::thread other([&] {
        EXPECT_FALSE(OSHostInForeignCode());
        const int before = gHcGlobalNewMemory->getUsedBytes();
        int* const block = new int(7);
        fromOtherThread = gHcGlobalNewMemory->getUsedBytes() - before;
        delete block;
    });
    other.join();
    EXPECT_EQ(fromOtherThread, 4);
}

TEST(ForeignNewTest, ALeaveWithoutAnEnterIsHarmless)
{
    OSHostLeaveForeignCode();
    EXPECT_FALSE(OSHostInForeignCode());
    {
        const cForeignCode host;
        EXPECT_TRUE(OSHostInForeignCode());
    }
    EXPECT_FALSE(OSHostInForeignCode());
}

// Enough blocks to grow the table of host blocks several times, freed in an
// order other than their making, some after others were made again in their
// place.
TEST(ForeignNewTest, ManyHostBlocksAreAllHandedBack)
{
    std::vector<void*> blocks;
    blocks.reserve(20000);
    const int before = gHcGlobalNewMemory->getUsedBytes();
    {
        const cForeignCode host;
        for (int i = 0; i < 20000; ++i)
            blocks.push_back(::operator new(static_cast<std::size_t>(8 + i % 64)));
        for (size_t i = 0; i < blocks.size(); i += 2)
        {
            ::operator delete(blocks[i]);
            blocks[i] = ::operator new(16);
        }
    }
    EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
    for (size_t i = blocks.size(); i-- > 0;)
        ::operator delete(blocks[i]);
    EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
}
} // namespace
