// Scratch folders for the files a test writes, in the temporary folder
// ($TMPDIR, else /tmp) and removed with all they hold when the test is done
// with them, so that a run of the tests leaves nothing behind.
//
//   const enginetest::cScratchFolder folder("tv_test");  // one of its own
//   folder.file("frames")                               // a path in it
//   enginetest::testScratchFile("run.out")              // the running test's
//
// A death test's child process usually stops before its folders go: its
// temporary folder is one its parent made for it and removes at its own
// exit (tests/support/test_main.cpp), so that those go too.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace enginetest
{

class cScratchFolder
{
public:
    // tag begins the folder's name, so that one left by a killed test names
    // its owner. A folder that cannot be made stops the program: no test can
    // run without one, and a path named from an empty one would lie
    // elsewhere.
    explicit cScratchFolder(const std::string& tag)
    {
        std::error_code failed;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(failed);
        std::string pattern = (temporary / (tag + "_XXXXXX")).string();
        if (failed || mkdtemp(pattern.data()) == nullptr)
        {
            std::fprintf(stderr, "cannot make a scratch folder %s: %s\n", pattern.c_str(),
                         failed ? failed.message().c_str() : std::strerror(errno));
            std::abort();
        }
        mPath = pattern;
    }
    // Not in a child forked from the process that made it, which leaves
    // with the parent's folders still in use.
    ~cScratchFolder()
    {
        std::error_code ignored;
        if (getpid() == mMaker)
            std::filesystem::remove_all(mPath, ignored);
    }
    cScratchFolder(const cScratchFolder&) = delete;
    cScratchFolder& operator=(const cScratchFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
    pid_t mMaker = getpid();
};

// The running test's folder, made at the first call and removed when the test
// ends, passed or failed (or, outside a test, when its suite or the program
// ends); for helpers that name files for whichever test calls them.
const cScratchFolder& testScratchFolder();

inline std::string testScratchFile(const std::string& name)
{
    return testScratchFolder().file(name);
}

} // namespace enginetest
