/*
 * Checks how XML report descriptors from a template folder and a report folder are read, merged
 * into one list, written back and removed, along with the copying, probing and designing of the
 * layout files beside them. Before each run, init gives the test two empty folders, and the test
 * then usually fills them with descriptor bytes from Xml by way of Put. The list, descriptor and
 * file functions under test work on these folders, and the results are compared as names in list
 * order, as files on disk or as complete German messages. The data functions supply the rows and
 * run before init, so they hold bytes and placeholders rather than folder paths.
 */
#include "common/filemodes.h"
#include "printing/reportinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Descriptor fields held as text, not as bool or int, so that a row can also give values such as
// "x" for Copies or "ja" for Active. Tests fill it by position (File, Type, Name, Standard), so a
// member inserted among these four would silently shift their arguments. The defaults describe an
// active template that is not marked as standard.
struct TDesc
{
    QString File;
    QString Type = QStringLiteral("Rechnung");
    QString Name;
    QString Standard = QStringLiteral("False");
    QString Active = QStringLiteral("True");
    QString Resource = QStringLiteral("True");
    QString Copies = QStringLiteral("1");
};

// Builds the bytes from the declaration down to the closing root tag in a fixed layout. Several
// rows of merge_data edit the result by searching for exact pieces of it, so a changed attribute
// order or spelling here would make those replacements find nothing. With withStandard false the
// Standard element is absent altogether, which the reader treats differently from the value False.
QByteArray Xml(const TDesc &d, bool withStandard = true)
{
    QByteArray x
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QUENDEL Type=\"XMLRep\" Version=\"1.0\">\n";
    // Values go in unescaped, so a test value containing < or & would give malformed XML. Escaping
    // is checked on the writing side, in writtenFormat.
    const auto el = [&x](const char *n, const QString &v) {
        x += QByteArray("  <") + n + ">" + v.toUtf8() + "</" + n + ">\n";
    };
    el("File", d.File);
    el("Version", QStringLiteral("1"));
    el("Date", QStringLiteral("01.01.2020"));
    el("Type", d.Type);
    el("Name", d.Name);
    el("Description", QString());
    el("Resource", d.Resource);
    if (withStandard)
        el("Standard", d.Standard);
    el("ShowPrintDlg", QStringLiteral("True"));
    el("Printer", QString());
    el("Copies", d.Copies);
    el("Active", d.Active);
    x += "</QUENDEL>\n";
    return x;
}

// Replaces what the file held before, which pathsFollowResource relies on when it writes the same
// descriptor three times. The folder has to exist already. The file is closed on return, so the
// code under test sees all the bytes. A failed open ends the whole test run, because a QVERIFY in
// a helper would only leave the helper and let the test carry on.
void Put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

