#pragma once

// The data behind every picture of room occupancy: one row per active room, one waiting row
// per room category for reservations without a room, the season and event rows, the holidays,
// and a cache of the reservations and out-of-order periods of every frame read so far. Each
// plan window and each printout has its own; it reads the database only.

#include "foundation/db/dbconnection.h"
#include "roomplan/zeitskala.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class TBuchung;
class TQuery;

// One room.
struct TObjektRow
{
    int ObjNr = 0;
    QString ObjTyp; // category code
    QString ObjKBez; // short name
    int ObjHaus = 0, ObjAufgang = 0, ObjEtage = 0, ObjGruppe = 0, ObjBetten = 0;
    int ObjOrderNr = 0; // individual sort number
    int BGColor = clNone; // row shading
    bool NoSmoke = false;
    int Status = 0; // 0 clean, 1 dirty
    bool visible = false; // shown under the category filter
    TZeitItems tl; // reservation bars, in order of time
    TZeitItems OutOfOrder; // out-of-order bars
    TPixRect r; // the bar area as last painted

    void ClearList() { tl.clear(); }
    void ClearOutOfOrderList() { OutOfOrder.clear(); }
};

// The waiting row of one category: its reservations without a room.
struct TWarteRow
{
    QString ObjTyp;
    bool visible = false;
    TZeitItems tl;
    int row = -1; // its first waiting line, -1 for none

    void ClearList() { tl.clear(); }
};

// One cached reservation, as the view V_PLAN delivers it.
struct TBelegItem
{
    int BuchNr = 0;
    int BuchTyp = 0;
    TDateTime BuchDatum;
    int BuchKndNr = 0;
    QString KndName1, KndName2;
    QString GastAnrede; // of the first guest
    QString GastName1, GastName2; // "Surname, First name" of the first two guests
    bool Abgerechnet = false; // billed
    int BuchKontingent = 0;
    QString BuchText, BuchBemerkung, KndBemerkung;
    int BuchColor = 0;
    int ResNr = 0;
    int ResTyp = 0; // 1 option
    TDateTime ResOptBis;
    TDateTime Resvon, Resbis;
    int ResAnzErw = 0, ResAnzAK1 = 0, ResAnzAK2 = 0;
    TDateTime ResCheckInZeit, ResCheckOutZeit;
    QString ResObjTyp;
    int ResWunschObj = 0;
    int ResObjNr = 0; // 0: no room
    int ResStatus = 0; // TReservStatus
    int ResFlag = 0; // TReservFlag
    int ResColor = 0;
    int ResNrVon = 0, ResNrZu = 0; // previous and next part of a room move
    QString Portal, PortalID;
};

// One cached out-of-order period of a room.
struct TOutOfOrderItem
{
    int OOONr = 0;
    int ObjNr = 0;
    TDateTime Von, Bis;
    QString Grund;
    bool Erledigt = false;
    QString ErledigtText;
};

// The guest name the plan shows: "Surname, First name", or the one part that is not empty.
QString PlanGastName(const QString &name1, const QString &name2);

class TBPData
{
public:
    // Reads the rows at once on db (the main connection when invalid); throws EDatabaseError
    // when that fails.
    explicit TBPData(const QSqlDatabase &db = QSqlDatabase());
    ~TBPData();
    TBPData(const TBPData &) = delete;
    TBPData &operator=(const TBPData &) = delete;

    // Room rows in display order (room number order when filled, then the window's sort).
    std::vector<std::unique_ptr<TObjektRow>> ObjRows;
    // Waiting rows in ascending order of the category code.
    std::vector<std::unique_ptr<TWarteRow>> WarteRows;
    int WarteRowCount = 0; // waiting lines of the window's last layout
    TZeitRow SaisonRow, VeranstRow;
    // The working booking of the plan windows.
    std::unique_ptr<TBuchung> Buchung;

