/*
 * Keeps the print layouts of one report type as XML descriptor files in two folders, the delivered
 * templates and the user's reports. TReportList reads the templates first and merges the report
 * folder over them by layout file name, so a user's descriptor replaces or hides a template.
 * Writing goes the other way: a descriptor that says just what its template says is deleted, the
 * others are written. StdRep holds the standard report in memory, and WriteReports turns it back
 * into the Standard marks. The ReportFiles functions copy layouts and tell by digest whether a
 * copy has changed.
 */
#include "reportinfo.h"

#include "foundation/core/ansitext.h"
#include "foundation/core/xmlfault.h"
#include "foundation/settings/configstatus.h"
#include "printing/engine/reportfiletext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A missing or empty element counts as true. Otherwise "True" and "False" are taken in any case,
// then a whole number: "0" is false and "-1" true, while a text such as "yes" is no number and
// gives false.
bool ReadBool(const QString *text)
{
    if (!text || text->isEmpty())
        return true;
    if (text->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text->compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong n = text->toLongLong(&ok);
    return ok && n != 0;
}

// ReadBool recognises both spellings, so a written flag reads back the same.
QString BoolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The file's text: byte-order marks and UTF encodings are left to the XML reader; a declared
// Windows single-byte code page is decoded here.
QString DecodeDescriptor(const QByteArray &bytes, bool &decoded)
{
    // Tells the caller what to parse: while it is false the returned string is empty and the raw
    // bytes go to the XML reader.
    decoded = false;
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
        || bytes.startsWith("\xFE\xFF"))
        return QString();
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Latin-1 turns every byte into one character, which is enough to find the ASCII declaration.
    // The encoding's closing quote must lie within the first 200 bytes.
    const auto m = declaration.match(QString::fromLatin1(bytes.left(200)));
    if (!m.hasMatch())
        return QString();
    // For example "Windows-1252" becomes "windows-1252" and is decoded here, while "utf-8" is left
    // to the XML reader.
    const QString enc = m.captured(1).toLower();
    if (enc.startsWith(QLatin1String("windows-")) || enc.startsWith(QLatin1String("iso-8859"))
        || enc.startsWith(QLatin1String("cp")) || enc == QLatin1String("latin1")) {
        decoded = true;
        return FromAnsi(bytes);
    }
    return QString();
}

const QString kDescription = QStringLiteral("Die Reportbeschreibung");
const QString kReportFile = QStringLiteral("Die Report-Datei");

// What the report chooser says of a description it cannot read: what Read said, and that the
// list goes on without it.
QString PassedOver(const QString &error)
{
    return error + QStringLiteral(" Bis dahin wird sie übergangen.");
}

} // namespace

QString TReportInfo::FileName() const
{
    return QFileInfo(Path).fileName();
}

// completeBaseName cuts at the last full stop: "list.v2.lst" gives "list.v2.xml".
QString TReportInfo::DescriptorFileName() const
{
    return QFileInfo(Path).completeBaseName() + QStringLiteral(".xml");
}

