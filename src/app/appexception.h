#pragma once

#include <exception>

// What happens to an exception that no other code caught. A lost database connection leads to
// the reconnect question: reconnected, the program goes on silently; given up, the error is
// shown once and the program ends. Any other exception is shown and the program goes on.
class TAppExceptionHandler
{
public:
    void Handle(const std::exception &e);
    // A lost connection was noted where a window caught the error itself (a window that could
    // not open, a save that failed): when the main connection does not answer, the same
    // reconnect question follows.
    void CheckConnection();
    // Anything that is no std::exception: shown, the program goes on.
    void HandleUnknown();

private:
    void HandleLostConnection(const std::exception &e);

    bool m_reconnecting = false;
    bool m_endingAfterLoss = false;
};

// Installs the notice of lost connections (SetConnectionLostNotice): from any thread it queues
// one CheckConnection on the main thread. Uninstalled by passing false.
void InstallLostConnectionCheck(bool install = true);

// The program's one handler, reached by every event handler's escaping exception.
void HandleAppException(const std::exception &e);
TAppExceptionHandler &AppExceptionHandler();
