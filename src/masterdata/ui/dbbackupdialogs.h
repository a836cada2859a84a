#pragma once

#include <QString>

class QWidget;

// The backup and the restore of the main window. Backup writes a copy of the database to a
// file the user chooses in the backup folder. Restore is the administrator's alone: with every
// other window closed it checks the chosen file, makes a safety backup of the current database
// and replaces its content, then reads dictionary, company row, VAT and currencies anew.
// file: the backup to write or restore; empty: the file dialog asks for it.
void RunBackupDialog(QWidget *owner, const QString &file = QString());
void RunRestoreDialog(QWidget *owner, const QString &file = QString());
