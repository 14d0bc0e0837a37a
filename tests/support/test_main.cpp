// The test programs' main: GoogleTest's, plus what the marks of the tests
// that start threads do (tests/support/threaded_tests.h) and the removal of
// the tests' scratch folders (tests/support/scratch_folder.h).
#include "tests/support/threaded_tests.h"

#include "tests/support/scratch_folder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The sanitizer's allocator's count of the bytes held (its runtime has it;
// not every compiler ships the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{
const enginetest::sThreadedTest* gThreadedTests = nullptr;

// True when one of the '/'-separated parts of path is part.
bool hasPart(const char* path, const char* part)
{
    const size_t length = std::strlen(part);
    for (const char* at = path;;)
    {
        const char* end = std::strchr(at, '/');
        const size_t size = end != nullptr ? size_t(end - at) : std::strlen(at);
        if (size == length && std::strncmp(at, part, length) == 0)
        {
            return true;
        }
        if (end == nullptr)
        {
            return false;
        }
        at = end + 1;
    }
}
} // namespace

namespace enginetest
{
sThreadedTest::sThreadedTest(const char* suite, const char* name)
    : mSuite(suite), mName(name), mNext(gThreadedTests)
{
    gThreadedTests = this;
}

bool isThreadedTest(const char* suite, const char* name)
{
    for (const sThreadedTest* mark = gThreadedTests; mark != nullptr; mark = mark->mNext)
    {
        if (!hasPart(suite, mark->mSuite))
        {
            continue;
        }
        if (mark->mName == nullptr)
        {
            return true;
        }
        const size_t length = std::strlen(mark->mName);
        if (std::strncmp(name, mark->mName, length) == 0 && (name[length] == '\0' || name[length] == '/'))
        {
            return true;
        }
    }
    return false;
}
} // namespace enginetest

namespace
{
std::mutex gTestScratchLock;
std::unique_ptr<enginetest::cScratchFolder> gTestScratch;

// The running test's name, in the characters a file name takes.
std::string testScratchTag()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "engine_test";
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return tag.substr(0, 120);
}

void removeTestScratch()
{
    std::lock_guard<std::mutex> guard(gTestScratchLock);
    gTestScratch.reset();
}

