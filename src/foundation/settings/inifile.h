#pragma once

#include <QString>
#include <QStringList>

#include <QList>

// A settings file of sections and "key=value" lines with the rules the device and database
// settings have always had: names compared without regard to case, values taken as written
// (surrounding blanks trimmed), lines it does not understand kept. Saving writes a temporary
// file and renames it into place.
class TIniFile
{
public:
    explicit TIniFile(QString fileName);

    // Reads the file again; a missing file reads as empty. False when it exists but cannot be read.
    bool Load();
    // Writes atomically with the given permissions; false when that fails.
    bool Save(bool ownerOnly = true);

    bool Exists() const;
    const QString &FileName() const { return m_fileName; }

    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    QStringList ReadSection(const QString &section) const;

private:
    struct Line
    {
        QString text;     // the line as read, for lines that are no key
        QString section;  // section the line belongs to
        QString key;      // empty for comments and section headers
        QString value;
    };
    qsizetype Find(const QString &section, const QString &key) const;

    QString m_fileName;
    QList<Line> m_lines;
};
