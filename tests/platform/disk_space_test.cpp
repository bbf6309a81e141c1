#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(DiskSpace, LowOnlyWhenTheSizeDoesNotFitOrTheQueryFails) {
    test::TempDir dir;
    EXPECT_FALSE(DiskSpaceLow(dir.path(), 0));
    EXPECT_FALSE(DiskSpaceLow(dir.path(), 1));
    EXPECT_TRUE(DiskSpaceLow(dir.path(), INT64_MAX));
    EXPECT_TRUE(DiskSpaceLow(dir.Path("no such folder/"), 1));
}

}  // namespace
}  // namespace qv
