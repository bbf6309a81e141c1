#include "platform/message_format.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(MessageFormat, ConvertsEachKind) {
    EXPECT_EQ(FormatMessage("Could not open file %s.", "/a b/c.wav"),
              "Could not open file /a b/c.wav.");
    EXPECT_EQ(FormatMessage("File %s uses an unsupported sample size of %d bits.",
                            std::string("x.wav"), 12),
              "File x.wav uses an unsupported sample size of 12 bits.");
    EXPECT_EQ(FormatMessage("rate %ld Hz", 16000L), "rate 16000 Hz");
    EXPECT_EQ(FormatMessage("%d %d", -5, 0), "-5 0");
    EXPECT_EQ(FormatMessage("%u %x", 4000000000u, 255), "4000000000 ff");
    EXPECT_EQ(FormatMessage("%u", -1), "4294967295");
    EXPECT_EQ(FormatMessage("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(FormatMessage("100%% done"), "100% done");
}

TEST(MessageFormat, CutsAtTheLimit) {
    const std::string longName(300, 'n');
    const std::string text = FormatMessage("Could not open file %s.", longName);
    ASSERT_EQ(text.size(), MessageLimit);
    EXPECT_EQ(text.substr(0, 20), "Could not open file ");
    EXPECT_EQ(text.back(), 'n');
    EXPECT_EQ(FormatMessage("%s", std::string(255, 'a')).size(), 255u);
}

TEST(MessageFormat, FormatsAreCheckedAtCompileTime) {
    // A mismatched format does not compile; these compile because they match.
    constexpr format_detail::ArgKind textAndNumber[] = {format_detail::ArgKind::Text,
                                                        format_detail::ArgKind::Signed};
    static_assert(format_detail::FormatMatches("%s %d", textAndNumber, 2));
    static_assert(!format_detail::FormatMatches("%d %s", textAndNumber, 2));
    static_assert(!format_detail::FormatMatches("%s %d %d", textAndNumber, 2));
    static_assert(!format_detail::FormatMatches("%s %f", textAndNumber, 2));
    static_assert(!format_detail::FormatMatches("%s %", textAndNumber, 2));
    SUCCEED();
}

}  // namespace
}  // namespace qv
