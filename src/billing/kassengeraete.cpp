/*
 * Loads the settings of drawer and display and sends each device short byte sequences over its
 * serial port. All output goes through Send, which resolves the configured port to a device path,
 * opens it, writes and closes again. The display functions work on the global KassenDisplayParams,
 * which has to be filled before anything is shown, and remember the last two lines so that a
 * repeated text costs no port access.
 */
#include "billing/kassengeraete.h"

#include "foundation/db/dm.h"
#include "foundation/settings/inifile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>

TKassenDisplayParams KassenDisplayParams;

namespace {

const QString kSchublade = QStringLiteral("Kassenschublade");
const QString kDisplay = QStringLiteral("Kassendisplay");
constexpr int kZeilenLaenge = 20;
// No step may hold up the reception longer than this.
constexpr int kWriteWaitMs = 500;
constexpr int kMaxPauseMs = 2000;

// The two lines the display shows now, as far as this program knows.
QString ShownZeile1, ShownZeile2;
// Tells "nothing known to be shown" from two empty lines: after a clear, writing two empty lines
// still goes out.
bool Shown = false;

// DM can be null; the name is then empty and the loaders return false with the defaults.
QString IniOf(const QString &given)
{
    if (!given.isEmpty())
        return given;
    return DM ? DM->IniFileName() : QString();
}

// An ini value in double quotes keeps its blanks (the ini file takes the quotes off); a doubled
// quote inside stands for one.
QString Dequote(QString value)
{
    // The outer pair goes first, so "" becomes an empty value instead of a single quote; the size
    // test leaves a lone quote alone.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

bool Send(const QString &port, int timeOut, const QByteArray &bytes)
{
    const QString device = KassenPortDevice(port);
    if (device.isEmpty())
        return false;
    QSerialPort comm;
    comm.setPortName(device);
    if (!comm.open(QIODevice::WriteOnly))
        return false;
    bool ok = comm.setBaudRate(QSerialPort::Baud9600) && comm.setDataBits(QSerialPort::Data8)
        && comm.setParity(QSerialPort::NoParity) && comm.setStopBits(QSerialPort::OneStop)
        && comm.setFlowControl(QSerialPort::NoFlowControl);
    // The wait blocks the calling thread, so a configured 5000 is held to 2000 ms; zero or less
    // means no wait.
    if (ok && timeOut > 0)
        QThread::msleep(ulong(qMin(timeOut, kMaxPauseMs)));
    if (ok) {
        // One clock covers all rounds and starts after the pause: if the first wait took 300 ms,
        // the next gets at most 200.
        QElapsedTimer clock;
        clock.start();
        ok = comm.write(bytes) == bytes.size();
        while (ok && comm.bytesToWrite() > 0) {
            const int left = kWriteWaitMs - int(clock.elapsed());
            if (left <= 0 || !comm.waitForBytesWritten(left))
                ok = false;
        }
    }
    // What a device that stopped reading did not take is dropped, so that closing never waits.
    if (!ok)
        comm.clear();
    comm.close();
    return ok;
}

// Counts UTF-16 units, each of which KassenDisplayText turns into one byte, so the cut matches the
// display's columns.
QString Cut(const QString &zeile)
{
    return zeile.left(kZeilenLaenge);
}

} // namespace

QString KassenPortDevice(const QString &Port)
{
    QString port = Port.trimmed();
    port.remove(u':');
    if (port.startsWith(u'/'))
        return QFileInfo(port).isAbsolute() && !port.contains(QStringLiteral("/../")) ? port
                                                                                       : QString();
    // One to three digits without a leading zero, in upper or lower case: "COM1:" has lost its
    // colon above and gives /dev/ttyS0, "com12" gives /dev/ttyS11, while "COM0" and "COM01" give
    // an empty string.
    static const QRegularExpression com(QStringLiteral("^com([1-9][0-9]{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    if (!m.hasMatch())
        return QString();
    return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
}

bool LoadKassenSchubladeParams(TKassenSchubladeParams &Params, const QString &IniFile)
{
    // The reset comes first so that an early return leaves no old values behind. The result speaks
    // for the port only: it can be true while Enabled is false.
    Params = TKassenSchubladeParams();
    const QString file = IniOf(IniFile);
    if (file.isEmpty())
        return false;
    const TIniFile ini(file);
    Params.Enabled = ini.ReadBool(kSchublade, QStringLiteral("Enabled"), false);
    Params.Port = ini.ReadString(kSchublade, QStringLiteral("Port")).remove(u':');
    Params.TimeOut = ini.ReadInteger(kSchublade, QStringLiteral("TimeOut"), 0);
    return !KassenPortDevice(Params.Port).isEmpty();
}

bool LoadKassenDisplayParams(TKassenDisplayParams &Params, const QString &IniFile)
{
    Params = TKassenDisplayParams();
    const QString file = IniOf(IniFile);
    if (file.isEmpty())
        return false;
    const TIniFile ini(file);
    Params.Enabled = ini.ReadBool(kDisplay, QStringLiteral("Enabled"), false);
    Params.Port = ini.ReadString(kDisplay, QStringLiteral("Port")).remove(u':');
    Params.Zeile1 = Dequote(ini.ReadString(kDisplay, QStringLiteral("Zeile1_Init")));
    Params.Zeile2 = Dequote(ini.ReadString(kDisplay, QStringLiteral("Zeile2_Init")));
    Params.TimeOut = ini.ReadInteger(kDisplay, QStringLiteral("TimeOut"), 0);
    return !KassenPortDevice(Params.Port).isEmpty();
}

bool OpenKassenSchublade(const TKassenSchubladeParams &Params)
{
    return Send(Params.Port, Params.TimeOut, QByteArray("\x1B\x34", 2));
}

bool ClearKassenDisplay()
{
    if (!KassenDisplayParams.Enabled)
        return false;
    // Forgotten before the send, so even after a failed clear the next write goes out instead of
    // being taken for a repeat.
    Shown = false;
    ShownZeile1.clear();
    ShownZeile2.clear();
    return Send(KassenDisplayParams.Port, KassenDisplayParams.TimeOut,
                QByteArray("\x1F\x01\x0C", 3));
}

// False has three meanings: display disabled, same lines as before, or a failed send. Lines are
// compared after the cut, so texts that differ only beyond the 20th character count as the same.
bool WriteKassenDisplay(const QString &Zeile1, const QString &Zeile2)
{
    if (!KassenDisplayParams.Enabled)
        return false;
    const QString z1 = Cut(Zeile1), z2 = Cut(Zeile2);
    if (Shown && z1 == ShownZeile1 && z2 == ShownZeile2)
        return false;
    if (!Send(KassenDisplayParams.Port, KassenDisplayParams.TimeOut, KassenDisplayBytes(z1, z2)))
        return false;
    Shown = true;
    ShownZeile1 = z1;
    ShownZeile2 = z2;
    return true;
}

QByteArray KassenDisplayBytes(const QString &Zeile1, const QString &Zeile2)
{
    const QString z1 = Cut(Zeile1), z2 = Cut(Zeile2);
    QByteArray bytes("\x0C", 1);
    bytes += KassenDisplayText(z1);
    // A full first line moves the display on to the second row by itself.
    if (z1.size() < kZeilenLaenge)
        bytes += QByteArray("\x0D\x0A", 2);
    bytes += KassenDisplayText(z2);
    return bytes;
}

QByteArray KassenDisplayText(const QString &Text)
{
    // The upper half of code page 437, from 0x80 on.
    static const QString upper = QStringLiteral(
        "ÇüéâäàåçêëèïîìÄÅ"
        "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
        "áíóúñÑªº¿⌐¬½¼¡«»"
        "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
        "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
        "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
        "αßΓπΣσµτΦΘΩδ∞φε∩"
        "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            bytes += char(u);
            continue;
        }
        // The position in the table plus 0x80 is the byte: ü at 1 becomes 0x81, ß at 97 becomes
        // 0xE1, and €, which is not in it, becomes "?". The table's order must therefore not
        // change.
        const qsizetype at = upper.indexOf(c);
        bytes += at >= 0 ? char(0x80 + at) : '?';
    }
    return bytes;
}