// Collects the texts of all elements first and builds the info from them afterwards, so their
// order in the file does not matter. XML that is no descriptor of the wanted type is no error: the
// result is true and info stays empty.
bool ReportDescriptor::Read(const QString &path, const QString &rType, const QString &repDir,
                            const QString &templatesDir, TReportInfoPtr &info, QString &error)
{
    // Cleared first, so a caller that reuses its pointer does not take an earlier file's report
    // for this one.
    info.reset();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = ReportFileOpenText(kDescription, path, TReportFileUse::Read, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    bool decoded = false;
    const QString text = DecodeDescriptor(bytes, decoded);
    QXmlStreamReader r;
    if (decoded)
        r.addData(text);
    else
        r.addData(bytes);
    if (!r.readNextStartElement()) {
        error = ReportFileUnreadableText(
            kDescription, path,
            r.hasError() ? XmlFaultText(QStringLiteral("Die Datei"), r, false, bytes) + u'.'
                         : QStringLiteral("Die Datei ist leer."));
        return false;
    }
    // Every element is read before the file is judged, so that a broken file is noticed
    // whatever its type.
    // Attribute names are matched without regard to case, the root's name and values exactly.
    QString typeAttr, versionAttr;
    bool hasType = false, hasVersion = false;
    for (const QXmlStreamAttribute &a : r.attributes()) {
        if (a.name().compare(QLatin1String("Type"), Qt::CaseInsensitive) == 0) {
            hasType = true;
            typeAttr = a.value().toString();
        } else if (a.name().compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0) {
            hasVersion = true;
            versionAttr = a.value().toString();
        }
    }
    // Judged before the loop below moves the reader on, because name() refers to the element read
    // last.
    const bool rootOk = r.name() == QLatin1String("QUENDEL") && hasType && hasVersion
        && typeAttr == QLatin1String("XMLRep") && versionAttr == QLatin1String("1.0");
    QHash<QString, QString> values;
    while (r.readNextStartElement()) {
        // The lookups further down must therefore use lower-case names. Of an element that occurs
        // twice the first text stays.
        const QString name = r.name().toString().toLower();
        // IncludeChildElements joins the text of nested elements instead of raising an error at
        // them.
        const QString value = r.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!values.contains(name))
            values.insert(name, value);
    }
    // The loop above stops at the root's end tag; reading on brings out errors behind it, such as
    // stray text. atEnd is also true after an error, so a broken file ends the loop.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) {
        error = ReportFileUnreadableText(
            kDescription, path, XmlFaultText(QStringLiteral("Die Datei"), r, true, bytes) + u'.');
        return false;
    }
    const auto get = [&values](const char *n) { return values.value(QLatin1String(n)); };
    // The pointer leads into values, which must not change while it is in use.
    const auto find = [&values](const char *n) -> const QString * {
        auto it = values.constFind(QLatin1String(n));
        return it == values.constEnd() ? nullptr : &*it;
    };
    // A null rType accepts every report type.
    if (!rootOk || (!rType.isNull() && get("type").compare(rType, Qt::CaseInsensitive) != 0))
        return true;
    auto ri = std::make_shared<TReportInfo>();
    ri->Version = get("version");
    ri->Date = get("date");
    ri->RType = get("type");
    ri->Name = get("name");
    ri->Descr = get("description");
    ri->Printer = get("printer");
    // The defaults of TReportInfo do not apply to these flags: without a "Resource" element the
    // report counts as a template, although a new TReportInfo starts with false.
    ri->Resource = ReadBool(find("resource"));
    ri->Standard = ReadBool(find("standard"));
    ri->ShowPrintDlg = ReadBool(find("showprintdlg"));
    ri->Active = ReadBool(find("active"));
    bool ok = false;
    // toInt gives 0 for text it cannot read, so ok decides: " 3 " becomes 3, an empty text or
    // "two" becomes -1.
    ri->Copies = get("copies").trimmed().toInt(&ok);
    if (!ok)
        ri->Copies = -1;
    const QString file = get("file");
    const bool hasFolder = file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\'));
    // Needs Resource, so it comes after the flags. A name with a folder is taken as it stands; a
    // bare "list.lst" lies in templatesDir for a template and in repDir for a user report.
    ri->Path = hasFolder ? file : QDir(ri->Resource ? templatesDir : repDir).filePath(file);
    info = ri;
    return true;
}

