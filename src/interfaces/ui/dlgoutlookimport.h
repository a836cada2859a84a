#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "Kontakte aus Microsoft Outlook importieren": imports the contacts of a vCard file into the
// customers. "Suchen" picks the file; name, path and kind are kept in the user's settings with
// the address preference and the update switch after each completed import.
class TDlgOutlookImport : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgOutlookImport(QWidget *owner = nullptr);

    void pbSearchClick();
    void pbImportClick();
    void EnableControls(bool enable);

    // Picks the file; empty when the user cancels. Tests put a chooser of their own here.
    using TFileChooser = std::function<QString(QWidget *owner)>;
    static TFileChooser &FileChooser();

    QString EntryID; // the file's path
    QString StoreID; // the file's kind

private:
    QLabel *Label2 = nullptr;
    QLineEdit *edFolder = nullptr;
    QPushButton *pbSearch = nullptr;
    QGroupBox *gbImport = nullptr;
    QRadioButton *rbBusiness = nullptr;
    QRadioButton *rbPrivate = nullptr;
    QCheckBox *cbUpdate = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *pbImport = nullptr;
    QPushButton *pbClose = nullptr;
};

// Shows the dialog modally over the owner.
void ExecOutlookImport(QWidget *owner);
