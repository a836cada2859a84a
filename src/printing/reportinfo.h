#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One registered report layout, as its descriptor file records it.
struct TReportInfo
{
    QString Name;
    QString Path; // full path of the layout file
    QString Descr;
    QString RType;
    QString Printer;
    int Copies = 1;
    bool ShowPrintDlg = true;
    bool Availability = false; // the layout file can be opened; worked out when listed
    bool Active = true;
    QString Version;
    QString Date;
    bool Resource = false; // a template: a bare file name lies in the template folder
    bool Standard = false;

    // The descriptor's file name: the layout's file name with the extension ".xml".
    QString DescriptorFileName() const;
    QString FileName() const;
};

using TReportInfoPtr = std::shared_ptr<TReportInfo>;

// The descriptor file format: root "QUENDEL" with Type "XMLRep" and Version "1.0", one element
// per field.
namespace ReportDescriptor {

// Reads one descriptor. Returns null when the file is no descriptor of the report type (or of
// any type when rType is empty); false with error when it cannot be read or is no XML at all.
bool Read(const QString &path, const QString &rType, const QString &repDir,
          const QString &templatesDir, TReportInfoPtr &info, QString &error);
// Writes with an XML declaration, UTF-8 and an indentation of two spaces.
bool Write(const QString &path, const TReportInfo &info, QString &error);
// The report is stored exactly as the template describes it; isStandard is the chooser's mark.
bool SameReportInfo(const TReportInfo &report, bool isStandard, const TReportInfo &templ);

} // namespace ReportDescriptor

// The registered reports of one report type, read from the template folder and the report
// folder, and the standard report among them.
class TReportList
{
public:
    TReportList(const QString &rType, const QString &repDir, const QString &templatesDir);

    QList<TReportInfoPtr> Reports;
    TReportInfoPtr StdRep;
    const QString &RepTyp() const { return m_rType; }
    const QString &RepDir() const { return m_repDir; }
    const QString &RepTemplatesDir() const { return m_templatesDir; }

    // Reads both folders; broken descriptor files are passed over and listed in Warnings.
    void ReadReports();
    void FindXMLRepFiles(const QString &searchDir);
    // Writes or deletes the report folder's descriptor of every report. False with error when
    // a file could not be written.
    bool WriteReports(QString &error);
    QStringList Warnings;

    // 0 new, 1 the name is taken, 2 the layout file is registered already; index of the entry.
    struct TReportExistResult
    {
        int Result = 0;
        int ReportNr = -1;
    };
    TReportExistResult ReportExists(const QString &name, const QString &path) const;

    // Removes a report as the chooser's "Entfernen" does: a template is made inactive and all
    // descriptors are written, a user report loses its descriptor. The layout file stays.
    bool RemoveReport(const TReportInfoPtr &report, QString &error);
    // Works out Availability of every report.
    void CheckAvailability();

private:
    void Merge(const TReportInfoPtr &info);

    QString m_rType;
    QString m_repDir;
    QString m_templatesDir;
};

// The templates of a report type in the template folder, every one listed, whatever Active says.
struct TTemplateList
{
    QList<TReportInfoPtr> Reports;
    TReportInfoPtr StdRep;
    QStringList Warnings;
    void Read(const QString &rType, const QString &templatesDir);
};

namespace ReportFiles {

// The MD5 digest of a file's bytes as hexadecimal text; empty with error when it cannot be read.
QString FileDigest(const QString &path, QString &error);
// A file "check.tmp" can be created in the folder.
bool CheckWriteAccess(const QString &dir);
// Copies a template layout into the report folder as "stem (n).rest" with the first free n.
// False with error when the template cannot be copied.
bool CopyTemplateNumbered(const QString &templateFile, const QString &repDir, QString &copyPath,
                          int &n, QString &error);

// What designing a template needs: its file is copied into the report folder under the same
// name (an existing copy stays) and the digest taken before the designer runs.
struct TTemplateDesign
{
    QString CopyPath;
    bool Created = false;
    QString DigestBefore;
    bool Prepare(const TReportInfo &report, const QString &repDir, QString &error);
    // After the designer: true when the copy changed; the report then becomes a user report
    // on the copy. An unchanged copy made by this run is deleted.
    bool Finish(TReportInfo &report);
};

} // namespace ReportFiles
