#include "masterdata/ui/dlgeigenschaften.h"

#include "db/tables/EIGDTYP.h"
#include "db/tables/KNDEIGTYP.h"
#include "db/tables/OBJEIGTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// The field types by number, with their names.
QList<QPair<QString, QString>> FieldTypes()
{
    namespace E = tbl::EIGDTYP;
    QList<QPair<QString, QString>> rows;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(E::EDT_NR, E::EDT_BEZ, E::TABLE));
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->Field(1).toString(), q->Field(0).toString()});
    return rows;
}

TEditStateDef ObjektDef()
{
    namespace T = tbl::OBJEIGTYP;
    TEditStateDef def;
    def.Name = QStringLiteral("DlgObjekteigenschaften");
    def.Caption = QStringLiteral("Objekteigenschaften");
    def.Explanation = QStringLiteral(
        "Erstellen Sie hier individuelle Vorgaben zu Objekteigenschaften. Die Einstellungen "
        "stehen an den entsprechenden Programmpunkten (Zimmer-/Objektstammdaten, ...) zur "
        "Verfügung. Sie können Objekteigenschaften hinzufügen, abändern oder auch entfernen. ");
    def.Table = T::TABLE;
    def.Keys = {T::OET_NR};
    def.Select = QStringLiteral("select * from %1 where %2 = 0 order by %3")
                     .arg(T::TABLE, T::OET_INAKTIV, T::OET_BEZ);
    const auto rows = FieldTypes();
    def.Grid = {{T::OET_BEZ, QStringLiteral("Bezeichnung"), {}},
                {T::OET_TYP, QStringLiteral("Feldtyp"),
                 [rows](const QVariant &v) -> QVariant {
                     for (const auto &[name, nr] : rows)
                         if (nr == v.toString())
                             return name;
                     return QString();
                 }},
                {T::OET_VORGABE, QStringLiteral("Vorgabe"), {}}};
    def.Details = {{T::OET_BEZ, nullptr},
                   {T::OET_TYP, [] { return static_cast<QWidget *>(new TDDLookupComboBox); }},
                   {T::OET_VORGABE, [] { return static_cast<QWidget *>(new QPlainTextEdit); }}};
    return def;
}

TEditStateDef KundeDef()
{
    namespace T = tbl::KNDEIGTYP;
    TEditStateDef def;
    def.Name = QStringLiteral("DlgKundeneigenschaften");
    def.Caption = QStringLiteral("Kundeneigenschaften");
    def.Explanation = QStringLiteral(
        "Erstellen Sie hier individuelle Vorgaben zu Kundeneigenschaften. Die Einstellungen "
        "stehen an den entsprechenden Programmpunkten (Kundenstammdaten, ...) zur Verfügung. Sie "
        "können Kundeneigenschaften hinzufügen, abändern oder auch entfernen. ");
    def.Table = T::TABLE;
    def.Keys = {T::KEIGT_NR};
    def.Select = QStringLiteral("select * from %1 where %2 = 0 order by %3")
                     .arg(T::TABLE, T::KEIGT_INAKTIV, T::KEIGT_BEZ);
    const auto rows = FieldTypes();
    def.Grid = {{T::KEIGT_BEZ, QStringLiteral("Bezeichnung"), {}},
                {T::KEIGT_TYP, QStringLiteral("Feldtyp"),
                 [rows](const QVariant &v) -> QVariant {
                     for (const auto &[name, nr] : rows)
                         if (nr == v.toString())
                             return name;
                     return QString();
                 }},
                {T::KEIGT_VORGABE, QStringLiteral("Vorgabe"), {}}};
    def.Details = {{T::KEIGT_BEZ, nullptr},
                   {T::KEIGT_TYP, [] { return static_cast<QWidget *>(new TDDLookupComboBox); }},
                   {T::KEIGT_VORGABE, [] { return static_cast<QWidget *>(new QPlainTextEdit); }}};
    return def;
}

} // namespace

