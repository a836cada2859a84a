#pragma once

// The reception's cash drawer and customer pole display, each on a serial port of the
// workstation (sections "Kassenschublade" and "Kassendisplay" of "gastrion.ini"). Every
// operation opens the port at 9600 8N1, writes a few bytes and closes it again, each step
// bounded in time: a device that is missing or stops reading makes the operation answer false
// at once, never holds up the reception, and shows the user nothing.
//
// The port is "COMn" (the n-th serial device of the workstation, /dev/ttyS(n-1)) or the path of
// a device such as a USB adapter; a "COMn:" loses its colon. Anything else ("LPT1", "COM")
// leaves the device alone.

#include <QByteArray>
#include <QString>

struct TKassenSchubladeParams
{
    bool Enabled = false;
    QString Port;
    int TimeOut = 0; // pause in ms after opening, before the first byte
};

struct TKassenDisplayParams
{
    bool Enabled = false;
    QString Port;
    QString Zeile1; // idle lines
    QString Zeile2;
    int TimeOut = 0;
};

// The display's settings of this run (read once at start) and its two lines last shown.
extern TKassenDisplayParams KassenDisplayParams;

// The device a configured port names; empty when it is not usable.
QString KassenPortDevice(const QString &Port);

// The settings of "gastrion.ini" in the data folder (or of IniFile); true when the port is
// usable. A missing file or section gives the defaults (disabled).
bool LoadKassenSchubladeParams(TKassenSchubladeParams &Params, const QString &IniFile = QString());
bool LoadKassenDisplayParams(TKassenDisplayParams &Params, const QString &IniFile = QString());

// Opens the drawer (ESC "4"); Enabled is the caller's business.
bool OpenKassenSchublade(const TKassenSchubladeParams &Params);

// Clears the display and forgets its lines; false when the display is off or not reached.
bool ClearKassenDisplay();
// Shows two lines (each cut to 20 characters); the same two lines as last shown send nothing.
// The lines count as shown only once they were written, so a failed write is tried again.
bool WriteKassenDisplay(const QString &Zeile1, const QString &Zeile2);

// What the display receives for two lines: 0C, line 1, 0D 0A while line 1 is shorter than 20
// characters, line 2.
QByteArray KassenDisplayBytes(const QString &Zeile1, const QString &Zeile2);
// A line in the display's character table (code page 437, as pole displays use it): one byte
// per character, "?" for a character the table lacks and for control characters.
QByteArray KassenDisplayText(const QString &Text);
