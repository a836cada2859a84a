#pragma once

#include <QString>

#include <memory>

class QTranslator;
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
    std::unique_ptr<QTranslator> m_qtTexts; // Qt's own texts in German, while installed
    std::unique_ptr<TGlobalRefresh> m_refresher;
    std::unique_ptr<TConfigStatus> m_config;
    // Restored at the end, so that a start inside a test's own objects leaves them in place.
    TGlobalRefresh *m_previousRefresher = nullptr;
    TConfigStatus *m_previousConfig = nullptr;
};

// Without "gastrion.ini" (a first start): builds the embedded database unless it exists, then
// writes "gastrion.ini" naming it. With the file: only checks that its section "DATABASE" can
// be used, and never builds a database (a missing one is reported when it is opened). False
// when the program must end; the reason, naming the file, has been shown.
bool PrepareEmbeddedDatabase(TDM &dm);

// A server database is opened once before anything else is asked (such as ADMIN's password) or
// written: a database missing on the server is named together with the command that makes
// it, any other failure to open it with the driver's words as details. True for the embedded
// database and for a server database that opens, whose connection then stays open for the
// data module. A template of the server (whose content every database made after it inherits:
// one it marks as such, and template0 and template1 marked or not) is refused before anything
// is written. False when the program must end;
// the reason has been shown.
bool CheckServerDatabase(TDM &dm);
