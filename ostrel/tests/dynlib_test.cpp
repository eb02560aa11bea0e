/*
 * Checks the DynamicLibrary wrapper against the system math library. It covers opening a library
 * by soname, looking up symbols, reporting why an open failed through lastError, and handing an
 * open library over by move construction and move assignment, after which the source reports
 * itself closed.
 */
#include <ostrel/platform/dynlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace ostrel::platform {
namespace {

using CosFunction = double (*)(double);

TEST(DynamicLibraryTest, OpensASystemLibraryAndFindsItsFunctions) {
    DynamicLibrary library;
    ASSERT_TRUE(library.open("libm.so.6")) << library.lastError();
    EXPECT_TRUE(library.isOpen());
    EXPECT_TRUE(library.lastError().empty());
    // The untyped symbol is cast to the signature of cos(double); calling it with 0.0 and getting
    // exactly 1.0 shows the lookup reached the real function.
    const auto cosine = reinterpret_cast<CosFunction>(library.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.symbol("no_such_function_anywhere"), nullptr);
    EXPECT_EQ(library.symbol(nullptr), nullptr);
}

TEST(DynamicLibraryTest, FailedOpenGivesTheReasonAndClosesTheOldLibrary) {
    DynamicLibrary library;
    ASSERT_TRUE(library.open("libm.so.6"));
    // An absent path, an unknown soname and an empty name must each fail, leave the object closed
    // although libm was open before, and leave a non-empty reason.
    for (const char* name : {"/nonexistent/libmissing.so", "libmissing-for-ever.so.0", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(library.open(name));
        EXPECT_FALSE(library.isOpen());
        EXPECT_FALSE(library.lastError().empty());
        EXPECT_EQ(library.symbol("cos"), nullptr);
    }
}

TEST(DynamicLibraryTest, MovingHandsTheLibraryOver) {
    DynamicLibrary first;
    ASSERT_TRUE(first.open("libm.so.6"));
    DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_NE(second.symbol("cos"), nullptr);

    DynamicLibrary third;
    third = std::move(second);
    EXPECT_FALSE(second.isOpen());
    EXPECT_NE(third.symbol("cos"), nullptr);
    // After close, lookups give null, as they do after a failed open.
    third.close();
    EXPECT_FALSE(third.isOpen());
    EXPECT_EQ(third.symbol("cos"), nullptr);
}

}  // namespace
}  // namespace ostrel::platform