// Builds the document in memory and lets QSaveFile replace the target at commit, so a failed write
// leaves an existing descriptor as it was. "File" gets the layout's name without its folder, which
// Read puts back by Resource.
bool ReportDescriptor::Write(const QString &path, const TReportInfo &info, QString &error)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("QUENDEL"));
    w.writeAttribute(QStringLiteral("Type"), QStringLiteral("XMLRep"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    w.writeTextElement(QStringLiteral("File"), info.FileName());
    w.writeTextElement(QStringLiteral("Version"), info.Version);
    w.writeTextElement(QStringLiteral("Date"), info.Date);
    w.writeTextElement(QStringLiteral("Type"), info.RType);
    w.writeTextElement(QStringLiteral("Name"), info.Name);
    w.writeTextElement(QStringLiteral("Description"), info.Descr);
    w.writeTextElement(QStringLiteral("Resource"), BoolText(info.Resource));
    w.writeTextElement(QStringLiteral("Standard"), BoolText(info.Standard));
    w.writeTextElement(QStringLiteral("ShowPrintDlg"), BoolText(info.ShowPrintDlg));
    w.writeTextElement(QStringLiteral("Printer"), info.Printer);
    w.writeTextElement(QStringLiteral("Copies"), QString::number(info.Copies));
    w.writeTextElement(QStringLiteral("Active"), BoolText(info.Active));
    w.writeEndElement();
    w.writeEndDocument();
    QSaveFile f(path);
    const bool opened = f.open(QIODevice::WriteOnly);
    if (opened)
        f.setPermissions(PrivateFilePermissions(path));
    // The order of the tests matters: nothing is written to a file that did not open, and nothing
    // is committed after a failed write.
    if (!opened || f.write(out) < 0 || !f.commit()) {
        error = ReportFileOpenText(kDescription, path, TReportFileUse::Write, f.errorString());
        return false;
    }
    return true;
}

// Compares texts without regard to case and the layout by file name alone, so its folder does not
// count. Availability is left out because a descriptor does not store it. The mark comes from
// isStandard; report.Standard is not looked at.
bool ReportDescriptor::SameReportInfo(const TReportInfo &report, bool isStandard,
                                      const TReportInfo &templ)
{
    const auto eq
        = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    return eq(report.FileName(), templ.FileName()) && eq(report.Version, templ.Version)
        && eq(report.Date, templ.Date) && eq(report.RType, templ.RType)
        && eq(report.Name, templ.Name) && eq(report.Descr, templ.Descr)
        && report.Resource == templ.Resource && isStandard == templ.Standard
        && report.ShowPrintDlg == templ.ShowPrintDlg && eq(report.Printer, templ.Printer)
        && report.Copies == templ.Copies && report.Active == templ.Active;
}

TReportList::TReportList(const QString &rType, const QString &repDir, const QString &templatesDir)
    : m_rType(rType), m_repDir(repDir), m_templatesDir(templatesDir)
{
}

// The order gives the report folder the last word, since Merge lets a later entry replace an
// earlier one. Changes to the list that have not been written are lost.
void TReportList::ReadReports()
{
    Reports.clear();
    StdRep.reset();
    Warnings.clear();
    // QDir would take an empty path for the current directory.
    if (!m_templatesDir.trimmed().isEmpty())
        FindXMLRepFiles(m_templatesDir);
    FindXMLRepFiles(m_repDir);
}

void TReportList::FindXMLRepFiles(const QString &searchDir)
{
    const QDir dir(searchDir);
    // Sorting by name fixes the outcome when several descriptors name the same layout or claim to
    // be standard: the later one wins.
    const QFileInfoList files
        = dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        TReportInfoPtr info;
        QString error;
        if (!ReportDescriptor::Read(fi.filePath(), m_rType, m_repDir, m_templatesDir, info,
                                    error)) {
            Warnings << PassedOver(error);
            continue;
        }
        if (info)
            Merge(info);
    }
}

// The older entry for the same layout file goes even when the new one is inactive; that is how a
// descriptor in the report folder hides a template.
void TReportList::Merge(const TReportInfoPtr &info)
{
    // Runs backwards, so that removeAt does not shift entries still to be visited.
    for (int i = int(Reports.size()) - 1; i >= 0; --i)
        if (Reports[i]->FileName().compare(info->FileName(), Qt::CaseInsensitive) == 0) {
            if (StdRep == Reports[i])
                StdRep.reset();
            Reports.removeAt(i);
        }
    if (!info->Active)
        return;
    Reports.append(info);
    // The first report stands in as the standard until a marked one comes: with A unmarked and
    // then B marked, StdRep moves from A to B.
    if (info->Standard || Reports.size() == 1)
        StdRep = info;
}

