// A stand-in for a GL test program on a driver without OpenGL 4.3, for the
// no-context check's own test (cmake/DuomergeNoContextProbe.cmake): two cases
// fail with the line the GL fixtures print then, and one between them fails
// for a fault of its own, which the check must not let pass.

#include <gtest/gtest.h>

TEST(NoContextProbe, FailsForTheMissingContextFirst) {
    ADD_FAILURE() << "no OpenGL 4.3 context for the test: probe";
}

TEST(NoContextProbe, FailsForAFaultOfItsOwn) {
    ADD_FAILURE() << "a fault of its own";
}

TEST(NoContextProbe, FailsForTheMissingContextLast) {
    ADD_FAILURE() << "no OpenGL 4.3 context for the test: probe";
}
