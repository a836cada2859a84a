#pragma once

// The lookup editors of master data: each an edit-state lookup dialog on its table, told by
// its declaration (table, listing, grid, details, required fields, audit columns).

#include "foundation/ui/controls/editstatedialog.h"

class TDDLookupComboBox;
class QLineEdit;

class TdlgBuchungsHerkunft : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgBuchungsHerkunft(QWidget *owner = nullptr);
};

class TdlgBuchungsKategorie : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgBuchungsKategorie(QWidget *owner = nullptr);
};

class TdlgKundenHerkunft : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgKundenHerkunft(QWidget *owner = nullptr);
};

class TdlgKundenKategorie : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgKundenKategorie(QWidget *owner = nullptr);
};

// Payment types: a category from ZAHLTYP is required; a type that payments use is hidden
// (ZA_INAKTIV) instead of deleted.
class TdlgZahlungsart : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgZahlungsart(QWidget *owner = nullptr);

protected:
    QString FirstField() const override { return QString(); }
    // The account, when given, is one the accounting exports take.
    bool CheckBeforePost() override;

private:
    bool HideIfUsed();
    TDDLookupComboBox *m_category = nullptr;
};

class TdlgAnreden : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgAnreden(QWidget *owner = nullptr);
};

class TdlgTitel : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgTitel(QWidget *owner = nullptr);
};

class TdlgBranchen : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgBranchen(QWidget *owner = nullptr);
};

class TdlgStellungen : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgStellungen(QWidget *owner = nullptr);
};

class TdlgKreditkarten : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgKreditkarten(QWidget *owner = nullptr);
};

// Reception cash desks: a new one is proposed with the number above the highest stored.
class TdlgRezeptionskassen : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TdlgRezeptionskassen(QWidget *owner = nullptr);
    void SetNextKasseNr();

protected:
    QString FirstField() const override;
};
