#pragma once

#include <QString>

// Which input a refusal of an export concerns, so that the window can put the focus there.
enum class TExportFeld {
    Keins,
    Zeitraum,
    Berater,
    Mandant,
    Datei,
    PersDatei,
    Auswahl,
    Verzeichnis
};

// Why an export refused or stopped, in the words the user reads; empty when it did not.
struct TExportFehler
{
    QString Text;
    TExportFeld Feld = TExportFeld::Keins;
    bool Ok() const { return Text.isEmpty(); }
};
