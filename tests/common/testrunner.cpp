#include "common/testmain.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/users/useradmin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
    std::vector<char *> args(argv + 1, argv + argc);
    // GASTRION_TEST_TIMES names a folder: the test writes its functions' times there too, as Qt
    // Test's JUnit report, unless the command line chose its own output.
    const QByteArray timesDir = qgetenv("GASTRION_TEST_TIMES");
    const bool ownOutput = std::any_of(args.begin(), args.end(),
                                       [](const char *a) { return std::strcmp(a, "-o") == 0; });
    std::string report, plain = "-,txt", option = "-o";
    if (!timesDir.isEmpty() && !ownOutput) {
        const QByteArray db = qgetenv("GASTRION_TEST_DB");
        report = timesDir.toStdString() + '/' + test->first
            + (db.isEmpty() ? std::string() : '_' + db.toStdString()) + ".xml,junitxml";
        args.insert(args.begin() + 1, {option.data(), report.data(), option.data(), plain.data()});
    }
    args.push_back(nullptr);
    SetQuestionInTransactionHandler(FailQuestionInTransaction);
    // Users' passwords are hashed at the cheapest cost: a test of the hash's cost clears this.
    PasswordHashCostOfTests = CheapestPasswordHashCost;
    return test->second(int(args.size()) - 1, args.data());
}