TDlgEigenschaften::TDlgEigenschaften(QWidget *owner, const TEigTypen &typen,
                                     const TEditStateDef &def)
    : TEditStateDialog(owner, def), m_typen(typen)
{
    const TEigTableDescr &d = m_typen.Descr();
    cbEigenschaftenTyp = qobject_cast<TDDLookupComboBox *>(Binding().Control(d.EigTyp_DTypField));
    edVorgabe = qobject_cast<QPlainTextEdit *>(Binding().Control(d.EigTyp_VorgabeField));
    if (cbEigenschaftenTyp) {
        cbEigenschaftenTyp->setObjectName(QStringLiteral("cbEigenschaftenTyp"));
        cbEigenschaftenTyp->SetLookupRows(FieldTypes());
        connect(cbEigenschaftenTyp, &QComboBox::currentIndexChanged, this,
                &TDlgEigenschaften::ShowHint);
    }
    if (edVorgabe) {
        edVorgabe->setObjectName(QStringLiteral("edVorgabe"));
        edVorgabe->setMaximumHeight(80);
    }
    if (auto *label = qobject_cast<QLabel *>(DetailsLayout()->labelForField(edVorgabe)))
        label->setText(QStringLiteral("Vorgaben:"));
    DataSet().AddBeforeDelete([this] { return BeforeDelete(); });
}

QString TDlgEigenschaften::FirstField() const
{
    return m_typen.Descr().EigTyp_BezField;
}

void TDlgEigenschaften::ShowHint()
{
    if (!edVorgabe || !cbEigenschaftenTyp)
        return;
    edVorgabe->setPlaceholderText(
        TEigTypen::VorgabeHinweis(cbEigenschaftenTyp->KeyValue().toInt(), m_typen.Art()));
}

bool TDlgEigenschaften::CheckBeforePost()
{
    const TEigTableDescr &d = m_typen.Descr();
    TDDAccess &record = DataSet().Record();
    const QString bez = record.FieldValues.GetValue(d.EigTyp_BezField).toString();
    const QVariant typ = record.FieldValues.GetValue(d.EigTyp_DTypField);
    if (const QString error = TEigTypen::CheckEigTyp(bez, typ.isNull() ? 0 : typ.toInt());
        !error.isEmpty()) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        Binding().Focus(bez.trimmed().isEmpty() ? d.EigTyp_BezField : d.EigTyp_DTypField);
        return false;
    }
    record.FieldValues.SetValue(
        d.EigTyp_VorgabeField,
        TEigTypen::UnSetVorgabe(record.FieldValues.GetValue(d.EigTyp_VorgabeField).toString(),
                                m_typen.Art()));
    return true;
}

bool TDlgEigenschaften::BeforeDelete()
{
    const int nr = DataSet().Record().FieldValues.GetValue(m_typen.Descr().EigTyp_NrField).toInt();
    bool withValues = false;
    if (m_typen.CountValues(nr) > 0) {
        if (ShowMsgDlg(TEigTypen::InUseQuestion(m_typen.Art()), mtConfirmation, mbYes | mbNo, 0)
            != mrYes) {
            // Hidden, the type leaves this list and the records keep their values.
            (void)m_typen.Hide(nr);
            DataSet().Refresh();
            return false;
        }
        withValues = true;
    }
    // Values and type go in one transaction; the data set has nothing left to delete.
    (void)m_typen.Delete(nr, withValues);
    DataSet().Refresh();
    return false;
}

TDlgObjekteigenschaften::TDlgObjekteigenschaften(QWidget *owner)
    : TDlgEigenschaften(owner, TEigTypen::OfObjekte(), ObjektDef())
{
}

TDlgKundeneigenschaften::TDlgKundeneigenschaften(QWidget *owner)
    : TDlgEigenschaften(owner, TEigTypen::OfKunden(), KundeDef())
{
}
