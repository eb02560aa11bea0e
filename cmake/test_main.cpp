// The main function of every GoogleTest program of the project, in place of
// GoogleTest's own (linked by duomerge_test_main).
//
// A case that skips (GTEST_SKIP: a driver without a feature, a file system that
// cannot show a fault) leaves GoogleTest's exit code at 0, and CTest would print
// the test as "Passed". This main ends such a run with DUOMERGE_SKIP_EXIT_CODE,
// which the tests register as their SKIP_RETURN_CODE, so that CTest's summary
// lists the test among those that did not run. Only a run whose every case
// passed or skipped gets that code: a failure keeps GoogleTest's code 1, and a
// sanitizer's report at exit (the leak check runs after main returns) replaces
// the code with its own. Nothing is matched in the output, so no text a case
// prints can turn a failure into a skip.

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return DUOMERGE_SKIP_EXIT_CODE;
    return result;
}
