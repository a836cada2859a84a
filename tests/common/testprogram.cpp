/*
 * Sets environment defaults during static initialisation and extends a test's command line so that
 * Qt Test also writes a JUnit report. The extended list points into strings of its
 * TTimesArguments, which must therefore outlive the qExec call.
 */
#include "common/testprogram.h"

#include <QByteArray>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool SetEnvironmentDefaults()
{
    // The final 0 keeps a value that is already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Berlin", 0);
    tzset();
    return true;
}

[[maybe_unused]] const bool environmentSet = SetEnvironmentDefaults();

} // namespace

TTimesArguments::TTimesArguments(int argc, char *argv[]) : m_args(argv, argv + argc)
{
    const QByteArray timesDir = qgetenv("GASTRION_TEST_TIMES");
    const bool ownOutput = std::any_of(m_args.begin(), m_args.end(),
                                       [](const char *a) { return std::strcmp(a, "-o") == 0; });
    if (argc > 0 && !timesDir.isEmpty() && !ownOutput) {
        std::string name(argv[0]);
        if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
            name.erase(0, slash + 1);
        const QByteArray db = qgetenv("GASTRION_TEST_DB");
        // Folder /t, program b/tst_y and database pg give /t/tst_y_pg.xml,junitxml.
        m_report = timesDir.toStdString() + '/' + name
            + (db.isEmpty() ? std::string() : '_' + db.toStdString()) + ".xml,junitxml";
        // Any -o replaces the default output, so the plain log needs its own.
        m_args.insert(m_args.begin() + 1,
                      {m_option.data(), m_report.data(), m_option.data(), m_plain.data()});
    }
    // Ends the list as argv does; Count() leaves this entry out.
    m_args.push_back(nullptr);
}

int ExecWithTimes(QObject *test, int argc, char *argv[])
{
    TTimesArguments args(argc, argv);
    return QTest::qExec(test, args.Count(), args.Values());
}
