// The test programs' main: GoogleTest's, plus the check that keeps the
// "threads" mark true (tests/support/threaded_tests.h).
#include "tests/support/threaded_tests.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const enginetest::sThreadedFile* gThreadedFiles = nullptr;
} // namespace

namespace enginetest
{
sThreadedFile::sThreadedFile(const char* file) : mFile(file), mNext(gThreadedFiles)
{
    gThreadedFiles = this;
}

bool isThreadedFile(const char* file)
{
    for (const sThreadedFile* marked = gThreadedFiles; marked; marked = marked->mNext)
    {
        if (std::strcmp(marked->mFile, file) == 0)
        {
            return true;
        }
    }
    return false;
}
} // namespace enginetest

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
    void* shared = mmap(nullptr, sizeof(std::atomic<unsigned>), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (shared != MAP_FAILED)
    {
        gThreadsStarted.store(static_cast<std::atomic<unsigned>*>(shared));
    }
}

unsigned threadsStarted()
{
    return gThreadsStarted.load()->load();
}

// A test that started a thread (itself, its fixture, its suite's set-up or
// a death test's child) fails unless its file is marked.
class cThreadMarkCheck : public ::testing::EmptyTestEventListener
{
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { mStartedBefore = threadsStarted(); }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const unsigned started = threadsStarted();
        if (started != mStartedBefore && !enginetest::isThreadedFile(test.file()))
        {
            ADD_FAILURE_AT(test.file(), test.line())
                << test.test_suite_name() << "." << test.name() << " started " << started - mStartedBefore
                << " thread(s), but its file is not marked: add ENGINE_TESTS_START_THREADS(); "
                   "(tests/support/threaded_tests.h) to it so that the Tsan build runs it";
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    shareThreadCount();
    ::testing::UnitTest::GetInstance()->listeners().Append(new cThreadMarkCheck);
#endif
    return RUN_ALL_TESTS();
}