// Keeps the order of the list, so comparing the result checks the order of the reports as well as
// their names.
QStringList Names(const TReportList &l)
{
    QStringList out;
    for (const auto &r : l.Reports)
        out << r->Name;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot X from X_data, calling X
// once for each row. A renamed test therefore needs its data function renamed with it.
class TestReportInfo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test and again before every data row. Assigning a new
    // QTemporaryDir destroys the previous one and deletes its files, so no row sees descriptors
    // left by the row before. The two paths are derived from the new root and must be set after
    // it.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_templates = m_root->filePath(QStringLiteral("vorlagen"));
        m_reports = m_root->filePath(QStringLiteral("reports"));
        QDir().mkpath(m_templates);
        QDir().mkpath(m_reports);
    }

    // Each row gives the descriptors of both folders, the names expected in list order and the
    // name of the standard report, empty when there should be none.
    void merge_data()
    {
        QTest::addColumn<QList<QByteArray>>("templates");
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("standard");
        TDesc a {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A"),
                 QStringLiteral("True")};
        TDesc b {QStringLiteral("B.lst"), QStringLiteral("Rechnung"), QStringLiteral("B")};
        // Same layout file A.lst as the template, but switched off and belonging to the report
        // folder. A vanishes from the list and takes the standard mark with it: B remains but is
        // not promoted, so no standard report is expected.
        TDesc aOff = a;
        aOff.Active = QStringLiteral("False");
        aOff.Resource = QStringLiteral("False");
        QTest::newRow("inactive report descriptor hides a template")
            << QList<QByteArray> {Xml(a), Xml(b)} << QList<QByteArray> {Xml(aOff)}
            << QStringList {"B"} << "";
        // B is marked False for Standard, yet it is expected as the standard report here, where it
        // is the only descriptor read. In the row above B is also left alone, but only after A was
        // hidden, and there no standard is expected.
        TDesc lower = b;
        lower.Type = QStringLiteral("rechnung");
        QTest::newRow("type ignores case")
            << QList<QByteArray> {Xml(lower)} << QList<QByteArray> {} << QStringList {"B"} << "B";
        TDesc other = b;
        other.Type = QStringLiteral("Buchung");
        QTest::newRow("other type") << QList<QByteArray> {Xml(other), Xml(a)}
                                    << QList<QByteArray> {} << QStringList {"A"} << "A";
        // A is marked True and B has no Standard element, so both count as standard. The expected
        // result is B, which shows that the one read later wins.
        QTest::newRow("no standard element counts as standard")
            << QList<QByteArray> {Xml(a), Xml(b, false)} << QList<QByteArray> {}
            << QStringList {"A", "B"} << "B";
        // Name and descriptor file name (r0.xml against t1.xml) both differ from the template's,
        // so it is the layout name B.lst that ties the two together. The list shows the changed B
        // once, not next to the delivered one.
        TDesc bUser = b;
        bUser.Name = QStringLiteral("B geändert");
        bUser.Resource = QStringLiteral("False");
        QTest::newRow("report folder overrides a template")
            << QList<QByteArray> {Xml(a), Xml(b)} << QList<QByteArray> {Xml(bUser)}
            << QStringList {"A", "B geändert"} << "A";
        // The search is case sensitive, so the lower-case version="1.0" of the XML declaration
        // stays as it is and only the root's Version changes. The file is well-formed but not
        // accepted, and merge expects it to be left out without a warning.
        QByteArray wrongRoot = Xml(b);
        wrongRoot.replace("Version=\"1.0\"", "Version=\"2.0\"");
        QTest::newRow("other root version not accepted")
            << QList<QByteArray> {Xml(a), wrongRoot} << QList<QByteArray> {} << QStringList {"A"}
            << "A";
        QByteArray lowerAttributes = Xml(b);
        // Opening and closing tag are changed together, since XML itself compares names with case
        // and would otherwise reject the file as malformed.
        lowerAttributes.replace("Type=\"XMLRep\" Version", "type=\"XMLRep\" VERSION");
        lowerAttributes.replace("<Name>", "<NAME>").replace("</Name>", "</NAME>");
        QTest::newRow("attribute and element names ignore case")
            << QList<QByteArray> {Xml(a), lowerAttributes} << QList<QByteArray> {}
            << QStringList {"A", "B"} << "A";
        // Counterpart of the row above: names may differ in case, but the root's Type value may
        // not. The file is dropped without a warning, like the one with the other version.
        QByteArray lowerValue = Xml(b);
        lowerValue.replace("\"XMLRep\"", "\"xmlrep\"");
        QTest::newRow("attribute values exact") << QList<QByteArray> {Xml(a), lowerValue}
                                                << QList<QByteArray> {} << QStringList {"A"} << "A";
        // The closing root tag with its line break is 11 bytes long, so cutting 12 also takes the
        // line break after the Active element. All child elements stay complete and only the root
        // is left open, which must be enough to reject the file.
        QByteArray broken = Xml(b);
        broken.chop(12);
        QTest::newRow("broken file passed over")
            << QList<QByteArray> {Xml(a), broken} << QList<QByteArray> {} << QStringList {"A"}
            << "A";
        QTest::newRow("empty") << QList<QByteArray> {} << QList<QByteArray> {} << QStringList {}
                               << "";
    }
    // Files are numbered in row order, t0.xml, t1.xml and r0.xml, so the position in a row decides
    // the file name. The list takes the report folder before the template folder; both are plain
    // strings, so swapping them would still compile.
    void merge()
    {
        QFETCH(QList<QByteArray>, templates);
        QFETCH(QList<QByteArray>, reports);
        QFETCH(QStringList, names);
        QFETCH(QString, standard);
        for (int i = 0; i < templates.size(); ++i)
            Put(QDir(m_templates).filePath(QStringLiteral("t%1.xml").arg(i)), templates[i]);
        for (int i = 0; i < reports.size(); ++i)
            Put(QDir(m_reports).filePath(QStringLiteral("r%1.xml").arg(i)), reports[i]);
        TReportList list(QStringLiteral("Rechnung"), m_reports, m_templates);
        list.ReadReports();
        QCOMPARE(Names(list), names);
        QCOMPARE(list.StdRep ? list.StdRep->Name : QString(), standard);
        // The row's name decides whether a warning is expected: just rows with "broken" in their
        // tag may produce one, and then exactly one. Renaming such a row, or using the word in
        // another, changes what is checked.
        const bool broken
            = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("broken"));
        QCOMPARE(list.Warnings.size(), broken ? 1 : 0);
        if (broken)
            QVERIFY2(list.Warnings.first().contains(QStringLiteral("kann nicht gelesen werden"))
                         && list.Warnings.first().contains(QStringLiteral("wieder her.")),
                     qPrintable(list.Warnings.first()));
    }

    // Copies that are not a number become -1, while a negative number is kept as it is. Active
    // accepts true and false in any case, takes 0 as false and another number such as 7 as true,
    // counts an empty value as active and other text such as "ja" as inactive.
    void readFields_data()
    {
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("expectedCopies");
        QTest::addColumn<bool>("expectedActive");
        QTest::newRow("normal") << "3"
                                << "True" << 3 << true;
        QTest::newRow("copies not a number") << "x"
                                             << "true" << -1 << true;
        QTest::newRow("negative copies") << "-2"
                                         << "FALSE" << -2 << false;
        QTest::newRow("active zero") << "1"
                                     << "0" << 1 << false;
        QTest::newRow("active number") << "1"
                                       << "7" << 1 << true;
        QTest::newRow("active empty") << "1"
                                      << "" << 1 << true;
        QTest::newRow("active other text") << "1"
                                           << "ja" << 1 << false;
    }
    // Read hands back the descriptor through info and a message through error. Its return value
    // and info are both checked before info is used, so a failed read ends the test instead of
    // dereferencing an empty pointer.
    void readFields()
    {
        QFETCH(QString, copies);
        QFETCH(QString, active);
        TDesc d {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A")};
        d.Copies = copies;
        d.Active = active;
        const QString file = QDir(m_templates).filePath(QStringLiteral("A.xml"));
        Put(file, Xml(d));
        TReportInfoPtr info;
        QString error;
        QVERIFY(ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports, m_templates,
                                       info, error));
        QVERIFY(info);
        QTEST(info->Copies, "expectedCopies");
        QTEST(info->Active, "expectedActive");
    }

    // The descriptor stays in the template folder throughout, so the changing Path can only come
    // from its contents. Resource True puts A.lst in the template folder and False in the report
    // folder, while an absolute File is taken over unchanged.
    void pathsFollowResource()
    {
        TDesc d {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A")};
        const QString file = QDir(m_templates).filePath(QStringLiteral("A.xml"));
        TReportInfoPtr info;
        QString error;
        Put(file, Xml(d));
        QVERIFY(ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports, m_templates,
                                       info, error));
        QCOMPARE(info->Path, QDir(m_templates).filePath(QStringLiteral("A.lst")));
        d.Resource = QStringLiteral("False");
        Put(file, Xml(d));
        QVERIFY(ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports, m_templates,
                                       info, error));
        QCOMPARE(info->Path, QDir(m_reports).filePath(QStringLiteral("A.lst")));
        d.File = QStringLiteral("/srv/layouts/A.lst");
        Put(file, Xml(d));
        QVERIFY(ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports, m_templates,
                                       info, error));
        QCOMPARE(info->Path, QStringLiteral("/srv/layouts/A.lst"));
    }

    // A description that does not read is named in German by its path, with the reader's line
    // and the way out.
    void brokenDescriptionsAreNamed_data()
    {
        // Each row pairs raw bytes with just the middle part of the message, the fault. The test
        // adds the sentence with the path before it and the advice after it.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("text") << QByteArray("Rechnung A.lst")
                              << QStringLiteral("Die Datei ist kein XML (Zeile 1: Text, wo ein "
                                                "XML-Element beginnen müsste).");
        QTest::newRow("cut off") << QByteArray(
            "<?xml version=\"1.0\"?>\n<QUENDEL Type=\"XMLRep\" Version=\"1.0\">\n"
            "<File>A.lst</File>\n<Type>Rech")
                                 << QStringLiteral(
                                        "Die Datei bricht in Zeile 4 ab, bevor alle XML-Elemente "
                                        "geschlossen sind (unvollständig).");
        // Column 19 is the end of the wrong closing tag: 6 characters for the opening File tag, 5
        // for A.lst and 8 for the closing Datei tag.
        QTest::newRow("tags that do not match")
            << QByteArray("<QUENDEL Type=\"XMLRep\" Version=\"1.0\">\n<File>A.lst</Datei>\n"
                          "</QUENDEL>")
            << QStringLiteral("Die Datei ist kein gültiges XML (Zeile 2, Spalte 19: ein "
                              "schließendes Tag passt nicht zum offenen Element).");
    }
    // The full message is compared, so a change of wording in the reader has to be repeated here.
    // Path and fault are filled in by one arg call, which does not search the inserted path for
    // further placeholders.
    void brokenDescriptionsAreNamed()
    {
        QFETCH(QByteArray, bytes);
        const QString file = QDir(m_templates).filePath(QStringLiteral("A.xml"));
        Put(file, bytes);
        TReportInfoPtr info;
        QString error;
        QVERIFY(!ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports, m_templates,
                                        info, error));
        QFETCH(QString, fault);
        QCOMPARE(error,
                 QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht gelesen werden: %2 "
                                "Stellen Sie die Datei aus der Installation des Programms oder aus "
                                "einer Sicherungskopie wieder her.")
                     .arg(QDir::toNativeSeparators(file), fault));
        // The chooser lists the others and says so.
        TReportList list(QStringLiteral("Rechnung"), m_reports, m_templates);
        // The same file is now met while reading a whole folder. The list must carry on and keep
        // the message word for word as a warning, with one sentence added about the file being
        // passed over.
        list.ReadReports();
        QCOMPARE(list.Warnings,
                 QStringList {error + QStringLiteral(" Bis dahin wird sie übergangen.")});
    }

    // A description, a layout's digest or a template's copy for the designer that cannot be
    // opened is named by its path, with the cause the file system shows and what to do, in
    // German: never the system's English words.
    void fileFaultsSayCauseAndWayOut_data()
    {
        // The action selects the function that is called, the setting selects what is missing or
        // closed beforehand, and the third column is the whole message with placeholders, because
        // the folders of a row do not exist yet when the rows are built.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("said"); // %1 the file, %2 its folder
        const QString restore = QStringLiteral("Stellen Sie die Datei aus der Installation des "
                                               "Programms oder aus einer Sicherungskopie wieder "
                                               "her.");
        const QString right = QStringLiteral("Der Administrator des Rechners gibt dem Benutzer, "
                                             "unter dem das Programm läuft, das Recht dazu.");
        // Both beginnings stop before the verb, so that a row can continue with "gelesen werden"
        // or "gespeichert werden" according to what failed.
        const QString description = QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht ");
        const QString layout = QStringLiteral("Die Report-Datei \"%1\" kann nicht ");
        QTest::newRow("description read: missing")
            << "read"
            << "missing" << description + "gelesen werden: Sie fehlt. " + restore;
        QTest::newRow("description read: no right to read it")
            << "read"
            << "not readable"
            << description + "gelesen werden: Das Programm hat kein Recht, sie zu lesen. " + right;
        QTest::newRow("description written: no right to write in its folder")
            << "write"
            << "folder closed to writing"
            << description
                + "gespeichert werden: Das Programm hat kein Recht, im Ordner \"%2\" zu "
                  "schreiben. "
                + right;
        QTest::newRow("description written: no right to change it") << "write"
                                                                    << "not writable"
                                                                    << description
                + "gespeichert werden: Das Programm hat kein Recht, sie zu ändern. " + right;
        QTest::newRow("digest: missing")
            << "digest"
            << "missing" << layout + "gelesen werden: Sie fehlt. " + restore;
        QTest::newRow("digest: no right to read it")
            << "digest"
            << "not readable"
            << layout + "gelesen werden: Das Programm hat kein Recht, sie zu lesen. " + right;
        QTest::newRow("design: the template missing")
            << "design"
            << "missing" << layout + "gelesen werden: Sie fehlt. " + restore;
        QTest::newRow("design: no right to write in the reports folder")
            << "design"
            << "folder closed to writing"
            << layout
                + "gespeichert werden: Das Programm hat kein Recht, im Ordner \"%2\" zu "
                  "schreiben. "
                + right;
    }
    // Prepares one file, takes away the right named by the setting, runs one action, restores the
    // right and only then checks. That order matters because a failing QVERIFY leaves the function
    // at once: a check placed before the restore could leave a closed folder behind.
    void fileFaultsSayCauseAndWayOut()
    {
        QFETCH(QString, action);
        QFETCH(QString, setting);
        QFETCH(QString, said);
        // Open to every user, as the program's folders are to it.
        QVERIFY(QFile::setPermissions(m_root->path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(m_reports, QFileDevice::Permissions(0x7777)));
        TDesc a {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A")};
        // The file the action fails on: a description, a layout, a template or its copy.
        const QString template_ = QDir(m_templates).filePath(QStringLiteral("A.lst"));
        // This is the path the message must name, not always the one handed to the action. For a
        // design row it is the template when that is missing, but the copy in the report folder
        // when that folder is closed. Digest rows use A.lst and description rows A.xml, both in
        // the report folder.
        const QString file = action == u"design"
            ? (setting == u"missing" ? template_
                                     : QDir(m_reports).filePath(QStringLiteral("A.lst")))
            : QDir(m_reports).filePath(action == u"digest" ? QStringLiteral("A.lst")
                                                           : QStringLiteral("A.xml"));
        // The template has to exist here, so that Prepare fails at storing the copy and not
        // already at reading its source.
        if (action == u"design" && setting != u"missing")
            Put(template_, "vorlage");
        if (action != u"design" && setting != u"missing")
            Put(file, Xml(a));
        // Remembers the contents before the action, to show afterwards that a failed action left
        // the file as it was. It stays empty when the file does not exist, and the last check is
        // then skipped.
        QByteArray before;
        if (QFileInfo(file).isFile()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        // Stays unset for "missing", where the absent file itself is the fault and no permission
        // may be touched.
        std::optional<QFileDevice::Permissions> closed;
        if (setting == u"not readable")
            closed = QFileDevice::WriteOwner;
        else if (setting == u"not writable")
            closed = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        else if (setting == u"folder closed to writing")
            closed = QFileDevice::Permissions(0x5555);
        // A setting that starts with "folder" closes the report folder and leaves the file's own
        // permissions alone; the others act on the file. The old permissions are kept so that
        // exactly these can be put back.
        const QString closedPath = setting.startsWith(u"folder") ? m_reports : file;
        const QFileDevice::Permissions open = QFileInfo(closedPath).permissions();
        if (closed)
            QVERIFY(QFile::setPermissions(closedPath, *closed));
        // Declared outside the block because the outcome is judged after it. The block only
        // records success and message and contains no check, so control reaches the restore below.
        bool done = false;
        QString error;
        {
            // Lives until the end of the block, so it covers the action alone; restoring the
            // permissions and reading the file back happen after it is gone.
            const TAsOrdinaryUser ordinary;
            TReportInfoPtr info;
            // Used by the write and design actions only. Read fills info instead, and FileDigest
            // needs nothing but the path, reporting failure through an empty digest.
            TReportInfo report;
            report.Path = template_;
            report.Resource = true;
            ReportFiles::TTemplateDesign design;
            if (action == u"read")
                done = ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports,
                                              m_templates, info, error);
            else if (action == u"write")
                done = ReportDescriptor::Write(file, report, error);
            else if (action == u"digest")
                done = !ReportFiles::FileDigest(file, error).isEmpty();
            else
                done = design.Prepare(report, m_reports, error);
        }
        // Has to come before the checks: the file is opened again below to compare its contents,
        // and the temporary folder must be deletable afterwards.
        if (closed)
            QFile::setPermissions(closedPath, open);
        QVERIFY(!done);
        // Works on a copy of the text, since replace changes its string in place. Unlike arg,
        // replace does not complain when a row has no %2, and most of these messages name no
        // folder.
        QCOMPARE(error,
                 QString(said)
                     .replace(QStringLiteral("%1"), QDir::toNativeSeparators(file))
                     .replace(QStringLiteral("%2"),
                              QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
        if (!before.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    // One descriptor in four byte forms, each declaring its own encoding. It also leaves out
    // elements such as Date, Copies and Active, so the reader must manage without them. The name
    // contains umlauts because plain ASCII would look the same in UTF-8 and windows-1252.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text
            = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><QUENDEL Type=\"XMLRep\" "
                             "Version=\"1.0\"><File>A.lst</File><Type>Rechnung</Type>"
                             "<Name>Gäste-Übersicht</Name></QUENDEL>");
        QTest::newRow("utf-8") << text.arg(QStringLiteral("UTF-8")).toUtf8();
        QTest::newRow("utf-8 with bom")
            << QByteArray("\xEF\xBB\xBF") + text.arg(QStringLiteral("UTF-8")).toUtf8();
        // The encoder writes no byte order mark unless asked to, so the two bytes FF FE are put in
        // front by hand.
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        QTest::newRow("utf-16 with bom")
            << QByteArray("\xFF\xFE") + QByteArray(utf16(text.arg(QStringLiteral("UTF-16"))));
        // Latin-1 and windows-1252 use the same bytes for ä and Ü, so toLatin1 gives correct
        // windows-1252 for this text. A character such as the euro sign would not work this way.
        QByteArray ansi = text.arg(QStringLiteral("windows-1252")).toLatin1();
        QTest::newRow("windows-1252") << ansi;
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        const QString file = QDir(m_templates).filePath(QStringLiteral("A.xml"));
        Put(file, bytes);
        TReportInfoPtr info;
        QString error;
        QVERIFY2(ReportDescriptor::Read(file, QStringLiteral("Rechnung"), m_reports, m_templates,
                                        info, error),
                 qPrintable(error));
        QVERIFY(info);
        QCOMPARE(info->Name, QStringLiteral("Gäste-Übersicht"));
    }

    // The second column lists the descriptors expected in the report folder after saving. U.xml is
    // in every row because the test puts it there; a template's descriptor appears only if the
    // template differs from its delivered state.
    void write_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("nothing changed") << "" << QStringList {"U.xml"};
        QTest::newRow("template renamed") << "rename" << QStringList {"A.xml", "U.xml"};
        // Moving the mark changes two templates, A losing it and B gaining it, so both need a
        // descriptor of their own.
        QTest::newRow("standard moved to B")
            << "standard" << QStringList {"A.xml", "B.xml", "U.xml"};
        // A and B are both delivered as standard and A is then chosen. A already matches its
        // delivered state and gets no file; only B needs one, to take its mark away.
        QTest::newRow("two templates marked standard")
            << "twostandard" << QStringList {"B.xml", "U.xml"};
        QTest::newRow("layout outside both folders") << "outside" << QStringList {"U.xml", "X.xml"};
    }
    void write()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, written);
        TDesc a {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A"),
                 QStringLiteral("True")};
        TDesc b {QStringLiteral("B.lst"), QStringLiteral("Rechnung"), QStringLiteral("B")};
        if (change == QLatin1String("twostandard"))
            b.Standard = QStringLiteral("True");
        TDesc u {QStringLiteral("U.lst"), QStringLiteral("Rechnung"), QStringLiteral("Eigene")};
        u.Resource = QStringLiteral("False");
        Put(QDir(m_templates).filePath(QStringLiteral("A.xml")), Xml(a));
        Put(QDir(m_templates).filePath(QStringLiteral("B.xml")), Xml(b));
        Put(QDir(m_reports).filePath(QStringLiteral("U.xml")), Xml(u));
        TReportList list(QStringLiteral("Rechnung"), m_reports, m_templates);
        list.ReadReports();
        // The changes below address reports by position, 0 for A and 1 for B, so this order is a
        // precondition and not just a result.
        QCOMPARE(Names(list), (QStringList {"A", "B", "Eigene"}));
        if (change == QLatin1String("twostandard"))
            list.StdRep = list.Reports[0];
        if (change == QLatin1String("rename"))
            list.Reports[0]->Name = QStringLiteral("A neu");
        // Only the StdRep pointer moves. That A.xml and B.xml are both expected afterwards shows
        // that WriteReports works out the marks from this pointer.
        if (change == QLatin1String("standard"))
            list.StdRep = list.Reports[1];
        if (change == QLatin1String("outside")) {
            auto x = std::make_shared<TReportInfo>();
            x->Name = QStringLiteral("Fremd");
            x->RType = QStringLiteral("Rechnung");
            x->Path = m_root->filePath(QStringLiteral("X.lst"));
            list.Reports << x;
        }
        QString error;
        QVERIFY(list.WriteReports(error));
        // Sorted by name, since the rows list their files alphabetically and the comparison
        // depends on the order.
        QCOMPARE(QDir(m_reports).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name),
                 written);
        // What was written reads back as the same list.
        TReportList again(QStringLiteral("Rechnung"), m_reports, m_templates);
        again.ReadReports();
        if (change == QLatin1String("twostandard")) {
            QCOMPARE(Names(again), (QStringList {"A", "B", "Eigene"}));
            // The overriding descriptor of B takes the standard mark of the delivered one away.
            QVERIFY(!again.StdRep);
        } else if (change != QLatin1String("outside")) {
            // An overriding descriptor is merged after the templates, so the order may change.
            QStringList before = Names(list), after = Names(again);
            before.sort();
            after.sort();
            QCOMPARE(after, before);
            QVERIFY(again.StdRep && list.StdRep);
            QCOMPARE(again.StdRep->Name, list.StdRep->Name);
        } else {
            // A descriptor keeps only the file name of a layout. X.lst was in the root folder when
            // it was saved, and with Resource False it is looked for in the report folder on
            // reading, so the original place is not kept.
            TReportInfoPtr x;
            QVERIFY(ReportDescriptor::Read(QDir(m_reports).filePath(QStringLiteral("X.xml")),
                                           QStringLiteral("Rechnung"), m_reports, m_templates, x,
                                           error));
            QCOMPARE(x->Path, QDir(m_reports).filePath(QStringLiteral("X.lst")));
            QVERIFY(!x->Resource);
        }
        // A template that is as delivered again loses its descriptor in the report folder.
        if (change == QLatin1String("rename")) {
            // Continues with the list that was saved, not with the one read back, so position 0 is
            // still A. Once the delivered name is restored nothing differs from the template, and
            // saving must delete A.xml instead of writing an identical copy.
            list.Reports[0]->Name = QStringLiteral("A");
            QVERIFY(list.WriteReports(error));
            QVERIFY(!QFile::exists(QDir(m_reports).filePath(QStringLiteral("A.xml"))));
        }
    }

    // Compares the written bytes one by one: element order, two-space indent, line feeds and
    // escaping. Of the path /irgendwo/Rechnung.lst only Rechnung.lst is written. Fields not set
    // here show their defaults, such as True for ShowPrintDlg and Active and False for Standard,
    // and unset texts give empty elements instead of being left out.
    void writtenFormat()
    {
        TReportInfo r;
        r.Name = QStringLiteral("Rechnung <neu> & mehr");
        r.Path = QStringLiteral("/irgendwo/Rechnung.lst");
        r.RType = QStringLiteral("Rechnung");
        r.Copies = -1;
        const QString file = QDir(m_reports).filePath(QStringLiteral("Rechnung.xml"));
        QString error;
        QVERIFY(ReportDescriptor::Write(file, r, error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<QUENDEL Type=\"XMLRep\" Version=\"1.0\">\n"
                                    "  <File>Rechnung.lst</File>\n"
                                    "  <Version></Version>\n"
                                    "  <Date></Date>\n"
                                    "  <Type>Rechnung</Type>\n"
                                    "  <Name>Rechnung &lt;neu&gt; &amp; mehr</Name>\n"
                                    "  <Description></Description>\n"
                                    "  <Resource>False</Resource>\n"
                                    "  <Standard>False</Standard>\n"
                                    "  <ShowPrintDlg>True</ShowPrintDlg>\n"
                                    "  <Printer></Printer>\n"
                                    "  <Copies>-1</Copies>\n"
                                    "  <Active>True</Active>\n"
                                    "</QUENDEL>\n";
        QCOMPARE(f.readAll(), expected);
    }

    // Removing a template must not touch the template folder, yet the template has to stay away
    // when the folders are read again, so the removal must be recorded outside that folder. A user
    // report loses its descriptor U.xml but keeps its layout U.lst.
    void removeTemplateAndUserReport()
    {
        TDesc a {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A"),
                 QStringLiteral("True")};
        TDesc u {QStringLiteral("U.lst"), QStringLiteral("Rechnung"), QStringLiteral("Eigene")};
        u.Resource = QStringLiteral("False");
        Put(QDir(m_templates).filePath(QStringLiteral("A.xml")), Xml(a));
        Put(QDir(m_templates).filePath(QStringLiteral("A.lst")), "layout");
        Put(QDir(m_reports).filePath(QStringLiteral("U.xml")), Xml(u));
        Put(QDir(m_reports).filePath(QStringLiteral("U.lst")), "layout");
        TReportList list(QStringLiteral("Rechnung"), m_reports, m_templates);
        list.ReadReports();
        QString error;
        QVERIFY(list.RemoveReport(list.Reports[0], error));
        // A was the standard report. Removing it leaves the list without one, although another
        // report is still there.
        QVERIFY(!list.StdRep);
        // Position 0 again, because after the first removal the user report has moved up to the
        // front.
        QVERIFY(list.RemoveReport(list.Reports[0], error));
        QVERIFY(list.Reports.isEmpty());
        TReportList again(QStringLiteral("Rechnung"), m_reports, m_templates);
        again.ReadReports();
        QVERIFY(again.Reports.isEmpty());
        QVERIFY(QFile::exists(QDir(m_templates).filePath(QStringLiteral("A.xml"))));
        QVERIFY(QFile::exists(QDir(m_templates).filePath(QStringLiteral("A.lst"))));
        QVERIFY(QFile::exists(QDir(m_reports).filePath(QStringLiteral("U.lst"))));
        QVERIFY(!QFile::exists(QDir(m_reports).filePath(QStringLiteral("U.xml"))));
    }

    // Result 0 means no match, with index -1; 1 means the name is taken and 2 the path, with the
    // index of the report that matches. Both comparisons ignore case, so "/X/a.LST" finds
    // "/x/A.lst".
    void reportExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("index");
        QTest::newRow("new") << "C"
                             << "/x/C.lst" << 0 << -1;
        QTest::newRow("name in other case") << "b"
                                            << "/x/C.lst" << 1 << 1;
        QTest::newRow("path in other case") << "C"
                                            << "/X/a.LST" << 2 << 0;
        // The name matches report 0 and the path report 1. Only one match is reported, the name at
        // index 0.
        QTest::newRow("first hit wins") << "A"
                                        << "/x/B.lst" << 1 << 0;
    }
    // The list is filled by hand instead of being read from folders. None of the paths under /x is
    // created by the test, so the matches rest on the text alone.
    void reportExists()
    {
        TReportList list(QStringLiteral("Rechnung"), m_reports, m_templates);
        for (const char *n : {"A", "B"}) {
            auto r = std::make_shared<TReportInfo>();
            r->Name = QLatin1String(n);
            r->Path = QStringLiteral("/x/%1.lst").arg(QLatin1String(n));
            list.Reports << r;
        }
        QFETCH(QString, name);
        QFETCH(QString, path);
        const auto found = list.ReportExists(name, path);
        QTEST(found.Result, "result");
        QTEST(found.ReportNr, "index");
    }

    // Unlike TReportList, the template list also keeps descriptors with Active False. A is
    // inactive and has no layout file while B is active and has one, so the test covers
    // Availability for these two combinations only. The type is given in lower case and must still
    // match.
    void templateListShowsInactiveOnes()
    {
        TDesc a {QStringLiteral("A.lst"), QStringLiteral("Rechnung"), QStringLiteral("A")};
        a.Active = QStringLiteral("False");
        TDesc b {QStringLiteral("B.lst"), QStringLiteral("Rechnung"), QStringLiteral("B"),
                 QStringLiteral("True")};
        Put(QDir(m_templates).filePath(QStringLiteral("A.xml")), Xml(a));
        Put(QDir(m_templates).filePath(QStringLiteral("B.xml")), Xml(b));
        Put(QDir(m_templates).filePath(QStringLiteral("B.lst")), "layout");
        TTemplateList t;
        t.Read(QStringLiteral("rechnung"), m_templates);
        QCOMPARE(t.Reports.size(), 2);
        QCOMPARE(t.StdRep->Name, QStringLiteral("B"));
        QVERIFY(!t.Reports[0]->Availability);
        QVERIFY(t.Reports[1]->Availability);
        // The descriptor of B says Resource True, but the template list reports False, while Path
        // still points into the template folder.
        QVERIFY(!t.Reports[1]->Resource);
        QCOMPARE(t.Reports[1]->Path, QDir(m_templates).filePath(QStringLiteral("B.lst")));
    }

    // The number goes before the first dot, not before the last: Rech.2020.lst becomes "Rech
    // (1).2020.lst". Without a dot it is added at the end, and a number already taken in the
    // report folder is passed over.
    void numberedTemplateCopies_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<int>("n");
        QTest::newRow("first copy") << "Rechnung.lst" << QStringList {} << "Rechnung (1).lst" << 1;
        QTest::newRow("next free number")
            << "Rechnung.lst" << QStringList {"Rechnung (1).lst"} << "Rechnung (2).lst" << 2;
        QTest::newRow("split at the first dot")
            << "Rech.2020.lst" << QStringList {} << "Rech (1).2020.lst" << 1;
        QTest::newRow("no dot") << "Rechnung" << QStringList {} << "Rechnung (1)" << 1;
    }
    // The copy's path and its number come back through copy and n. Files from the existing column
    // are put into the report folder first, so that their numbers are taken when the template is
    // copied.
    void numberedTemplateCopies()
    {
        QFETCH(QString, templ);
        QFETCH(QStringList, existing);
        Put(QDir(m_templates).filePath(templ), "vorlage");
        for (const QString &e : existing)
            Put(QDir(m_reports).filePath(e), "alt");
        QString copy;
        QString error;
        int n = 0;
        QVERIFY(ReportFiles::CopyTemplateNumbered(QDir(m_templates).filePath(templ), m_reports,
                                                  copy, n, error));
        QCOMPARE(QFileInfo(copy).fileName(),
                 QString::fromUtf8(QTest::currentDataTag()) == QLatin1String("no dot")
                     ? QStringLiteral("Rechnung (1)")
                     : QFileInfo(copy).fileName());
        QTEST(QFileInfo(copy).fileName(), "copy");
        QVERIFY(QFile::exists(copy));
        QTEST(n, "n");
        QString missing;
        // With no template to copy, the call must return false and leave a message in error.
        QVERIFY(!ReportFiles::CopyTemplateNumbered(
            QDir(m_templates).filePath(QStringLiteral("fehlt.lst")), m_reports, missing, n, error));
        QVERIFY(!error.isEmpty());
    }

    // The check must leave no check.tmp behind in a writable folder, and a folder that does not
    // exist counts as not writable.
    void writeAccess()
    {
        QVERIFY(ReportFiles::CheckWriteAccess(m_reports));
        QVERIFY(!QFile::exists(QDir(m_reports).filePath(QStringLiteral("check.tmp"))));
        QVERIFY(!ReportFiles::CheckWriteAccess(m_root->filePath(QStringLiteral("gibt-es-nicht"))));
    }

    // Goes through Prepare, a change to the copy and Finish twice with the same report. Without a
    // change Finish returns false, deletes the copy and leaves the report a template, which the
    // second round needs as its starting point. With a change it returns true and turns the report
    // into one of the report folder, pointing at A.lst there.
    void designingATemplate()
    {
        Put(QDir(m_templates).filePath(QStringLiteral("A.lst")), "vorlage");
        TReportInfo r;
        r.Path = QDir(m_templates).filePath(QStringLiteral("A.lst"));
        r.Resource = true;
        ReportFiles::TTemplateDesign unchanged;
        QString error;
        QVERIFY(unchanged.Prepare(r, m_reports, error));
        QVERIFY(QFile::exists(unchanged.CopyPath));
        QVERIFY(!unchanged.Finish(r));
        QVERIFY(!QFile::exists(unchanged.CopyPath));
        QVERIFY(r.Resource);

        ReportFiles::TTemplateDesign changed;
        QVERIFY(changed.Prepare(r, m_reports, error));
        // Takes the place of the designer, which would save its changes to the copy between
        // Prepare and Finish.
        Put(changed.CopyPath, "geändert");
        QVERIFY(changed.Finish(r));
        QVERIFY(!r.Resource);
        QCOMPARE(r.Path, QDir(m_reports).filePath(QStringLiteral("A.lst")));
        // The edit must have gone to the copy alone, so the template still holds its first
        // contents.
        QFile t(QDir(m_templates).filePath(QStringLiteral("A.lst")));
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("vorlage"));
    }

private:
    // Owns the folder on disk: replacing or destroying it deletes everything below, including the
    // template and report folders.
    std::unique_ptr<QTemporaryDir> m_root;
    // Both paths lie inside m_root and are valid only from init until the next init, so a data
    // function cannot use them.
    QString m_templates;
    QString m_reports;
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestReportInfo)
#include "tst_reportinfo.moc"
