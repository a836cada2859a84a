/*
 * Reads the guest stays of a booking, lets one of them be marked and hands them to the report
 * engine as form records. Load has to come before Markiere and Drucken, as both work on the list
 * it builds. Drucken puts the guests in print order into m_folge, and DefineFields walks through
 * that copy with m_next, fetching each guest's columns from m_rows through TGast::Row. The rows
 * and the displayed list thus keep their order whichever guest is marked.
 */
#include "frontdesk/meldeschein.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LAENDER.h"
#include "db/tables/RES.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "printing/dmdruck.h"
#include "printing/llhelpers.h"
#include "printing/personname.h"

#include <algorithm>

namespace MSB = tbl::BUCH;
namespace MSG = tbl::BUCHGAST;
namespace MSK = tbl::KND;
namespace MSL = tbl::LAENDER;
namespace MSR = tbl::RES;

TMeldeschein::TMeldeschein(int BuchNr) : m_buchNr(BuchNr)
{
    // Both callbacks hold a pointer to this object, so it must not move while LL is in use.
    LL.OnDefineVariables
        = [this](TL20_ *ll, int, bool, int &, bool &, int &) { DefineVariables(ll); };
    LL.OnDefineFields
        = [this](TL20_ *ll, int, bool designMode, int &percentage, bool &last, int &result) {
              DefineFields(ll, designMode, percentage, last, result);
          };
}

// The left joins keep a guest even if the address, country or reservation is missing. The country
// is joined by its name, since KND_LAND is compared with Bezeichnung, and delivers its Id. The
// first arg call fills %1 to %9 and the second the markers from %10 on, so a new column shifts the
// names in both.
void TMeldeschein::Load()
{
    // Guests without a room come first; within a room in arrival order.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select bg.*, k.*, r.%1, l.%2, b.%3 from %4 bg "
                       "left join %5 k on bg.%6 = k.%7 "
                       "left join %8 l on k.%9 = l.%10 "
                       "left join %11 r on bg.%12 = r.%13 "
                       "left join %14 b on b.%15 = bg.%16 "
                       "where bg.%16 = :BUCHNR order by coalesce(r.%13, 0), bg.%17, bg.%6")
            .arg(MSR::RES_OBJ, MSL::Id, MSB::BUCH_BUCHCODE, MSG::TABLE, MSK::TABLE, MSG::BG_KNDNR,
                 MSK::KND_NR, MSL::TABLE, MSK::KND_LAND)
            .arg(MSL::Bezeichnung, MSR::TABLE, MSG::BG_RESNR, MSR::RES_NR, MSB::TABLE, MSB::BUCH_NR,
                 MSG::BG_BUCHNR, MSG::BG_VON));
    q->SetParam(QStringLiteral("BUCHNR"), m_buchNr);
    m_rows = ReadDruckRows(*q);
    // A repeated Load starts from an empty list, which also drops the mark.
    m_liste.clear();
    for (int i = 0; i < m_rows.Rows.size(); ++i) {
        const QSqlRecord &r = m_rows.Rows[i];
        // Row counts from 0 and RecNo from 1: the first guest has Row 0 and RecNo 1. No guest is
        // marked yet.
        m_liste << TGast {i, i + 1, 0,
                          PersonName(r.value(QString(MSK::KND_ANREDE)).toString(),
                                     r.value(QString(MSK::KND_TITEL)).toString(),
                                     r.value(QString(MSK::KND_NAME2)).toString(),
                                     r.value(QString(MSK::KND_NAME1)).toString())};
    }
}

// A number that no guest has, such as 0, just removes the mark.
void TMeldeschein::Markiere(int RecNo)
{
    for (TGast &g : m_liste)
        g.MasterKategorie = g.RecNo == RecNo ? 1 : 0;
}

QList<TMeldeschein::TGast> TMeldeschein::DruckFolge() const
{
    QList<TGast> folge = m_liste;
    // The sort must be stable, since all unmarked guests compare equal: with guest 2 of 3 marked,
    // the order is 2, 1, 3.
    std::stable_sort(folge.begin(), folge.end(), [](const TGast &a, const TGast &b) {
        return a.MasterKategorie > b.MasterKategorie;
    });
    return folge;
}

bool TMeldeschein::Drucken()
{
    if (!DMDruck)
        return false;
    // The order is fixed at the start of the print; a mark set later shows only in the next one.
    m_folge = DruckFolge();
    m_next = 0;
    return DMDruck->CallPrintManager(QStringLiteral("Meldeschein"), {QStringLiteral("Nr=0")}, &LL);
}

void TMeldeschein::DefineVariables(TL20_ *ll)
{
    if (DMDruck)
        DMDruck->SetLLVariables(ll);
    // Only the form for a single person is offered.
    LLDefineVarInt(ll, QStringLiteral("Parameter.MeldescheinTyp"), 0);
}

void TMeldeschein::DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord,
                                int &result)
{
    const bool leer = m_folge.isEmpty();
    // Without guests the default TGast has Row -1, so no row is found and the fields are defined
    // from the column list alone.
    const TGast g = leer ? TGast() : m_folge.value(m_next);
    const QSqlRecord *row = m_rows.At(g.Row);
    // Each table's columns with its own description (a date stays a date on SQLite).
    const QSqlRecord &r = row ? *row : m_rows.Columns;
    const QString prefix = QStringLiteral("Gaeste");
    const QStringList stay = {QStringLiteral("BG_")}, address = {QStringLiteral("KND_")};
    DefineLLFieldsFromDataSet(ll, prefix, DruckSpalten(r, stay), !row, MSG::TABLE);
    DefineLLFieldsFromDataSet(ll, prefix, DruckSpalten(r, address), !row, MSK::TABLE);
    // The third call takes the columns with neither prefix, such as the joined room and booking
    // code. They come from several tables, so no single table is named.
    DefineLLFieldsFromDataSet(ll, prefix, DruckSpalten(r, stay + address, true), !row);
    LLDefineFieldText(ll, QStringLiteral("Gaeste.Gast"), g.Gast);
    LLDefineFieldInt(ll, QStringLiteral("Gaeste.RecNo"), g.RecNo);
    LLDefineFieldInt(ll, QStringLiteral("Gaeste.MasterKategorie"), g.MasterKategorie);
    percentage = ProzentValue(double(m_folge.size()), leer ? 0 : m_next + 1);
    if (designMode)
        return;
    if (leer) {
        // A booking without guests: the form without a person.
        result = LL_EVENT_NO_RECORD;
        // Ends the run here, because the advance below, which sets this flag otherwise, is not
        // reached.
        isLastRecord = true;
        return;
    }
    if (++m_next >= m_folge.size()) {
        isLastRecord = true;
        // Back to the first guest, so that a further pass over the same order begins anew.
        m_next = 0;
    }
}