// Goes on with the remaining reports after a failure. error keeps the first message, provided the
// caller passes it in empty.
bool TReportList::WriteReports(QString &error)
{
    bool ok = true;
    for (const TReportInfoPtr &r : Reports) {
        // Must come before the comparison and the writing, which both use the mark.
        r->Standard = (r == StdRep);
        const QString name = r->DescriptorFileName();
        const QString target = QDir(m_repDir).filePath(name);
        if (!m_templatesDir.trimmed().isEmpty()) {
            const QString templ = QDir(m_templatesDir).filePath(name);
            TReportInfoPtr t;
            QString readError;
            // Read also succeeds on a descriptor of another type and then leaves t empty, hence
            // the separate test of t.
            if (QFileInfo::exists(templ)
                && ReportDescriptor::Read(templ, m_rType, m_repDir, m_templatesDir, t, readError)
                && t && ReportDescriptor::SameReportInfo(*r, r->Standard, *t)) {
                // A descriptor left here would be read after the template and replace it, hiding
                // later changes to the template.
                QFile::remove(target);
                continue;
            }
        }
        MakeProgramDir(m_repDir);
        QString writeError;
        if (!ReportDescriptor::Write(target, *r, writeError)) {
            ok = false;
            if (error.isEmpty())
                error = writeError;
        }
    }
    return ok;
}

