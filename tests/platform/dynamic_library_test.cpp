/*
 * Loads the C maths library by its soname, calls two functions bound from it, and checks the
 * failures. SystemLibrary takes a soname and a binding function; functions() returns the filled
 * table, or null with a reason when the library cannot be loaded or the binding function returns
 * false.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

struct MathFunctions {
    // A C symbol carries no type, so these signatures must match the library's own.
    double (*cosine)(double) = nullptr;
    double (*squareRoot)(double) = nullptr;
};

TEST(SystemLibrary, BindsTheFunctionsOfALibraryFoundByItsName) {
    const SystemLibrary<MathFunctions> math("libm.so.6", [](const DynamicLibrary& library,
                                                            MathFunctions& functions) {
        return library.Bind(functions.cosine, "cos") && library.Bind(functions.squareRoot, "sqrt");
    });
    std::string reason;
    const MathFunctions* functions = math.functions(reason);
    ASSERT_NE(functions, nullptr) << reason;
    // Both results are exact in floating point, so plain equality will do.
    EXPECT_EQ(functions->cosine(0.0), 1.0);
    EXPECT_EQ(functions->squareRoot(9.0), 3.0);
}

TEST(SystemLibrary, SaysWhyALibraryOrAFunctionIsMissing) {
    const struct {
        const char* soname;
        const char* function;
        std::string reason;  // a part of it
    } cases[] = {
        {"libqv-not-there.so.7", "cos", "libqv-not-there.so.7"},
        {"libm.so.6", "qv_no_such_function", "libm.so.6 lacks a function this program calls"},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", "cos", "not a library name"},  // a path
    };
    for (const auto& c : cases) {
        // Being static, it can be used in the lambda without a capture. It is set before each
        // library is made, so the binding sees the current case's name.
        static const char* wanted = nullptr;
        wanted = c.function;
        const SystemLibrary<MathFunctions> library(
            c.soname, [](const DynamicLibrary& loaded, MathFunctions& functions) {
                return loaded.Bind(functions.cosine, wanted);
            });
        std::string reason;
        EXPECT_EQ(library.functions(reason), nullptr) << c.soname;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.soname << ": " << reason;
    }
}

}  // namespace
}  // namespace qv
