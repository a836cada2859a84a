/*
 * Builds the dialogs for the master-data lists from the definition of each list, with the sort
 * order on the extended page. Auswahl() gathers list, order and filter, and Source() turns them
 * into a report. The filter comes from the virtual Filter(), which the customer list overrides
 * with its three lookup boxes. That list also recounts the matching customers whenever a box
 * changes.
 */
#include "reports/ui/listestamm.h"

#include "db/tables/KNDHERKUNFT.h"
#include "db/tables/KNDTYP.h"
#include "db/tables/LAENDER.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TDlgListeDef StammDef(TStammListe liste)
{
    const TStammListeDef &d = StammListeDef(liste);
    TDlgListeDef def;
    def.Name = d.Name;
    def.Caption = d.Caption;
    // The other lists keep the intro text that TDlgListeDef starts with.
    if (liste == TStammListe::Kunden)
        def.Intro = QStringLiteral("Bitte wählen Sie Ihre Vorgaben für die Kunden- /Gastliste.");
    def.Erweitert = true;
    return def;
}

// A lookup box: an empty first entry, then key and shown text of each row.
QComboBox *LookupBox(const char *name, const QString &sql)
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    // The empty key is what Filter() returns while nothing is picked, so this entry has to stay
    // first.
    c->addItem(QString(), QString());
    TQuery q(DDBasic->Connection(), sql);
    q.Open();
    while (!q.Eof()) {
        // Queries must select the key as their first column and the shown text as their second.
        c->addItem(q.Field(1).toString(), q.Field(0).toString());
        q.Next();
    }
    return c;
}

} // namespace

TDlgStammListe::TDlgStammListe(QWidget *owner, TStammListe liste)
    : TDlgListe(owner, StammDef(liste)), m_liste(liste)
{
    cbSortierung = new QComboBox;
    cbSortierung->setObjectName(QStringLiteral("cbSortierung"));
    // Auswahl() passes on the position, not the key stored here, so the boxes must keep the order
    // of SortItems.
    for (const auto &item : StammListeDef(liste).SortItems)
        cbSortierung->addItem(item.second, item.first);
    auto *group = AddGroup(ErweitertLayout(), QStringLiteral(" Sortierung "), "gbSortierung");
    rbAufsteigend = new QRadioButton(QStringLiteral("aufsteigend"));
    rbAufsteigend->setObjectName(QStringLiteral("rbAufsteigend"));
    rbAbsteigend = new QRadioButton(QStringLiteral("absteigend"));
    rbAbsteigend->setObjectName(QStringLiteral("rbAbsteigend"));
    rbAufsteigend->setChecked(true);
    group->layout()->addWidget(cbSortierung);
    group->layout()->addWidget(rbAufsteigend);
    group->layout()->addWidget(rbAbsteigend);
    ErweitertLayout()->addStretch();
    // The customer list adds its stretch itself after its filters and counter; one added here
    // would sit above them.
    if (liste != TStammListe::Kunden)
        AllgemeinLayout()->addStretch();
}

TStammListeAuswahl TDlgStammListe::Auswahl() const
{
    TStammListeAuswahl a;
    a.Liste = m_liste;
    a.Sortierung = cbSortierung->currentIndex();
    a.Absteigend = rbAbsteigend->isChecked();
    a.Filter = Filter();
    return a;
}

TReportSource TDlgStammListe::Source()
{
    return StammListeSource(Auswahl());
}

TListeKunden::TListeKunden(QWidget *owner) : TDlgStammListe(owner, TStammListe::Kunden)
{
    namespace L = tbl::LAENDER;
    namespace T = tbl::KNDTYP;
    namespace H = tbl::KNDHERKUNFT;
    auto *group = AddGroup(AllgemeinLayout(), QStringLiteral(" Filter "), "gbFilter");
    // The group can hold only one layout, so the supplied one is deleted before the form layout is
    // set.
    delete group->layout();
    auto *form = new QFormLayout(group);
    // The country filter compares the shown name: customers keep the country's name.
    lcLand = LookupBox(
        "lcLand",
        QStringLiteral("select %1, %2 from %3 order by %2").arg(L::Id, L::Bezeichnung, L::TABLE));
    // Replaces each key by its text, so a row with key 7 and text "Italien" filters by "Italien".
    // Starting at 1 leaves the empty entry without a filter.
    for (int i = 1; i < lcLand->count(); ++i)
        lcLand->setItemData(i, lcLand->itemText(i));
    lcKategorie = LookupBox("lcKategorie",
                            QStringLiteral("select %1, %2 from %3 order by %2")
                                .arg(T::KTYP_GUID, T::KTYP_BEZ, T::TABLE));
    lcHerkunft = LookupBox("lcHerkunft",
                           QStringLiteral("select %1, %2 from %3 order by %2")
                               .arg(H::KHER_GUID, H::KHER_BEZ, H::TABLE));
    form->addRow(QStringLiteral("Land :"), lcLand);
    form->addRow(QStringLiteral("Kategorie :"), lcKategorie);
    form->addRow(QStringLiteral("Herkunft :"), lcHerkunft);
    lblAnzahl = new QLabel;
    lblAnzahl->setObjectName(QStringLiteral("lblAnzahl"));
    AllgemeinLayout()->addWidget(lblAnzahl);
    AllgemeinLayout()->addStretch();
    // Connected after the boxes are filled, so that loading them does not start a count for each
    // change.
    for (QComboBox *c : {lcLand, lcKategorie, lcHerkunft})
        connect(c, &QComboBox::currentIndexChanged, this, &TListeKunden::FilterChanged);
    // Shows the first count. All three boxes and the label must exist by now, because the call
    // reads and writes them.
    FilterChanged();
}

void TListeKunden::FilterChanged()
{
    // Uses the same filter as the report, so count and list follow the same choice; each change
    // counts anew.
    lblAnzahl->setText(
        QStringLiteral("Gewählte Datensätze : %1").arg(KundenAnzahl(Auswahl().Filter)));
}

TKundenFilter TListeKunden::Filter() const
{
    // The values are matched by position to the fields of TKundenFilter: country, category,
    // origin.
    return {lcLand->currentData().toString(), lcKategorie->currentData().toString(),
            lcHerkunft->currentData().toString()};
}
