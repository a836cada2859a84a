/*
 * Holds a settings file as a list of lines in file order, each tagged with its section, so that
 * comments and unknown text survive a rewrite. Load fills the list, single keys are read and
 * written through Find, and Save turns the list back into text. Writes change only the list;
 * nothing reaches the disk before Save.
 */
#include "foundation/settings/inifile.h"

#include "foundation/settings/configstatus.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName))
{
    // The result is dropped here; a caller that must tell an unreadable file from an empty one
    // calls Load again.
    Load();
}

bool TIniFile::Exists() const
{
    return QFileInfo::exists(m_fileName);
}

bool TIniFile::Load()
{
    m_lines.clear();
    QFile f(m_fileName);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString all = QString::fromUtf8(f.readAll());
    QString section;
    for (QString raw : all.split(u'\n')) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        Line line;
        line.text = raw;
        const QString t = raw.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            section = t.mid(1, t.size() - 2).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'#')) {
            // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c", while "=x" gets no
            // key and is kept as text.
            const qsizetype eq = raw.indexOf(u'=');
            if (eq > 0) {
                line.key = raw.left(eq).trimmed();
                line.value = raw.mid(eq + 1).trimmed();
            }
        }
        line.section = section;
        m_lines.append(line);
    }
    while (!m_lines.isEmpty() && m_lines.last().text.isEmpty())
        m_lines.removeLast();
    return true;
}

bool TIniFile::Save(bool ownerOnly)
{
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Done before the first write, so the content goes into a file that already has its final
    // permissions.
    if (ownerOnly)
        f.setPermissions(PrivateFilePermissions(m_fileName));
    QString out;
    // A key line is rebuilt from its parts: "a = 1" ending in CRLF comes out as "a=1" with a plain
    // line feed.
    for (const Line &l : m_lines)
        out += (l.key.isEmpty() ? l.text : l.key + u'=' + l.value) + QStringLiteral("\n");
    f.write(out.toUtf8());
    return f.commit();
}

qsizetype TIniFile::Find(const QString &section, const QString &key) const
{
    // The first match wins; a later duplicate is neither read by ReadString nor changed by
    // WriteString.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (!l.key.isEmpty() && l.section.compare(section, Qt::CaseInsensitive) == 0
            && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return Find(section, key) >= 0;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const qsizetype i = Find(section, key);
    if (i < 0)
        return def;
    QString v = m_lines[i].value;
    // Takes off one pair of quotes, which lets a value keep outer blanks; the size test spares a
    // lone quote.
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        v = v.mid(1, v.size() - 2);
    return v;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = ReadString(section, key).toInt(&ok);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // Text such as "true" is no number and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const qsizetype i = Find(section, key);
    if (i >= 0) {
        m_lines[i].value = value;
        return;
    }
    // Append to the section's last line, or open the section at the end.
    qsizetype last = -1;
    bool headerSeen = false;
    for (qsizetype j = 0; j < m_lines.size(); ++j) {
        if (m_lines[j].section.compare(section, Qt::CaseInsensitive) == 0) {
            headerSeen = true;
            // Blank lines at the section's end are passed over: in "[A]", "x=1", "", "[B]" last is
            // 1, so a new key lands at index 2, before the blank. The key test counts lines added
            // since loading, whose text is empty.
            if (!m_lines[j].text.trimmed().isEmpty() || !m_lines[j].key.isEmpty())
                last = j;
        }
    }
    Line line;
    line.section = section;
    line.key = key;
    line.value = value;
    if (!headerSeen) {
        Line header;
        header.section = section;
        header.text = u'[' + section + u']';
        m_lines.append(header);
        m_lines.append(line);
    } else {
        m_lines.insert(last + 1, line);
    }
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    for (const Line &l : m_lines)
        if (!l.key.isEmpty() && l.section.compare(section, Qt::CaseInsensitive) == 0)
            keys << l.key;
    return keys;
}
