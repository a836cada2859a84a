#pragma once

#include <QString>

#include <memory>

class TConfigStatus;
class TDM;
class TGlobalRefresh;

// The process-wide objects and formats every part of the program relies on, made before the
// main block in this order: globals and formats, client-variant switches, the message box
// switch, the refresh broadcaster, the configuration (folders) with the four-digit year and
// the currency symbol. Freed in reverse order when the program ends; the configuration writes
// its folders to the user settings then.
class TAppModules
{
public:
    // programDir: the folder of the running program file; empty for the program's own.
    explicit TAppModules(const QString &programDir = QString());
    ~TAppModules();
    TAppModules(const TAppModules &) = delete;
    TAppModules &operator=(const TAppModules &) = delete;

private:
    std::unique_ptr<TGlobalRefresh> m_refresher;
    std::unique_ptr<TConfigStatus> m_config;
    // Restored at the end, so that a start inside a test's own objects leaves them in place.
    TGlobalRefresh *m_previousRefresher = nullptr;
    TConfigStatus *m_previousConfig = nullptr;
};

// On a first start: writes "gastrion.ini" naming the embedded database when it is missing, and
// builds that database when the file names it and it does not exist yet. False when the
// program must end; the reason has been shown.
bool PrepareEmbeddedDatabase(TDM &dm);
