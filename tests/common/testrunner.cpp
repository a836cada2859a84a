#include "common/testmain.h"
#include "common/testprogram.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/users/useradmin.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Filled while the program's static objects are made, before main runs.
std::map<std::string, TTestMain> &Tests()
{
    static std::map<std::string, TTestMain> tests;
    return tests;
}

// A question while a transaction is open keeps its locks while the user decides: the test that
// asks one fails.
void FailQuestionInTransaction(const TMsgRequest &request)
{
    QTest::qFail(qPrintable(QStringLiteral("Frage bei offener Transaktion: ") + request.Text),
                 __FILE__, __LINE__);
}

} // namespace

bool RegisterTestMain(const char *path, TTestMain run)
{
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    if (!Tests().emplace(name, run).second) {
        std::fprintf(stderr, "Test %s ist doppelt vorhanden\n", name.c_str());
        std::abort();
    }
    return true;
}

// Runs the test named by the first argument with the remaining arguments. The test sees the
// program under its own name, as when it was a program of its own: the application name, and
// with it every path and setting derived from it, stays the test's.
int main(int argc, char *argv[])
{
    const auto test = argc > 1 ? Tests().find(argv[1]) : Tests().end();
    if (test == Tests().end()) {
        std::fprintf(stderr, "Aufruf: %s <Test> [Optionen des Tests]\nTests:\n", argv[0]);
        for (const auto &[name, run] : Tests())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    std::string self(argv[0]);
    const auto slash = self.find_last_of('/');
    self = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + test->first;
    argv[1] = self.data();
    TTimesArguments args(argc - 1, argv + 1);
    SetQuestionInTransactionHandler(FailQuestionInTransaction);
    // Users' passwords are hashed at the cheapest cost: a test of the hash's cost clears this.
    PasswordHashCostOfTests = CheapestPasswordHashCost;
    return test->second(args.Count(), args.Values());
}
