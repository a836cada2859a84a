// The program's start from its first object to the main window shown, painted and with a user
// logged in, against the same work written plainly, on a database of 500 rooms and 100,000
// reservations. The two sides take turns in one run; the ratio of each turn is printed as
// min/median/max. scripts/bench bench_startup [turns] runs it on SQLite and PostgreSQL;
// GASTRION_TEST_DB=sqlite or pg runs it on that database alone.
//
// Ours: TAppModules and TAppObjects as main() makes them (settings, data module, main window),
// then the window shown and the start sequence up to the login (its wait for the start window
// set to 0, the login scripted), ending once the user is logged in and the window has painted.
//
// Plain: the same work as a plain Qt program would do it, each statement prepared once and
// every row and column that ours reads read: load Qt's German texts, open the database with
// the same settings, see that it has tables and the expected version, read the catalogue
// (tables and views, columns, indexes, triggers, dictionary rows; one statement each) and look
// every expected name up in hashes (the expected lists are made before the turns, as a plain
// program carries them as constants), load the dictionary, raise the counters by one
// statement, read the VAT rates, currencies, company row, the user's cash desk and the
// interfaces' settings; read the user files; then build a QMainWindow with the same menus,
// tool bars with the same theme icons, the same speed bar (a QToolBox of 32-pixel buttons) and
// a status line of six panels, enable each action by a set of rights, show it maximised and
// wait for its first paint. Closing (windows, connection) is measured on neither side.
//
// Both sides run after a first start in the same process, so the costs that a process pays
// once (plugins, the icon theme's index, the built-in table definitions) fall on neither.

#include "app/mainactions.h"
#include "app/startup.h"
#include "app/ui/actionicons.h"
#include "app/ui/appobjects.h"
#include "app/ui/frmmain.h"
#include "app/ui/gastrionapplication.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "foundation/users/useradmin.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include "benchtools.h"
#include "plainvalue.h"
#include <algorithm>
#include <functional>

namespace {

constexpr int kRooms = 500;
int kReservations = 100000; // fewer in a smoke run (main)

QTextStream out(stdout);

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Rooms and reservations in one transaction, each with one prepared statement.
void Fill(const TTestDatabase &db)
{
    const QString conn = QStringLiteral("bench-fill");
    {
        QSqlDatabase d = db.OpenConnection(conn);
        DbBeginTransaction(d);
        SqlRun(d, QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel am See')"));
        SqlRun(d,
               QStringLiteral(
                   "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"));
        QSqlQuery room(d);
        Check(room.prepare(QStringLiteral(
                  "insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_BETTEN) "
                  "values (:ID, :NR, 'DZ', :BEZ, 2)")),
              room);
        for (int i = 1; i <= kRooms; ++i) {
            room.bindValue(QStringLiteral(":ID"), i);
            room.bindValue(QStringLiteral(":NR"), 100 + i);
            room.bindValue(QStringLiteral(":BEZ"), QStringLiteral("Zimmer %1").arg(100 + i));
            Check(room.exec(), room);
        }
        QSqlQuery res(d);
        Check(res.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_TYP, RES_VON, "
                                         "RES_BIS, RES_OBJTYP, RES_OBJ, RES_STATUS) "
                                         "values (:NR, :BUCHNR, 0, :VON, :BIS, 'DZ', :OBJ, 2)")),
              res);
        const TDateTime first = TDateTime::fromDate(QDate(2015, 1, 1));
        for (int i = 1; i <= kReservations; ++i) {
            // Each room is booked back to back: 200 stays of three nights.
            const int room = (i - 1) % kRooms;
            const int stay = (i - 1) / kRooms;
            res.bindValue(QStringLiteral(":NR"), i);
            res.bindValue(QStringLiteral(":BUCHNR"), (i + 1) / 2);
            res.bindValue(QStringLiteral(":VON"), first.addDays(stay * 3).toSqlText());
            res.bindValue(QStringLiteral(":BIS"), first.addDays(stay * 3 + 3).toSqlText());
            res.bindValue(QStringLiteral(":OBJ"), room + 1);
            Check(res.exec(), res);
        }
        DbCommit(d);
        if (DbKindOf(d) == TDbKind::Postgres)
            SqlRun(d, QStringLiteral("ANALYZE"));
    }
    CloseDatabase(conn);
}

