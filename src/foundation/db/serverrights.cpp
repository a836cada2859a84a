#include "foundation/db/serverrights.h"

namespace {

QString Database(const TDbSettings &settings)
{
    return settings.DATABASE.trimmed().left(80);
}

QString Server(const TDbSettings &settings)
{
    return settings.SERVER.trimmed().left(80);
}

} // namespace

QString MissingDatabaseText(const TDbSettings &settings)
{
    return QStringLiteral("Die Datenbank \"%1\" gibt es auf dem Server \"%2\" nicht. Mit "
                          "\"gastrion-admin create\" wird sie angelegt.")
        .arg(Database(settings), Server(settings));
}

QString ServerUnreachableText(const TDbSettings &settings)
{
    return QStringLiteral("Der Datenbankserver \"%1\" ist nicht erreichbar oder nimmt die "
                          "Anmeldung \"%2\" nicht an. Bitte prüfen Sie SERVER, USERNAME und "
                          "PASSWORD in gastrion.ini und ob der Server läuft.")
        .arg(Server(settings), settings.USERNAME.left(80));
}

QString NoCreateDbText(const TDbSettings &settings, bool restore)
{
    const QString lacks = QStringLiteral("Die Anmeldung \"%1\" darf auf dem Server \"%2\" keine "
                                         "Datenbanken anlegen (ihr fehlt das Recht CREATEDB)")
                              .arg(settings.USERNAME.left(80), Server(settings));
    if (restore)
        return lacks
            + QStringLiteral("; ohne dieses Recht kann das Programm keine Datensicherung "
                             "wiederherstellen. Der Administrator des Servers gibt es ihr mit "
                             "\"ALTER ROLE %1 CREATEDB;\". Es wurde nichts geändert.")
                  .arg(settings.USERNAME.left(80));
    return lacks
        + QStringLiteral(". Der Administrator des Servers legt die Datenbank an (LC_COLLATE und "
                         "LC_CTYPE C.UTF-8, Erweiterung citext) und übergibt sie ihr mit "
                         "\"ALTER DATABASE %1 OWNER TO %2;\", oder gibt ihr das Recht mit "
                         "\"ALTER ROLE %2 CREATEDB;\".")
              .arg(Database(settings), settings.USERNAME.left(80));
}

QString NotOwnerText(const TDbSettings &settings, TOwnerNeed need, const QString &owner)
{
    QString purpose;
    switch (need) {
    case TOwnerNeed::CreateTables:
        purpose = QStringLiteral("um die Tabellen darin anzulegen,");
        break;
    case TOwnerNeed::Restore:
        purpose = QStringLiteral("um eine Datensicherung wiederherzustellen,");
        break;
    case TOwnerNeed::Unlock:
        purpose = QStringLiteral("um sie wieder für alle Arbeitsplätze zu öffnen,");
        break;
    }
    QString otherLogin;
    if (need == TOwnerNeed::Unlock && !owner.isEmpty())
        otherLogin = QStringLiteral(" Oder \"gastrion-admin unlock\" wird unter der Anmeldung "
                                    "\"%1\" ausgeführt, der die Datenbank gehört (USERNAME und "
                                    "PASSWORD in gastrion.ini).")
                         .arg(owner.left(80));
    return QStringLiteral("Die Anmeldung \"%1\" ist nicht Eigentümerin der Datenbank \"%2\"; "
                          "%3 muss sie es sein. Der Administrator des Servers überträgt sie ihr "
                          "mit \"ALTER DATABASE %2 OWNER TO %1;\".%4%5")
        .arg(settings.USERNAME.left(80), Database(settings), purpose, otherLogin,
             need == TOwnerNeed::CreateTables ? QString()
                                              : QStringLiteral(" Es wurde nichts geändert."));
}

QString NoMaintenanceDbText(const TDbSettings &settings)
{
    return QStringLiteral("Die Anmeldung \"%1\" darf sich auf dem Server \"%2\" nicht mit der "
                          "Datenbank \"postgres\" verbinden, über die die Datenbank \"%3\" "
                          "wieder für alle Arbeitsplätze geöffnet wird. Der Administrator des "
                          "Servers erlaubt es ihr mit \"GRANT CONNECT ON DATABASE postgres TO "
                          "%1;\" (und, wo der Server es verlangt, einer Zeile in pg_hba.conf). Es "
                          "wurde nichts geändert.")
        .arg(settings.USERNAME.left(80), Server(settings), Database(settings));
}