// The first matching entry decides. Within an entry the name is tested before the path, so an
// entry that matches in both yields 1.
TReportList::TReportExistResult TReportList::ReportExists(const QString &name,
                                                          const QString &path) const
{
    for (int i = 0; i < Reports.size(); ++i) {
        if (Reports[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return {1, i};
        if (Reports[i]->Path.compare(path, Qt::CaseInsensitive) == 0)
            return {2, i};
    }
    return {0, -1};
}

// A template must still be in Reports, with Active false, when WriteReports runs, or the
// descriptor that hides it would not be written. The entry leaves the list even if writing failed.
bool TReportList::RemoveReport(const TReportInfoPtr &report, QString &error)
{
    bool ok = true;
    if (report->Resource) {
        report->Active = false;
        ok = WriteReports(error);
    } else {
        QFile::remove(QDir(m_repDir).filePath(report->DescriptorFileName()));
    }
    if (StdRep == report)
        StdRep.reset();
    Reports.removeAll(report);
    return ok;
}

// Opening tests more than existence: a layout that is there but cannot be read counts as
// unavailable too.
void TReportList::CheckAvailability()
{
    for (const TReportInfoPtr &r : Reports) {
        QFile f(r->Path);
        r->Availability = f.open(QIODevice::ReadOnly);
    }
}

void TTemplateList::Read(const QString &rType, const QString &templatesDir)
{
    Reports.clear();
    StdRep.reset();
    Warnings.clear();
    const QDir dir(templatesDir);
    for (const QFileInfo &fi :
         dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        TReportInfoPtr info;
        QString error;
        if (!ReportDescriptor::Read(fi.filePath(), rType, templatesDir, templatesDir, info,
                                    error)) {
            Warnings << PassedOver(error);
            continue;
        }
        if (!info)
            continue;
        // A bare file name has been joined with the template folder whatever Resource said.
        info->Resource = false;
        // Same rule as in TReportList::Merge: the last descriptor for a layout file wins, and the
        // standard mark goes with the entry that held it.
        for (int i = int(Reports.size()) - 1; i >= 0; --i)
            if (Reports[i]->FileName().compare(info->FileName(), Qt::CaseInsensitive) == 0) {
                if (StdRep == Reports[i])
                    StdRep.reset();
                Reports.removeAt(i);
            }
        Reports.append(info);
        if (info->Standard || Reports.size() == 1)
            StdRep = info;
    }
    for (const TReportInfoPtr &r : Reports) {
        QFile f(r->Path);
        r->Availability = f.open(QIODevice::ReadOnly);
    }
}

// An empty result is distinct from any digest, as even an empty file gives 32 characters.
QString ReportFiles::FileDigest(const QString &path, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = ReportFileOpenText(kReportFile, path, TReportFileUse::Read, f.errorString());
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// Finds out by trying: creating the file and deleting it again must both succeed.
bool ReportFiles::CheckWriteAccess(const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("check.tmp")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    return f.remove();
}

bool ReportFiles::CopyTemplateNumbered(const QString &templateFile, const QString &repDir,
                                       QString &copyPath, int &n, QString &error)
{
    const QString fileName = QFileInfo(templateFile).fileName();
    // Splits at the first full stop: "list.v2.lst" gives "list" and "v2.lst", so the first copy is
    // "list (1).v2.lst".
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString rest = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (!QFileInfo(templateFile).isReadable()) {
        error = QStringLiteral("Die Vorlage \"%1\" kann nicht gelesen werden.").arg(templateFile);
        return false;
    }
    // n belongs to the caller and ends as the number in the copy's name: with (1) and (2) taken it
    // is 3. The search gives up after 9999.
    for (n = 1; n < 10000; ++n) {
        // A name without extension would end in a full stop, which the file system drops.
        QString target = QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(rest);
        if (target.endsWith(QLatin1Char('.')))
            target.chop(1);
        copyPath = QDir(repDir).filePath(target);
        if (QFileInfo::exists(copyPath))
            continue;
        // The copy keeps the template's mode; it is one of the program's private files.
        if (QFile::copy(templateFile, copyPath)) {
            QFile::setPermissions(copyPath, PrivateFilePermissions(copyPath));
            return true;
        }
        error = QStringLiteral("Die Vorlage kann nicht nach \"%1\" kopiert werden.").arg(copyPath);
        return false;
    }
    error = QStringLiteral("Für die Vorlage \"%1\" ist kein freier Dateiname zu finden.")
                .arg(fileName);
    return false;
}

// Must run before the designer, and Finish after it. Created records whether this call made the
// copy, so that Finish does not delete one that was there before.
bool ReportFiles::TTemplateDesign::Prepare(const TReportInfo &report, const QString &repDir,
                                           QString &error)
{
    CopyPath = QDir(repDir).filePath(report.FileName());
    Created = false;
    if (!QFileInfo::exists(CopyPath)) {
        MakeProgramDir(repDir);
        QFile source(report.Path);
        Created = source.copy(CopyPath);
        if (!Created) {
            // Named by what failed: reading the template or writing its copy.
            const QString said = source.errorString();
            // The message of the failed copy does not tell which side failed. If the template can
            // be opened now, the copy is named as the file that could not be written.
            QFile probe(report.Path);
            error = probe.open(QIODevice::ReadOnly)
                ? ReportFileOpenText(kReportFile, CopyPath, TReportFileUse::Write, said)
                : ReportFileOpenText(kReportFile, report.Path, TReportFileUse::Read,
                                     probe.errorString());
            return false;
        }
        QFile::setPermissions(CopyPath, PrivateFilePermissions(CopyPath));
    }
    DigestBefore = FileDigest(CopyPath, error);
    return !DigestBefore.isEmpty();
}

// Saving the same bytes again counts as unchanged, and the template stays a template. For a
// changed copy only the info in memory is altered here; its descriptor follows with WriteReports.
bool ReportFiles::TTemplateDesign::Finish(TReportInfo &report)
{
    QString error;
    const QString after = FileDigest(CopyPath, error);
    if (after == DigestBefore) {
        if (Created)
            QFile::remove(CopyPath);
        return false;
    }
    report.Resource = false;
    report.Path = CopyPath;
    return true;
}
