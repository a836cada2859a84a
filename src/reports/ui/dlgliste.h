#pragma once

#include "reports/listrecords.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class TDDDateEdit;

// Which days a list dialog offers.
enum class TListTage {
    Keine, // no choice of days (master-data lists)
    Tag, // "heute", "morgen" or one day "vom :"
    Zeitraum, // "heute", "morgen" or a period "von :" ... "bis :"
};

// What a list dialog is: its names, its text and the days it offers.
struct TDlgListeDef
{
    QString Name; // object name, and the key of its placement
    QString Caption;
    QString Intro; // the text above the pages; empty: none
    TListTage Tage = TListTage::Keine;
    bool Gestern = false; // "gestern" in place of "morgen"
    bool Erweitert = false; // a second page "Erweitert"
    QString OptionsKey; // the list's key below "Settings/Listen/"; empty: keeps no options
};

// The shape every list dialog shares: the text, the page "Allgemein" with the days, the page
// "Erweitert", "Drucken" and "Schließen" 12 pixels inside the corner. "Drucken" checks the
// days (a date that is no date is named and gets the focus back; a "von" after "bis" moves
// "bis" to it), stores the options and hands the list's records to the print manager; the
// dialog stays open for further prints.
class TDlgListe : public QDialog
{
    Q_OBJECT

public:
    TDlgListe(QWidget *owner, const TDlgListeDef &def);

    // The days chosen; one day for a "vom :" choice, and for a period in the one-day variant.
    TListPeriod Period() const;
    // Runs the print as "Drucken" does; false when the input was refused.
    bool Drucken();

    // Lists of arrivals and departures cover one day only in the installation's variant.
    static bool EinTagVariante();

protected:
    // The list's records for the print; one without a report type prints nothing (the user
    // ended the run).
    virtual TReportSource Source() = 0;
    // Stores the options before the print.
    virtual void StoreOptions() { }
    // Checks the list's own input; false after a message with the focus on the field.
    virtual bool CheckInput() { return true; }

    QWidget *Allgemein() const { return m_allgemein; }
    QWidget *Erweitert() const { return m_erweitert; }
    // The layout of a page, for the list's own groups.
    QVBoxLayout *AllgemeinLayout() const;
    QVBoxLayout *ErweitertLayout() const;
    // A group of the page "Allgemein" for the list's options (" Optionen ").
    QGroupBox *AddGroup(QVBoxLayout *page, const QString &caption, const char *name);

    // The stored options of the list: read only when present, written at print.
    bool ReadOption(const QString &name, bool fallback) const;
    void WriteOption(const QString &name, bool value) const;

    // The date check of "Drucken": false after the message with the focus on the field.
    static bool CheckDateEdit(TDDDateEdit *edit);

    QLabel *Label1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QRadioButton *rbHeute = nullptr;
    QRadioButton *rbMorgen = nullptr;
    QRadioButton *rbDatum = nullptr;
    TDDDateEdit *edDatumVon = nullptr;
    QLabel *Label3 = nullptr;
    TDDDateEdit *edDatumBis = nullptr;
    QPushButton *pbOk = nullptr;
    QPushButton *pbClose = nullptr;

private:
    void AddDays(QVBoxLayout *page);
    void DatumChanged();
    void VonChanged();

    TDlgListeDef m_def;
    QWidget *m_allgemein = nullptr;
    QWidget *m_erweitert = nullptr;
};

// The day the program counts as today in the lists.
QString ListDateText(const TDateTime &day);
