/*
 * Maintains the property types that can be assigned to objects and to customers, one
 * implementation serving both. The SQL is assembled from the table and field names an instance
 * carries, while the static text functions tell the two kinds apart by TArt. CountValues and
 * InUseQuestion supply what is needed to ask before a type in use is removed; Delete then removes
 * it with or without its values, and Hide merely marks it inactive.
 */
#include "masterdata/eigtypen.h"

#include "db/tables/KNDEIGTYP.h"
#include "db/tables/OBJEIGTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

// All three arguments must describe the same kind, since Hide uses the inactive field on the type
// table of descr. OfObjekte and OfKunden pair them correctly.
TEigTypen::TEigTypen(const TEigTableDescr &descr, const QString &inaktivField, TArt art)
    : m_descr(descr), m_inaktiv(inaktivField), m_art(art)
{
}

TEigTypen TEigTypen::OfObjekte()
{
    return TEigTypen(ObjEigTableDescr(), tbl::OBJEIGTYP::OET_INAKTIV, Objekte);
}

TEigTypen TEigTypen::OfKunden()
{
    return TEigTypen(KndEigTableDescr(), tbl::KNDEIGTYP::KEIGT_INAKTIV, Kunden);
}

// Returns the message for the first problem found, or an empty string when the input is valid. A
// name of blanks alone is refused.
QString TEigTypen::CheckEigTyp(const QString &Bez, int DTyp)
{
    if (Bez.trimmed().isEmpty())
        return QStringLiteral("Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung.");
    // A range check: a new field type must lie between these two constants, and the loop in
    // UnSetVorgabe relies on the same range.
    if (DTyp < edtText || DTyp > edtAuswahl)
        return QStringLiteral("Der Eigenschaft \"%1\" wurde kein Feldtyp zugewiesen. Bitte "
                              "überprüfen Sie Ihre Eingaben.")
            .arg(Bez.trimmed());
    return QString();
}

// The result is also compared in UnSetVorgabe to recognise a hint, so the same type and kind must
// give the same text each time.
QString TEigTypen::VorgabeHinweis(int DTyp, TArt art)
{
    const bool kunden = art == Kunden;
    switch (DTyp) {
    case edtText:
        return QStringLiteral(
                   "Sie können dieses Feld leer lassen oder einen beliebigen Text als Vorlage "
                   "verwenden. Beispiel: Bezeichnung: %1")
            .arg(kunden ? QStringLiteral("Besonderheit, Feldtyp: Text, Vorgabe: keine")
                        : QStringLiteral("Besonderheit, Feldtyp: Text, Vorgabe: Sonnenterrasse"));
    case edtJaNein:
        return QStringLiteral("Sie können dieses Feld leer lassen bzw. \"Ja\" oder \"Nein\" als "
                              "Vorlage verwenden. Beispiel: Bezeichnung: %1")
            .arg(kunden ? QStringLiteral("Raucher, Feldtyp: Ja/Nein, Vorgabe: Nein")
                        : QStringLiteral("Meerblick, Feldtyp: Ja/Nein, Vorgabe: Ja"));
    // In both examples the leading ";" makes the first choice empty, so none is preselected.
    case edtAuswahl:
        return QStringLiteral(
                   "Auswahlmöglichkeiten trennen Sie durch \";\" voneinander. Möchten Sie keine "
                   "Auswahl als Vorlage verwenden stellen Sie der ersten Auswahl ein \";\" voran. "
                   "Beispiel: Bezeichnung: %1")
            .arg(kunden ? QStringLiteral("Sport, Feldtyp: Auswahl, Vorlage: ;Golf;Tennis;Bike")
                        : QStringLiteral("Ausrichtung, Feldtyp: Auswahl, Vorlage: ;Nord;Ost;Süd;West"));
    default:
        return QString();
    }
}

// Keeps a hint from being taken for a real default value. The hints of all field types are tried,
// so one left over from a previously chosen type is recognised too. Only an exact match counts: a
// hint the user has edited is returned as his own text, and art must be the kind the hint was made
// for.
QString TEigTypen::UnSetVorgabe(const QString &Vorgabe, TArt art)
{
    for (int t = edtText; t <= edtAuswahl; ++t)
        if (Vorgabe == VorgabeHinweis(t, art))
            return QString();
    return Vorgabe;
}

const QString &TEigTypen::InUseQuestion(TArt art)
{
    // Static, because the function returns a reference that must outlive the call.
    static const QString objekte = QStringLiteral(
        "Die Eigenschaft wurde bereits Objekten zugeordnet. Sollen diese Objekteinträge jetzt "
        "ebenfalls gelöscht werden?");
    static const QString kunden = QStringLiteral(
        "Die Eigenschaft wurde bereits Kunden zugeordnet. Sollen diese Kundeneinträge jetzt "
        "ebenfalls gelöscht werden?");
    return art == Kunden ? kunden : objekte;
}

int TEigTypen::CountValues(int EigNr) const
{
    auto q = DDBasic->NewQuery(QStringLiteral("select count(*) from %1 where %2 = :EIGNR")
                                   .arg(m_descr.EigTable, m_descr.Eig_TypNrField));
    q->SetParam(QStringLiteral("EIGNR"), EigNr);
    q->Open();
    // A count without grouping yields exactly one row, even for an unknown number, so the field is
    // read without a check for the end.
    return q->Field(0).toInt();
}

// The type's row and its assigned values stay in the database. An EigNr that matches no row raises
// no error here.
bool TEigTypen::Hide(int EigNr) const
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [&] {
        auto q = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = 1 where %3 = :EIGNR")
                .arg(m_descr.EigTyp_Table, m_inaktiv, m_descr.EigTyp_NrField));
        q->SetParam(QStringLiteral("EIGNR"), EigNr);
        q->ExecSQL();
        return true;
    });
}

// WithValues stands for the user's consent to lose the assigned values. Without it the values are
// counted again here, and a single one is enough to stop the deletion with a warning.
bool TEigTypen::Delete(int EigNr, bool WithValues) const
{
    return RunSave(QStringLiteral("Fehler beim Entfernen des Datensatzes: "), [&] {
        if (WithValues) {
            auto values = DDBasic->NewCommand(QStringLiteral("delete from %1 where %2 = :EIGNR")
                                                  .arg(m_descr.EigTable, m_descr.Eig_TypNrField));
            values->SetParam(QStringLiteral("EIGNR"), EigNr);
            values->ExecSQL();
        } else if (CountValues(EigNr) > 0) {
            // Taken by a record since the question: its value is not lost unasked.
            ShowMsgDlg(QStringLiteral("Die Eigenschaft wurde inzwischen einem Datensatz "
                                      "zugeordnet und wird nicht gelöscht."),
                       mtWarning, mbOK, 0);
            // Leaves before the type is touched, so the new value keeps its type.
            return false;
        }
        // The type goes last, after its values, so that no value is left pointing to a type
        // already gone.
        auto type = DDBasic->NewCommand(QStringLiteral("delete from %1 where %2 = :EIGNR")
                                            .arg(m_descr.EigTyp_Table, m_descr.EigTyp_NrField));
        type->SetParam(QStringLiteral("EIGNR"), EigNr);
        type->ExecSQL();
        return true;
    });
}
