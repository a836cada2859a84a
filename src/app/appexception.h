#pragma once

#include <exception>

// What happens to an exception that no other code caught. A lost database connection leads to
// the reconnect question: reconnected, the program goes on silently; given up, the error is
// shown once and the program ends. Any other exception is shown and the program goes on.
class TAppExceptionHandler
{
public:
    void Handle(const std::exception &e);
    // Anything that is no std::exception: shown, the program goes on.
    void HandleUnknown();

private:
    void HandleLostConnection(const std::exception &e);

    bool m_reconnecting = false;
    bool m_endingAfterLoss = false;
};

// The program's one handler, reached by every event handler's escaping exception.
void HandleAppException(const std::exception &e);
TAppExceptionHandler &AppExceptionHandler();
