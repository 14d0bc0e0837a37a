// The flash half of the error handler's stand-in: one line per error, the
// acknowledgement as if A were held, the fatal error through OSFatal.

#include "game/error/error_handler.h"

#include <gtest/gtest.h>

#include "platform/os/reset.h"
#include "services/save/load_save.h"

namespace
{

TEST(NandErrorHandlerTest, AnAcknowledgeableErrorIsAnsweredAndCleared)
{
    LoadSave::testReset();
    LoadSave::processLoadResult(LoadSave::eLoadResult_corrupt);
    Error::gErrorInterface.handleNandErrors();
    bool fatal = true;
    LoadSave::eNandError error = LoadSave::eNandError_fatal;
    LoadSave::GetErrorStatus(fatal, error);
    EXPECT_EQ(error, LoadSave::eNandError_none);
    EXPECT_FALSE(fatal);
    LoadSave::testReset();
}

TEST(NandErrorHandlerDeathTest, AFatalErrorStopsTheConsoleWithItsText)
{
    EXPECT_EXIT(
        {
            LoadSave::processLoadResult(LoadSave::eLoadResult_error);
            Error::gErrorInterface.handleNandErrors();
        },
        testing::ExitedWithCode(OS_HOST_EXIT_FATAL), "fatal: Error_NAND_08\n");
}

} // namespace
