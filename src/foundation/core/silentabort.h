#pragma once

#include <exception>

// Ends the current operation after its message has been shown: whoever catches it shows
// nothing more. A window's handler catches it (or std::exception) and simply returns.
class ESilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Vorgang abgebrochen"; }
};