// After the test's own clean-up (its fixture's TearDown), which may still use
// the folder.
class cTestScratchRemoval : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override { removeTestScratch(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { removeTestScratch(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { removeTestScratch(); }
};

// A death test's child stops in the middle of its test, before the
// destructors that would remove its files: its temporary folder is one the
// parent made, removed at the parent's exit.
constexpr const char* kDeathTestFolderVariable = "ENGINE_TEST_DEATH_TEST_FOLDER";
std::unique_ptr<enginetest::cScratchFolder> gDeathTestFolder;

// At the program's end, and before an exit that skips the destructors.
void removeScratchFolders()
{
    removeTestScratch();
    gDeathTestFolder.reset();
}
} // namespace

namespace enginetest
{
const cScratchFolder& testScratchFolder()
{
    std::lock_guard<std::mutex> guard(gTestScratchLock);
    if (!gTestScratch)
        gTestScratch = std::make_unique<cScratchFolder>(testScratchTag());
    return *gTestScratch;
}
} // namespace enginetest

#ifdef ENGINE_TESTS_THREADS_ONLY
namespace
{
// The program lists and runs the marked tests only, unless told which to run
// (CTest runs each test by its name).
void runOnlyMarkedTests()
{
    if (GTEST_FLAG_GET(filter) != "*")
    {
        return;
    }
    std::string filter;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
    {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
        {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            if (enginetest::isThreadedTest(test.test_suite_name(), test.name()))
            {
                filter +=
                    (filter.empty() ? "" : ":") + std::string(test.test_suite_name()) + "." + test.name();
            }
        }
    }
    GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
}
} // namespace
#endif

// The sanitizers intercept the call counted here and have builds of their
// own; the count is made in the other builds.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace
{
// Threads started so far. main moves the count to memory shared with the
// death tests' children (forked, or started afresh with the descriptor named
// in the environment), so that a thread a child starts counts too.
std::atomic<unsigned> gThreadsStartedBeforeMain{0};
std::atomic<std::atomic<unsigned>*> gThreadsStarted{&gThreadsStartedBeforeMain};
constexpr const char* kSharedCountVariable = "ENGINE_TEST_THREAD_COUNT_FD";

void shareThreadCount()
{
    int descriptor = -1;
    if (const char* inherited = std::getenv(kSharedCountVariable))
    {
        descriptor = std::atoi(inherited);
    }
    else
    {
        descriptor = memfd_create("engine-test-threads", 0);
        if (descriptor < 0 || ftruncate(descriptor, sizeof(std::atomic<unsigned>)) != 0)
        {
            return; // counted in this process only
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", descriptor);
        setenv(kSharedCountVariable, text, 1);
    }
    void* shared =
        mmap(nullptr, sizeof(std::atomic<unsigned>), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (shared != MAP_FAILED)
    {
        gThreadsStarted.store(static_cast<std::atomic<unsigned>*>(shared));
    }
}

unsigned threadsStarted()
{
    return gThreadsStarted.load()->load();
}

// The suite and name as written in the test's TEST line: without the
// instantiation prefix, the type's index or the parameter's suffix.
std::string writtenSuite(const ::testing::TestInfo& test)
{
    std::string suite = test.test_suite_name();
    if (test.type_param() != nullptr)
    {
        suite.erase(suite.rfind('/'));
    }
    if (const size_t slash = suite.rfind('/'); slash != std::string::npos)
    {
        suite.erase(0, slash + 1);
    }
    return suite;
}

std::string writtenName(const ::testing::TestInfo& test)
{
    const std::string name = test.name();
    return name.substr(0, name.find('/'));
}

// A test that started a thread (itself, its fixture, its suite's set-up or
// a death test's child) fails unless it is marked.
class cThreadMarkCheck : public ::testing::EmptyTestEventListener
{
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { mStartedBefore = threadsStarted(); }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const unsigned started = threadsStarted();
        if (started != mStartedBefore && !enginetest::isThreadedTest(test.test_suite_name(), test.name()))
        {
            ADD_FAILURE_AT(test.file(), test.line())
                << test.test_suite_name() << "." << test.name() << " started " << started - mStartedBefore
                << " thread(s) but is not marked: write ENGINE_TEST_STARTS_THREADS(" << writtenSuite(test)
                << ", " << writtenName(test)
                << "); before it (tests/support/threaded_tests.h), so that the Tsan build runs it";
        }
        mStartedBefore = started;
    }

private:
    unsigned mStartedBefore = 0;
};
} // namespace

// Every thread the process starts passes here: the program's own definition
// comes before the C library's, for the C++ runtime's calls too.
extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*start)(void*), void* __restrict argument) noexcept
{
    using tCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<tCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    gThreadsStarted.load()->fetch_add(1);
    return next(thread, attributes, start, argument);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
namespace
{
// Leaks are looked for after each test, not only at exit, so that a program
// running many tests in one process (scripts/gtest_batch.py) names the test
// that leaked. The process stops there, as at any other sanitizer finding:
// a leak found once would be found again after every later test.
// A look scans every global of the program (some 40 MB with the
// undefined-behaviour checks' records), some 30 ms: it is made after a test
// that ends holding more of the C library's heap than it started with. A
// test that leaked and yet freed as much memory of earlier tests is caught
// by the look at the process's exit, after which the batch runs each of its
// tests alone, where the leak is that test's.
class cLeakCheck : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        mHeldAtStart = __sanitizer_get_current_allocated_bytes();
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (__sanitizer_get_current_allocated_bytes() <= mHeldAtStart)
            return;
        if (__lsan_do_recoverable_leak_check() != 0)
        {
            std::fprintf(stderr, "%s.%s leaked memory (the report above)\n", test.test_suite_name(), test.name());
            std::fflush(nullptr);
            removeScratchFolders();
            std::_Exit(1);
        }
    }

private:
    size_t mHeldAtStart = 0;
};
} // namespace
#endif

int main(int argc, char** argv)
{
    // A forked child that inherits a lock held by another thread (the disc
    // worker, a sanitizer's own) hangs: death tests start a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(internal_run_death_test).empty())
    {
        gDeathTestFolder = std::make_unique<enginetest::cScratchFolder>("engine_test_deaths");
        setenv(kDeathTestFolderVariable, gDeathTestFolder->path().c_str(), 1);
    }
    else if (const char* folder = std::getenv(kDeathTestFolderVariable))
    {
        setenv("TMPDIR", folder, 1);
    }
#ifdef ENGINE_TESTS_THREADS_ONLY
    runOnlyMarkedTests();
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    shareThreadCount();
    ::testing::UnitTest::GetInstance()->listeners().Append(new cThreadMarkCheck);
#endif
#if defined(__SANITIZE_ADDRESS__)
    ::testing::UnitTest::GetInstance()->listeners().Append(new cLeakCheck);
#endif
    // Appended last, so told of a test's end first: the leak check after it
    // then sees the folder's memory freed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new cTestScratchRemoval);
    const int result = RUN_ALL_TESTS();
    removeScratchFolders();
    return result;
}
