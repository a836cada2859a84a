#pragma once

#include <QWidget>

#include <QDate>

class QGroupBox;
class QLineEdit;
class TDDDateEdit;
class QToolButton;

// A file or folder name with a button that opens the chooser in the folder of the name; the
// accounting exports take their target through it.
class TExportDateiEdit : public QWidget
{
    Q_OBJECT
public:
    enum TArt { Datei, Ordner };
    TExportDateiEdit(TArt art, const QString &objectName, QWidget *parent = nullptr);

    // The name as typed, enclosing double quotes removed.
    QString Name() const;
    void SetName(const QString &name);
    QLineEdit *Edit() const { return m_edit; }
    // Selects the name and puts the focus there (after a refusal).
    void Markieren();

signals:
    void Changed();

private:
    void Waehlen();

    TArt m_art;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
};

// The period the monthly exports open with: the previous calendar month.
inline QDate VormonatErster(const QDate &heute)
{
    return QDate(heute.year(), heute.month(), 1).addMonths(-1);
}
inline QDate VormonatLetzter(const QDate &heute)
{
    return QDate(heute.year(), heute.month(), 1).addDays(-1);
}

// Whether the current user may run the export of this right; tells the user when not.
bool PruefeExportRecht(int right);

// The "Zeitraum" box of an export window: "vom:" edVon, "bis:" edBis.
QGroupBox *CreateZeitraumBox(TDDDateEdit *&von, TDDDateEdit *&bis);
