#pragma once

#include <string>
#include <vector>

class QObject;

// What every test program does around Qt Test. Started by hand, it takes the environment ctest
// gives it where that names nothing else (tests/CMakeLists.txt): QT_QPA_PLATFORM=offscreen, so
// that windows open without a display, and TZ=Europe/Berlin, the hotel's zone the tests play.
// It sets them as the program's statics are made, before any application object.

// A test class's command line with the report of its functions' times: when GASTRION_TEST_TIMES
// names a folder (scripts/test), Qt Test writes its JUnit report there as <test>[_<database>].xml
// beside the plain output, unless the command line chose its own output. The test's name is
// that of its program (argv[0]).
class TTimesArguments
{
public:
    TTimesArguments(int argc, char *argv[]);
    TTimesArguments(const TTimesArguments &) = delete;
    TTimesArguments &operator=(const TTimesArguments &) = delete;

    int Count() const { return int(m_args.size()) - 1; }
    char **Values() { return m_args.data(); }

private:
    std::string m_report, m_plain = "-,txt", m_option = "-o";
    std::vector<char *> m_args;
};

// QTest::qExec for a test program with a main() of its own, writing its functions' times too.
int ExecWithTimes(QObject *test, int argc, char *argv[]);
