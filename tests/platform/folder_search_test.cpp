#include "platform/folder_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(FolderSearch, FindsMatchingRegularFilesInNameOrder) {
    test::TempDir dir;
    for (const char* name : {"b.so", "a.so", "B.so", "c.txt"})
        dir.WriteFile(name, {1});
    ASSERT_EQ(::mkdir(dir.Path("d.so").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.Path("a.so").c_str(), dir.Path("e.so").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path("gone").c_str(), dir.Path("f.so").c_str()), 0);

    const auto endsInSo = [](std::string_view name) { return name.ends_with(".so"); };
    EXPECT_EQ(FindFilesInFolder(dir.path(), endsInSo),
              (std::vector<std::string>{"B.so", "a.so", "b.so", "e.so"}));
    EXPECT_TRUE(FindFilesInFolder(dir.Path("absent"), endsInSo).empty());
}

}  // namespace
}  // namespace qv
