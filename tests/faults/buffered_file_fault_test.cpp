// Regressions found by the fault sweep, kept as tests named after the fault.
#include <gtest/gtest.h>

#include "platform/buffered_file.h"
#include "platform/file_calls.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// A master record whose flush failed was written after all when the file was
// closed, although the operation had already reported the failure.
TEST(FaultRegression, FailedFlushIsNotWrittenAtClose) {
    test::TempDir dir;
    auto file = BufferedFile::Open(dir.Path("job.mas"), FileMode::Create);
    ASSERT_TRUE(file);
    const uint8_t record[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(file->Write(record, 10), 10);
    sys::InjectFault(sys::FaultKind::Write, 1);
    EXPECT_FALSE(file->Flush());
    sys::ClearFaults();
    EXPECT_FALSE(file->Close());  // the earlier failure still shows
    EXPECT_TRUE(dir.ReadFile("job.mas").empty());
}

}  // namespace
}  // namespace qv