    // Brings the rows up to date for the frame: reads what is not cached yet (with CacheUpDown
    // widened by 14 days before and 30 after). Reset empties the cache first. Shows nothing:
    // false when the database failed, with LastError() set; the rows and the cache are then
    // as they were before the call, and the frame counts as not read.
    bool ReadRes(const TZf &AktZF, bool Reset, bool CacheUpDown);
    // Why the last read failed, for ShowMsgDlg: the German text and the driver's own words
    // (its details); empty after a read that worked.
    const QString &LastError() const { return FLastError; }
    const QString &LastErrorDetails() const { return FLastErrorDetails; }
    // Drops every cached frame, reservation, period and holiday and reads the rows anew.
    // False (the old state kept) when the database failed.
    bool ResetRes();
    // Whether the next ReadRes of a frame empties the cache because it is full.
    bool CacheFull() const;

    // True when zf lies wholly inside the frames read; otherwise zf may be trimmed to what is
    // left to read.
    bool IsZfCached(TZf &Zf);
    bool IsResCached(int ResNr) const;
    bool IsOOOCached(int OOONr) const;
    TBelegItem *GetBelegItemByResNr(int ResNr) const;
    // The bar of a cached reservation in its room or waiting row, or null (no row shows it).
    TZeitItem *BarOfRes(int ResNr) const { return FBarByRes.value(ResNr, nullptr); }
    // The bars placed since the last call (all of them after a reset), and the bars of the
    // other parts of a room move whose texts name the new ones: the bars whose look is due.
    QList<TZeitItem *> TakeNewBars();
    TObjektRow *GetObjRowByNr(int ObjNr) const;
    TWarteRow *GetWarteRow(const QString &ObjTyp) const; // case ignored
    bool IsFeiertag(const QDate &day) const { return FFeiertage.contains(day); }
    const QList<TZf> &CachedZfs() const { return FCachedZfs; }
    int CachedResCount() const { return int(FBelegList.size()); }
    int CachedOOOCount() const { return int(FOutOfOrderList.size()); }
    // Counts the resets; a window that keeps anything of the rows compares it.
    int ResetCount() const { return FResetCount; }

    // The most cached reservations and periods before a read resets the cache: they grow with
    // the rooms, so that a large house's widened frame does not reset on every step.
    int MaxCacheCount() const;
    int MaxOOOCacheCount() const;
    // Tests set fixed limits (0: the computed ones).
    void SetCacheLimits(int maxRes, int maxOOO);

    // The statement that reads a frame's reservations (:VON, :BIS).
    static QString PlanStatement(TDbKind kind);

    // The exact-times switch (check-in and check-out times instead of dates); taken from the
    // client variants at construction.
    bool ExactTimes = false;

private:
    struct TState;
    void Place(TBelegItem *item, QSet<TObjektRow *> &touched);
    void LinkInTime(TObjektRow &row) const;
    void Reindex();

    QSqlDatabase FDb;
    // The read's statements (out of order, holidays, plan), kept prepared from read to read on
    // SQLite; PostgreSQL prepares them for each read, so that it plans for the frame at hand.
    std::unique_ptr<TQuery> FOOOQuery, FHolidayQuery, FPlanQuery;
    TQuery &ReadStatement(std::unique_ptr<TQuery> &kept, const QString &sql);
    std::map<int, std::unique_ptr<TBelegItem>> FBelegList;
    std::map<int, std::unique_ptr<TOutOfOrderItem>> FOutOfOrderList;
    QList<TZf> FCachedZfs;
    QSet<QDate> FFeiertage;
    QHash<int, TObjektRow *> FObjByNr;
    QHash<int, TZeitItem *> FBarByRes;
    QList<TZeitItem *> FNewBars;
    QHash<QString, TWarteRow *> FWarteByTyp; // upper-case code
    QString FLastError, FLastErrorDetails;
    void SetError(const std::exception &e);
    int FResetCount = 0;
    int FMaxRes = 0, FMaxOOO = 0;
    bool FRowsFresh = false; // the rows were just read and no frame since
};
