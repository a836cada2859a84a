#include "masterdata/eigtypen.h"

#include "db/tables/KNDEIGTYP.h"
#include "db/tables/OBJEIGTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

TEigTypen::TEigTypen(const TEigTableDescr &descr, const QString &inaktivField)
    : m_descr(descr), m_inaktiv(inaktivField)
{
}

TEigTypen TEigTypen::Objekte()
{
    return TEigTypen(ObjEigTableDescr(), tbl::OBJEIGTYP::OET_INAKTIV);
}

TEigTypen TEigTypen::Kunden()
{
    return TEigTypen(KndEigTableDescr(), tbl::KNDEIGTYP::KEIGT_INAKTIV);
}

QString TEigTypen::CheckEigTyp(const QString &Bez, int DTyp)
{
    if (Bez.trimmed().isEmpty())
        return QStringLiteral("Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung.");
    if (DTyp < edtText || DTyp > edtAuswahl)
        return QStringLiteral("Der Eigenschaft \"%1\" wurde kein Feldtyp zugewiesen. Bitte "
                              "überprüfen Sie Ihre Eingaben.")
            .arg(Bez.trimmed());
    return QString();
}

QString TEigTypen::VorgabeHinweis(int DTyp)
{
    switch (DTyp) {
    case edtText:
        return QStringLiteral(
            "Sie können dieses Feld leer lassen oder einen beliebigen Text als Vorlage verwenden. "
            "Beispiel: Bezeichnung: Besonderheit, Feldtyp: Text, Vorgabe: Sonnenterrasse");
    case edtJaNein:
        return QStringLiteral(
            "Sie können dieses Feld leer lassen bzw. \"Ja\" oder \"Nein\" als Vorlage verwenden. "
            "Beispiel: Bezeichnung: Meerblick, Feldtyp: Ja/Nein, Vorgabe: Ja");
    case edtAuswahl:
        return QStringLiteral(
            "Auswahlmöglichkeiten trennen Sie durch \";\" voneinander. Möchten Sie keine Auswahl "
            "als Vorlage verwenden stellen Sie der ersten Auswahl ein \";\" voran. Beispiel: "
            "Bezeichnung: Ausrichtung, Feldtyp: Auswahl, Vorlage: ;Nord;Ost;Süd;West");
    default:
        return QString();
    }
}

QString TEigTypen::UnSetVorgabe(const QString &Vorgabe)
{
    for (int t = edtText; t <= edtAuswahl; ++t)
        if (Vorgabe == VorgabeHinweis(t))
            return QString();
    return Vorgabe;
}

const QString &TEigTypen::InUseQuestion()
{
    static const QString text = QStringLiteral(
        "Die Eigenschaft wurde bereits Objekten zugeordnet. Sollen diese Objekteinträge jetzt "
        "ebenfalls gelöscht werden?");
    return text;
}

int TEigTypen::CountValues(int EigNr) const
{
    auto q = DDBasic->NewQuery(QStringLiteral("select count(*) from %1 where %2 = :EIGNR")
                                   .arg(m_descr.EigTable, m_descr.Eig_TypNrField));
    q->SetParam(QStringLiteral("EIGNR"), EigNr);
    q->Open();
    return q->Field(0).toInt();
}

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
            return false;
        }
        auto type = DDBasic->NewCommand(QStringLiteral("delete from %1 where %2 = :EIGNR")
                                            .arg(m_descr.EigTyp_Table, m_descr.EigTyp_NrField));
        type->SetParam(QStringLiteral("EIGNR"), EigNr);
        type->ExecSQL();
        return true;
    });
}
