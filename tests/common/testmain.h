#pragma once

// The tests of one subsystem share one program: QTEST_MAIN and its kin register the test
// under its file's name instead of defining main(), and the runner (testrunner.cpp) starts
// the one named on the command line. Each run still holds one test class in a process of
// its own.

#include <QtTest/qtest.h>

using TTestMain = int (*)(int argc, char *argv[]);
// Registers the test of the source file at path (tests/x/tst_y.cpp runs as tst_y).
bool RegisterTestMain(const char *path, TTestMain run);

#undef QTEST_MAIN_WRAPPER
// Named after the test class: test sources compiled together in one batch each keep their own.
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                        \
    namespace GastrionTestMain_##TestObject {                                                      \
    static int Run(int argc, char *argv[])                                                         \
    {                                                                                              \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                    \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    [[maybe_unused]] static const bool registered = RegisterTestMain(__FILE__, Run);               \
    }
