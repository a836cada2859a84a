#pragma once

#include "foundation/db/dbconnection.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class TDDBasic;

// The main data module: the program's connection cnMain with its settings from "gastrion.ini",
// and the database layer built on it (dictionary and the objects later layers add). The
// layer is either built or torn down; a rebuild repeats the whole creation.
class TDM
{
public:
    // dataDir: the folder of "gastrion.ini" and of the embedded database file.
    explicit TDM(const QString &dataDir);
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Builds the layer. False when the program must end; the reason has been shown.
    bool DMCreate();
    // Tears the layer down; twice in a row frees nothing twice.
    void DMDestroy();

    // Reads the connection settings anew from "gastrion.ini", keeping held values as defaults.
    void cnMainBeforeConnect();
    // Opens cnMain with the current settings; throws EDatabaseError.
    void OpenConnection();
    void CloseConnection();

    QString GetDatabaseName() const;
    // Re-opens a lost connection, asking after each failed attempt (through the thread's
    // context, key ReConnectFrage); false when the user gave up. On another thread than the
    // main one it asks nothing and fails with its reason.
    bool ReConnect();
    static inline const QString ReConnectFrage = QStringLiteral("ReConnect");
    bool DBIsLocal() const;
    static bool DBIsLocal(const QString &server, const QString &computerName);

    QSqlDatabase cnMain() const;
    bool Connected() const;
    bool Built() const { return m_built; }
    QString IniFileName() const;
    const QString &DataDir() const { return m_dataDir; }

    // Asked when the database has no company row: opens the company dialog and answers whether
    // the row now exists and is loaded. Without it, or when it answers false, the layer is not
    // built and the program ends.
    std::function<bool()> OnMissingCompanyRow;

    // Connection settings, kept from one opening to the next.
    TDbSettings Settings;

    // Rollback attempts of ReConnect over the whole run.
    int RollbackAttempts = 0;

private:
    void WarnOfReadableIniFile();

    QString m_dataDir;
    QString m_connectionName;
    bool m_built = false;
    bool m_readableIniWarned = false;
};

// The one main data module of the program.
extern TDM *DM;

// Objects of later subsystems that live with the database layer (the print data module, the
// telephone posting): created after the foundation's objects and destroyed before them, the
// last registered first. Registering while the layer stands creates the object at once.
void RegisterLayerObject(const QString &name, std::function<void()> create,
                         std::function<void()> destroy);

// Writes "gastrion.ini" with the embedded database when the file does not exist.
// Returns false when it cannot be written.
bool EnsureIniFile(const QString &dataDir);

// The settings a first start writes: the embedded database "gastrion.db".
TDbSettings FirstStartSettings();

// Why the section "DATABASE" of an existing "gastrion.ini" cannot be used: the file is empty,
// no UTF-8 text (saved as UTF-16, for instance), lacks the section or its key DATABASE, or
// holds a line or key the section does not know (a misspelt SERVER would else quietly mean
// the embedded database). Empty when it can be used.
QString DatabaseIniProblem(const QString &fileName);
