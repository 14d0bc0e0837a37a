/*
 * Tests mounts: named logical file systems, each mapped onto a physical file system and a root
 * path. Mounts are kept in a list headed by cFxLogicalFileSystem::mFirstLogicalFileSystem, which
 * find searches by name. The tests cover refused names, moving and unmapping a mount, and how
 * makePhysical turns an "@name:" path into a device and a path on it. FileLayerTest supplies the
 * "app" mount, gHcAppLogicalFileSystem, whose root is the top of the OS file system.
 */
#include "foundation/files/logical_file_system.h"

#include <gtest/gtest.h>

#include "foundation/debug/error.h"
#include "foundation/files/disc_file_system.h"
#include "foundation/files/flash_file_system.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Built from pointer and length, so the result holds exactly length() characters.
std::string str(const cFxString<char>& s)
{
    return std::string(s.getCStr(), std::size_t(s.length()));
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, SecondMountOfTheSameNameFails);
TEST_F(FileLayerTest, SecondMountOfTheSameNameFails)
{
    cFxLogicalFileSystem other;
    // A second mount under "app" fails and stays unmapped; find still returns the original.
    EXPECT_FALSE(other.map(cFxName<char>("app"), gFxWiiNandFileSystem, cFxPath("@nand:"), 0));
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030006u));
    EXPECT_FALSE(other.isMapped());
    EXPECT_EQ(cFxLogicalFileSystem::find(cFxName<char>("app")), &gHcAppLogicalFileSystem);
    // The mount itself is in the list too.
    cFxError::mLastErrorCode = 0;
    // Remapping the existing mount to its own name fails too, and leaves its mapping in place.
    EXPECT_FALSE(
        gHcAppLogicalFileSystem.map(cFxName<char>("app"), gFxOSPhysicalFileSystem, cFxPath("@os:"), 0));
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030006u));
    EXPECT_TRUE(gHcAppLogicalFileSystem.isMapped());
}

TEST(LogicalFileSystemTest, NamesWithSeparatorsOrNoneAreRefused)
{
    cFxLogicalFileSystem mount;
    // Empty, or holding a ':' or a '/'; each is refused with the same code.
    for (const char* name : {"", "a:b", "a/b"})
    {
        SCOPED_TRACE(name);
        cFxError::mLastErrorCode = 0;
        EXPECT_FALSE(mount.map(cFxName<char>(name), gFxWiiNandFileSystem, cFxPath("@nand:"), 0));
        EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030006u));
    }
}

TEST(LogicalFileSystemTest, MapUnmapAndRemap)
{
    cFxLogicalFileSystem mount;
    ASSERT_TRUE(mount.map(cFxName<char>("tmpa"), gFxWiiNandFileSystem, cFxPath("@nand:saves"), 7));
    // A newly mapped mount goes at the head of the list.
    EXPECT_EQ(cFxLogicalFileSystem::mFirstLogicalFileSystem, &mount);
    EXPECT_EQ(cFxLogicalFileSystem::find(cFxName<char>("tmpa")), &mount);
    EXPECT_EQ(mount.getPhysicalFileSystem(), &gFxWiiNandFileSystem);
    EXPECT_EQ(str(mount.getRootPath().asString()), "@nand:saves");

    // Mapping again under a new name moves the mount.
    ASSERT_TRUE(mount.map(cFxName<char>("tmpb"), gFxWiiNandFileSystem, cFxPath("@nand:"), 0));
    EXPECT_EQ(cFxLogicalFileSystem::find(cFxName<char>("tmpa")), nullptr);
    EXPECT_EQ(cFxLogicalFileSystem::find(cFxName<char>("tmpb")), &mount);

    // Unmapping takes the mount off the list and clears its name and root path.
    mount.unmap();
    EXPECT_FALSE(mount.isMapped());
    EXPECT_EQ(cFxLogicalFileSystem::find(cFxName<char>("tmpb")), nullptr);
    EXPECT_EQ(mount.getName().length(), 0);
    EXPECT_FALSE(mount.getRootPath().isValid());
    mount.unmap(); // nothing happens
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, MakePhysicalResolvesThroughTheMount);
TEST_F(FileLayerTest, MakePhysicalResolvesThroughTheMount)
{
    // Null at first, so the check below shows that makePhysical set it.
    cFxPhysicalFileSystem* device = nullptr;
    cFxString<char> physical;
    ASSERT_TRUE(cFxPath("@app:Scripts/x.lua").makePhysical(device, physical));
    EXPECT_EQ(device, &gFxOSPhysicalFileSystem);
    EXPECT_EQ(str(physical), "Scripts/x.lua");

    // A mount with a root below the device's top.
    cFxLogicalFileSystem saves;
    ASSERT_TRUE(saves.map(cFxName<char>("saves"), gFxWiiNandFileSystem, cFxPath("@nand:profiles/1"), 0));
    // The ".." is applied to the root "profiles/1", giving "profiles/p.bin": a path may climb
    // above its mount's root.
    ASSERT_TRUE(cFxPath("@saves:../p.bin").makePhysical(device, physical));
    EXPECT_EQ(device, &gFxWiiNandFileSystem);
    EXPECT_EQ(str(physical), "profiles/p.bin");
    // Unmapped here, so "@saves:x" below names a mount that no longer exists.
    saves.unmap();

    // An unknown mount, an unmapped one and text without the leading '@' all fail with the same
    // code.
    for (const char* text : {"@nowhere:x", "@saves:x", "app:x"})
    {
        SCOPED_TRACE(text);
        cFxError::mLastErrorCode = 0;
        EXPECT_FALSE(cFxPath(text).makePhysical(device, physical));
        EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030006u));
    }
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, OpenOnAnUnknownMountReportsNoFileSystem);
TEST_F(FileLayerTest, OpenOnAnUnknownMountReportsNoFileSystem)
{
    cFxFile file;
    // No mount resolves, so no handle exists: the callback gets kNoFileSystem with a null handle.
    EXPECT_FALSE(file.open(cFxPath("@nowhere:x.lua"), 1, 0, nullptr, 16384, 0));
    ASSERT_EQ(mCallback.mTypes.size(), 1u);
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kNoFileSystem);
    EXPECT_EQ(mCallback.mHandles[0], nullptr);
    EXPECT_EQ(file.getFileHandle(), nullptr);
    cFxFile::sAttrs attrs;
    EXPECT_FALSE(cFxFile::getAttrs(cFxPath("@nowhere:x.lua"), attrs));
}

} // namespace