void WriteUsers(const QString &dir)
{
    TUserVerw files(dir);
    for (const char *id : {"ADMIN", "ANNA"}) {
        auto user = std::make_unique<TUser>();
        user->UserID = QString::fromLatin1(id);
        user->SetPassword(QStringLiteral("GEHEIM123"));
        files.Users.AddUser(std::move(user));
    }
    if (!files.SaveUsers())
        throw std::runtime_error("user files not written");
}

class TScriptedLogin : public TUserDialogs
{
public:
    TUser *Login(TUsers &users) override { return users.GetUser(QStringLiteral("ANNA")); }
    void UserAdministration(TUsers &, const TUser *) override { }
    void RightListEditor(TUsers &) override { }
};

// From the process-wide objects to the main window with the user logged in. Shutting down is
// not measured.
// Where the time of a start goes: modules, objects (data module, main window), showing and login.
struct TStartPhases
{
    double Modules = 0, Objects = 0, Login = 0;
};
TStartPhases LastPhases;

// Notes the first paint of a window.
class TPaintWatch : public QObject
{
public:
    bool Painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

void AwaitPaint(const TPaintWatch &watch, const std::function<bool()> &more = {})
{
    QElapsedTimer limit;
    limit.start();
    while (!watch.Painted || (more && !more())) {
        if (limit.elapsed() > 30000)
            throw std::runtime_error("window not shown within 30 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

double TimedStart()
{
    QElapsedTimer t;
    t.start();
    double ms = 0;
    {
        const TAppModules modules;
        LastPhases.Modules = double(t.nsecsElapsed()) / 1e6;
        TAppObjects objects;
        if (!objects.Create())
            throw std::runtime_error("start failed");
        LastPhases.Objects = double(t.nsecsElapsed()) / 1e6 - LastPhases.Modules;
        FrmMain->StartWaitMs = 0;
        TPaintWatch painted;
        FrmMain->installEventFilter(&painted);
        objects.ShowMainWindow();
        AwaitPaint(painted, [] { return UserAdmin && UserAdmin->CurrentUser; });
        ms = double(t.nsecsElapsed()) / 1e6;
        LastPhases.Login = ms - LastPhases.Modules - LastPhases.Objects;
        if (FrmMain)
            FrmMain->removeEventFilter(&painted);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// The data module's part alone: the same statements through the database layer.
double TimedDataModule()
{
    TDM dm(AppConfig->DirAppData());
    const double ms = Millis([&] {
        if (!dm.DMCreate())
            throw std::runtime_error("data module failed");
    });
    dm.DMDestroy();
    return ms;
}

void ReadAll(QSqlQuery &q)
{
    const int columns = q.record().count();
    while (q.next())
        for (int c = 0; c < columns; ++c)
            PlainValue(q, c);
}

// Prepares and runs a statement with its values bound in order.
QSqlQuery &Run(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    q.setForwardOnly(true);
    Check(q.prepare(sql), q);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    Check(q.exec(), q);
    return q;
}

// What the plain check compares the catalogue with: one key per table column, index, view,
// trigger and dictionary row, as a plain program would carry them.
struct TExpected
{
    QStringList Columns, Indexes, Views, Triggers, DDRows;
};

TExpected MakeExpected(TDbKind kind)
{
    TExpected e;
    const TSchema &schema = BuiltInSchema();
    for (const TTableDef &t : schema.Tables()) {
        const QString table = t.Name.toUpper();
        for (const TColumnDef &c : t.Columns)
            e.Columns << table + u'.' + c.Name.toUpper();
        for (const TIndexDef &ix : t.Indexes) {
            // An index on an expression names no column the catalogue's lists read.
            if (ix.Columns.join(QString()).contains(u'('))
                continue;
            e.Indexes << table + u'|' + QString::number(ix.Unique) + u'|'
                    + ix.Columns.join(u',').toUpper();
        }
        for (const TTriggerDef &tr : t.Triggers)
            e.Triggers << tr.Name.toUpper() + u'|' + TSchema::TriggerText(kind, t, tr).simplified();
        for (const TDDRowDef &r : schema.DDRows(t))
            e.DDRows << table + u'.' + r.FieldName.toUpper();
    }
    for (const TViewDef &v : schema.Views())
        e.Views << v.Name.toUpper() + u'|'
                + (kind == TDbKind::Postgres ? TSchema::ViewColumns(v).join(u',')
                                             : TSchema::ViewDdl(kind, v).simplified());
    return e;
}

int CountMissing(const QStringList &expected, const QSet<QString> &found)
{
    int missing = 0;
    for (const QString &key : expected)
        missing += found.contains(key) ? 0 : 1;
    return missing;
}

// Every dictionary row with each column the program keeps of it.
struct TPlainDDRow
{
    QString Table, Field, Caption, LuTable, LuField, LuIndexField;
    int Type = 0, MaxLength = 0, AutoIncValue = 0;
    QVariant IniValue, MinValue, MaxValue;
    bool Visible = false, Search = false, Mandatory = false, Readonly = false, AutoInc = false;
};

const QString kPlainConnection = QStringLiteral("bench-plain");

// The database part of a start, plainly: see the top of the file. The connection stays open,
// as the program's does.
void PlainDatabaseWork(const TTestDatabase &db, const TExpected &expected, const QString &user)
{
    const QString conn = kPlainConnection;
    {
        QSqlDatabase d = db.OpenConnection(conn);
        SetInteractiveWaits(d);
        const bool pg = DbKindOf(d) == TDbKind::Postgres;
        QSqlQuery q(d);
        Run(q,
            pg ? QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                "c.relnamespace WHERE n.nspname = current_schema() AND "
                                "c.relkind IN ('r', 'p') LIMIT 1")
               : QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name "
                                "NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1"));
        Check(q.next(), q);
        Run(q, QStringLiteral("select max(Version) from VERSION"));
        Check(q.next() && q.value(0).toInt() > 0, q);

        // The catalogue, one statement per kind, each name looked up.
        QSet<QString> columns, indexes, views, triggers, ddRows;
        if (pg) {
            Run(q,
                QStringLiteral("SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace "
                               "n ON n.oid = c.relnamespace WHERE n.nspname = "
                               "current_schema() AND c.relkind IN ('r', 'p', 'v', 'm')"));
            ReadAll(q);
            Run(q,
                QStringLiteral(
                    "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod) FROM "
                    "pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace "
                    "n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
                    "c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped"));
            while (q.next())
                columns.insert(q.value(0).toString().toUpper() + u'.'
                               + q.value(1).toString().toUpper());
            Run(q,
                QStringLiteral(
                    "SELECT c.relname, string_agg(upper(a.attname), ',' ORDER BY a.attnum) "
                    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
                    "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                    "current_schema() AND c.relkind IN ('v', 'm') AND a.attnum > 0 AND NOT "
                    "a.attisdropped GROUP BY c.relname"));
            while (q.next())
                views.insert(q.value(0).toString().toUpper() + u'|' + q.value(1).toString());
            Run(q,
                QStringLiteral(
                    "SELECT t.relname, x.indisunique, string_agg(upper(a.attname), ',' ORDER "
                    "BY k.ord) FROM pg_index x JOIN pg_class t ON t.oid = x.indrelid JOIN "
                    "pg_namespace n ON n.oid = t.relnamespace CROSS JOIN LATERAL "
                    "unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) JOIN "
                    "pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum WHERE "
                    "n.nspname = current_schema() GROUP BY t.relname, x.indexrelid, "
                    "x.indisunique"));
            while (q.next())
                indexes.insert(q.value(0).toString().toUpper() + u'|'
                               + QString::number(q.value(1).toBool()) + u'|'
                               + q.value(2).toString());
            Run(q,
                QStringLiteral("SELECT t.tgname, p.prosrc FROM pg_trigger t JOIN pg_class c "
                               "ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = "
                               "c.relnamespace JOIN pg_proc p ON p.oid = t.tgfoid WHERE NOT "
                               "t.tgisinternal AND n.nspname = current_schema()"));
        } else {
            Run(q, QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'view'"));
            while (q.next())
                views.insert(q.value(0).toString().toUpper() + u'|'
                             + q.value(1).toString().simplified());
            Run(q,
                QStringLiteral("SELECT m.name, p.name FROM sqlite_schema m JOIN "
                               "pragma_table_info(m.name) p WHERE m.type = 'table'"));
            while (q.next())
                columns.insert(q.value(0).toString().toUpper() + u'.'
                               + q.value(1).toString().toUpper());
            Run(q,
                QStringLiteral("SELECT t, u, group_concat(c, ',') FROM (SELECT m.name AS t, "
                               "il.name AS i, il.\"unique\" AS u, upper(ii.name) AS c FROM "
                               "sqlite_schema m JOIN pragma_index_list(m.name) il JOIN "
                               "pragma_index_info(il.name) ii WHERE m.type = 'table' ORDER BY "
                               "m.name, il.name, ii.seqno) GROUP BY t, i"));
            while (q.next())
                indexes.insert(q.value(0).toString().toUpper() + u'|'
                               + QString::number(q.value(1).toBool()) + u'|'
                               + q.value(2).toString());
            Run(q, QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'trigger'"));
        }
        while (q.next())
            triggers.insert(q.value(0).toString().toUpper() + u'|'
                            + q.value(1).toString().simplified());
        Run(q, QStringLiteral("SELECT DD_TBLNAME, DD_FIELDNAME FROM DD"));
        while (q.next())
            ddRows.insert(q.value(0).toString().toUpper() + u'.' + q.value(1).toString().toUpper());
        const int missing = CountMissing(expected.Columns, columns)
            + CountMissing(expected.Indexes, indexes) + CountMissing(expected.Views, views)
            + CountMissing(expected.Triggers, triggers) + CountMissing(expected.DDRows, ddRows);
        if (missing > 0)
            throw std::runtime_error("plain check finds the database incomplete");

        // The dictionary, every row kept.
        std::vector<TPlainDDRow> dictionary;
        Run(q, QStringLiteral("select * from DD order by DD_TBLNAME, DD_FIELDNUM"));
        {
            const QSqlRecord r = q.record();
            const int tbl = r.indexOf(QStringLiteral("DD_TBLNAME")),
                      fld = r.indexOf(QStringLiteral("DD_FIELDNAME")),
                      typ = r.indexOf(QStringLiteral("DD_FIELDTYPE")),
                      cap = r.indexOf(QStringLiteral("DD_CAPTION")),
                      ini = r.indexOf(QStringLiteral("DD_INIVALUE")),
                      mn = r.indexOf(QStringLiteral("DD_MINVALUE")),
                      mx = r.indexOf(QStringLiteral("DD_MAXVALUE")),
                      vis = r.indexOf(QStringLiteral("DD_VISIBLE")),
                      sea = r.indexOf(QStringLiteral("DD_SEARCH")),
                      man = r.indexOf(QStringLiteral("DD_MANDATORY")),
                      ro = r.indexOf(QStringLiteral("DD_READONLY")),
                      ai = r.indexOf(QStringLiteral("DD_AUTOINC")),
                      len = r.indexOf(QStringLiteral("DD_MAXLENGTH")),
                      aiv = r.indexOf(QStringLiteral("DD_AUTOINCVALUE")),
                      lut = r.indexOf(QStringLiteral("DD_LUTABLE")),
                      luf = r.indexOf(QStringLiteral("DD_LUTABLEFIELD")),
                      lui = r.indexOf(QStringLiteral("DD_LUTABLEINDEXFIELD"));
            while (q.next()) {
                TPlainDDRow row;
                row.Table = q.value(tbl).toString();
                row.Field = q.value(fld).toString();
                row.Type = q.value(typ).toInt();
                row.Caption = q.value(cap).toString();
                row.IniValue = q.value(ini);
                row.MinValue = q.value(mn);
                row.MaxValue = q.value(mx);
                row.Visible = q.value(vis).toInt() == 1;
                row.Search = q.value(sea).toInt() == 1;
                row.Mandatory = q.value(man).toInt() == 1;
                row.Readonly = q.value(ro).toInt() == 1;
                row.AutoInc = q.value(ai).toInt() == 1;
                row.MaxLength = q.value(len).toInt();
                row.AutoIncValue = q.value(aiv).toInt();
                row.LuTable = q.value(lut).toString();
                row.LuField = q.value(luf).toString();
                row.LuIndexField = q.value(lui).toString();
                dictionary.push_back(std::move(row));
            }
        }

        // The counters raised to the largest stored number, all by one statement.
        QList<QPair<QString, QString>> counters;
        Run(q, QStringLiteral("select DD_TBLNAME, DD_FIELDNAME from DD where DD_AUTOINC=1"));
        while (q.next())
            counters.append({q.value(0).toString(), q.value(1).toString()});
        QStringList largest;
        QVariantList names;
        for (const auto &[table, field] : counters) {
            largest << QStringLiteral("select cast(? as varchar(64)) as TBL, cast(? as "
                                      "varchar(64)) as FLD, coalesce(max(%1), 0) as MAXNUM "
                                      "from %2")
                           .arg(QuoteIdent(d, field), QuoteIdent(d, table));
            names << table << field;
        }
        DbBeginTransaction(d);
        if (pg) {
            Check(q.exec(QStringLiteral("SET LOCAL lock_timeout = '500ms'")), q);
            Run(q, QStringLiteral("select DD_AUTOINCVALUE from DD where DD_AUTOINC = 1 for share"));
            ReadAll(q);
            Run(q,
                QStringLiteral("select M.TBL, M.FLD from (%1) M, DD where (DD.DD_TBLNAME = M.TBL) "
                               "and (DD.DD_FIELDNAME = M.FLD) and (DD.DD_AUTOINCVALUE < M.MAXNUM)")
                    .arg(largest.join(QStringLiteral(" union all "))),
                names);
            ReadAll(q);
        } else {
            Run(q,
                QStringLiteral("update DD set DD_AUTOINCVALUE = M.MAXNUM from (%1) M where "
                               "(DD.DD_TBLNAME = M.TBL) and (DD.DD_FIELDNAME = M.FLD) and "
                               "(DD.DD_AUTOINCVALUE < M.MAXNUM)")
                    .arg(largest.join(QStringLiteral(" union all "))),
                names);
        }
        DbCommit(d);

        // What the start reads besides: VAT rates, currencies, the company row and a service
        // of its own, the user's cash desk, the interfaces' settings.
        Run(q, QStringLiteral("select * from MWST"));
        ReadAll(q);
        Run(q, QStringLiteral("select * from WAEHRUNG order by WR_KUERZEL"));
        ReadAll(q);
        Run(q, QStringLiteral("select * from MANDANT where M_NR = ?"), {1});
        ReadAll(q);
        Run(q, QStringLiteral("select LST_NR, LST_BEZ from LEISTUNG where LST_GUID = ?"),
            {QStringLiteral("{00000000-0000-0000-0000-000000000000}")});
        ReadAll(q);
        Run(q,
            QStringLiteral("select uvg.USVG_EIGVALUE from USERVORGABE uvg inner join USERS u on "
                           "(u.USER_GUID = uvg.USVG_USER) where ((u.USER_BEZ = ?) and "
                           "(uvg.USVG_EIGTYP = ?) and (uvg.USVG_EIG = ?))"),
            {user, QStringLiteral("Rezeptionskasse"), QStringLiteral("Standard")});
        ReadAll(q);
        Run(q, QStringLiteral("select * from ONVARA order by OV_Nr limit 1"));
        ReadAll(q);
        Run(q, QStringLiteral("select * from HOTELPARTNER order by HP_Nr limit 1"));
        ReadAll(q);
        Run(q, QStringLiteral("select * from HOTELSPIDER order by HS_NR"));
        ReadAll(q);
    }
}

// A tool button of the speed bar, plainly.
QToolButton *PlainSpeedButton(QWidget *page, const QString &caption, QAction *action)
{
    auto *b = new QToolButton(page);
    b->setText(QString(caption).replace(u' ', u'\n'));
    b->setIcon(action->icon());
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setEnabled(action->isEnabled());
    QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
    page->layout()->addWidget(b);
    return b;
}

// The main window, plainly: see the top of the file.
double PlainMainWindow(const QSet<int> &rights, const QElapsedTimer &t)
{
    QMainWindow w;
    auto *mdi = new QMdiArea(&w);
    mdi->setBackground(QColor(128, 128, 128));
    w.setCentralWidget(mdi);
    QRect normal(QPoint(0, 0), QSize(1024, 700));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        normal.moveCenter(screen->availableGeometry().center());
    w.setGeometry(normal);
    w.setWindowState(Qt::WindowMaximized);

    QHash<QString, QAction *> actions;
    // Pictures only for what a bar shows; menus show none.
    QSet<QString> shown;
    for (const QList<const char *> *bar :
         {&QuickToolBarItems(), &HelpToolBarItems(), &OnvaraToolBarItems()})
        for (const char *item : *bar)
            shown.insert(QString::fromLatin1(item));
    for (const TSpeedButtonDef &b : SpeedBarFavoriten() + SpeedBarHilfe())
        shown.insert(QString::fromLatin1(b.Action));
    for (const TMainActionDef &def : MainActionDefs()) {
        const QString name = QString::fromLatin1(def.Name);
        auto *a = new QAction(def.ItemText(), &w);
        a->setStatusTip(def.StatusText());
        a->setToolTip(def.TipText());
        if (shown.contains(name))
            a->setIcon(QIcon::fromTheme(ActionIconName(name)));
        if (def.Shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(def.Shortcut)));
        a->setVisible(!def.Hidden);
        a->setEnabled(def.Tag == 0 || rights.contains(def.Tag));
        actions.insert(name, a);
    }
    QMenu *levels[3] = {nullptr, nullptr, nullptr};
    for (const TMenuLine &line : MainMenuLines()) {
        const QString name = QString::fromLatin1(line.Name);
        if (line.Depth == 0)
            levels[0] = w.menuBar()->addMenu(QString::fromUtf8(line.Text));
        else if (line.IsSeparator())
            levels[line.Depth - 1]->addSeparator();
        else if (line.IsMenu())
            levels[line.Depth] = levels[line.Depth - 1]->addMenu(QString::fromUtf8(line.Text));
        else
            levels[line.Depth - 1]->addAction(actions.value(name));
    }
    for (const QList<const char *> *items :
         {&QuickToolBarItems(), &HelpToolBarItems(), &OnvaraToolBarItems()}) {
        QToolBar *bar = w.addToolBar(QString());
        bar->setMovable(false);
        for (const char *item : *items) {
            if (qstrcmp(item, "-") == 0)
                bar->addSeparator();
            else
                bar->addAction(actions.value(QString::fromLatin1(item)));
        }
        if (items == &OnvaraToolBarItems())
            bar->hide();
    }
    auto *speedbar = new QToolBox;
    for (const auto &[caption, buttons] :
         {std::pair {QStringLiteral("Favoriten"), SpeedBarFavoriten()},
          std::pair {QStringLiteral("Hilfe"), SpeedBarHilfe()}}) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 4, 0, 4);
        for (const TSpeedButtonDef &b : buttons)
            PlainSpeedButton(page, QString::fromUtf8(b.Caption),
                             actions.value(QString::fromLatin1(b.Action)));
        layout->addStretch(1);
        speedbar->addItem(page, caption);
    }
    auto *dock = new QDockWidget(&w);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(speedbar);
    w.addDockWidget(Qt::LeftDockWidgetArea, dock);
    for (int i = 0; i < 6; ++i) {
        auto *panel = new QLabel(w.statusBar());
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        w.statusBar()->addWidget(panel, i == 0 ? 1 : 0);
    }
    TPaintWatch painted;
    w.installEventFilter(&painted);
    w.show();
    AwaitPaint(painted);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    w.removeEventFilter(&painted);
    return ms;
}

// From the first statement to the painted window; closing it and the connection is not
// measured, as the program's closing is not.
double PlainStart(const TTestDatabase &db, const TExpected &expected)
{
    QElapsedTimer t;
    t.start();
    // Qt's own texts in German, as the program shows them.
    QTranslator qtTexts;
    const bool translated
        = qtTexts.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&qtTexts);
    PlainDatabaseWork(db, expected, QStringLiteral("ANNA"));
    // The user files read whole.
    qsizetype bytes = 0;
    for (const QString &name : TUserVerw(AppConfig->DirAppData()).SetFiles()) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll().size();
    }
    if (bytes == 0)
        throw std::runtime_error("no user files");
    const double ms = PlainMainWindow({}, t);
    if (translated)
        QCoreApplication::removeTranslator(&qtTexts);
    CloseDatabase(kPlainConnection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// One database: the filled hotel, a first start, then the turns.
void RunOn(const QString &name, int rounds)
{
    if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
        out << name << ": " << why << "\n";
        return;
    }
    TTestEnvironment env;
    TTestDatabase db(AppConfig->DirAppData());
    const double fill = Millis([&] { Fill(db); });
    WriteUsers(AppConfig->DirAppData());
    TScriptedLogin login;
    TUserVerw::SetDialogs(&login);
    out << name << ": " << kRooms << " rooms, " << kReservations << " reservations filled in "
        << qRound(fill) << " ms\n";

    const TExpected expected = MakeExpected(TestOnPostgres() ? TDbKind::Postgres : TDbKind::Sqlite);
    // The first start enters the actions into the list of rights and warms the caches.
    TimedStart();
    PlainStart(db, expected);
    TTurns turns;
    QList<double> modules, objects, logins, layers;
    for (int r = 0; r < rounds; ++r) {
        // Each side's own clock stops at the painted window, before anything is closed.
        if (r % 2 == 0) {
            const double ours = TimedStart();
            turns.Add(ours, PlainStart(db, expected));
        } else {
            const double plain = PlainStart(db, expected);
            turns.Add(TimedStart(), plain);
        }
        modules << LastPhases.Modules;
        objects << LastPhases.Objects;
        logins << LastPhases.Login;
        layers << TimedDataModule();
    }
    TUserVerw::SetDialogs(nullptr);
    out << "  start to the painted main window with the user logged in: " << turns.Text() << " ("
        << rounds << " turns)\n";
    out << QStringLiteral("  of which modules %1 ms, data module and main window %2 ms, "
                          "showing, first paint and login %3 ms; data module alone %4 ms\n")
               .arg(Median(modules), 0, 'f', 1)
               .arg(Median(objects), 0, 'f', 1)
               .arg(Median(logins), 0, 'f', 1)
               .arg(Median(layers), 0, 'f', 1);
    const double ratio = turns.MedianRatio();
    out << QStringLiteral("  goals: median ratio <= 1.5 %1, under 1000 ms %2\n")
               .arg(ratio <= 1.5 ? QStringLiteral("met") : QStringLiteral("missed"),
                    TTurns::Median(turns.Ours) < 1000 ? QStringLiteral("met")
                                                      : QStringLiteral("missed"));
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TGastrionApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    if (smoke)
        kReservations = kRooms;
    try {
        // GASTRION_TEST_DB names one database; without it both are run.
        if (!qEnvironmentVariableIsEmpty("GASTRION_TEST_DB"))
            RunOn(TestOnPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                  rounds);
        else
            RunOnBothDatabases(out, [&](const QString &name) { RunOn(name, rounds); });
    } catch (const std::exception &e) {
        out << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
