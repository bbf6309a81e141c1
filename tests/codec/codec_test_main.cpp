// The codec suite's entry point. With --baseline-path every test runs on the
// encoder's baseline code path, whatever the processor could run, so that the
// pinned frames check that path too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "codec/vector_path.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--baseline-path") {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
        qv::codec::UseWideVectors(false);
    }
    return RUN_ALL_TESTS();
}
