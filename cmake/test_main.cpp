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
//
// DUOMERGE_TEST_PROCESS names the run for files that a death test's child writes
// and its parent reads (testsupport::fatalLogOf): the process id of the program as
// it was started. A death test of the "threadsafe" style starts the program again
// from the start (GoogleTest gives it --gtest_internal_run_death_test) and runs the
// test once more up to its death test; that child keeps the value it inherits, so
// that it finds the same name as its parent. Any other start puts its own id there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild = deathTestChild || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    if (!deathTestChild) setenv("DUOMERGE_TEST_PROCESS", std::to_string(getpid()).c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return DUOMERGE_SKIP_EXIT_CODE;
    return result;
}
