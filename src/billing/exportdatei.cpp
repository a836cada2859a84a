/*
 * Writes export files line by line and formats the amounts, dates and texts that go into them. The
 * content reaches the target name only with a successful Commit; Cancel or an earlier write error
 * discards it. Amounts pass through whole cents, and the formatting does not depend on the
 * workstation's locale.
 */
#include "billing/exportdatei.h"

#include "foundation/core/ansitext.h"
#include "foundation/money/money.h"
#include "foundation/settings/configstatus.h"

#include <cmath>

TExportDatei::TExportDatei(const QString &fileName, TExportEncoding encoding)
    : m_fileName(fileName), m_encoding(encoding), m_file(fileName)
{
}

bool TExportDatei::Open()
{
    if (m_fileName.trimmed().isEmpty() || !m_file.open(QIODevice::WriteOnly))
        return false;
    m_file.setPermissions(PrivateFilePermissions(m_fileName));
    return true;
}

void TExportDatei::AddLine(QStringView line)
{
    QByteArray bytes = m_encoding == TExportEncoding::Ansi ? ToAnsi(line) : line.toUtf8();
    bytes += "\r\n";
    // The failure is remembered, not returned, so a caller learns of it only from Commit.
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
    ++m_lines;
}

void TExportDatei::AddFields(const QStringList &fields, QChar separator)
{
    AddLine(fields.join(separator));
}

void TExportDatei::AddBytes(const QByteArray &bytes)
{
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
}

bool TExportDatei::Commit()
{
    if (m_failed) {
        // After cancelWriting, commit discards the temporary file and leaves an existing target
        // untouched.
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return m_file.commit();
}

void TExportDatei::Cancel()
{
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit();
    }
}

qint64 ExportCents(double amount)
{
    // The second rounding removes the binary remainder: 1.15 * 100.0 is slightly below 115, and
    // truncation would give 114.
    return std::llround(RoundMoneyAwayFromZero(amount) * 100.0);
}

QString ExportBetragCents(qint64 cents)
{
    // Written by hand: an export writes one a line, and QString::arg would cost more than the
    // rest of the line.
    const qint64 abs = cents < 0 ? -cents : cents;
    QString text;
    text.reserve(24);
    // The sign is written separately because -5 / 100 is 0 and would lose it; -5 cents become
    // "-0,05".
    if (cents < 0)
        text += u'-';
    text += QString::number(abs / 100);
    text += u',';
    text += QChar(u'0' + int(abs % 100 / 10));
    text += QChar(u'0' + int(abs % 10));
    return text;
}

QString ExportBetrag(double amount)
{
    return ExportBetragCents(ExportCents(amount));
}

QString ExportDatum(const TDateTime &d)
{
    const QDate day = d.date();
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

void AppendExportText(QString &line, QStringView text)
{
    line += u'"';
    for (const QChar c : text) {
        // A quote inside the text is doubled: 12" Rohr becomes "12"" Rohr".
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

QString ExportText(QStringView text)
{
    QString s;
    s.reserve(text.size() + 2);
    AppendExportText(s, text);
    return s;
}

QString TabFeld(QString text)
{
    // A tab or line break inside a value would shift the columns or split the record.
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}
