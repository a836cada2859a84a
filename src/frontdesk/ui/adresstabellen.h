#pragma once

// The editors of the tables behind the address fields: languages, countries, and the federal
// states or cantons of a country; each an edit-state lookup dialog on its table. Ids are kept
// in capitals and are unique (a federal state's within its country).

#include "foundation/ui/controls/editstatedialog.h"

class QLineEdit;
class TDDLookupComboBox;

class TDlgSprachen : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TDlgSprachen(QWidget *owner = nullptr);

protected:
    bool CheckBeforePost() override;
};

class TDlgLaender : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TDlgLaender(QWidget *owner = nullptr);

    // "Suchen": the first country whose name begins with the text; a pending change is stored
    // first when the user wants, else nothing happens.
    void LandSuchen(const QString &text);
    QLineEdit *SuchEdit() const { return m_suche; }

protected:
    bool CheckBeforePost() override;
    void showEvent(QShowEvent *event) override;

private:
    bool RefuseDeleteInUse();
    QLineEdit *m_suche = nullptr;
};

class TDlgBundeslaender : public TEditStateDialog
{
    Q_OBJECT
public:
    // Land: the country's Id; empty: the hotel's country.
    explicit TDlgBundeslaender(QWidget *owner = nullptr, const QString &Land = QString());

    void SetLand(const QString &Land);
    QString Land() const { return m_land; }
    TDDLookupComboBox *LandChoice() const { return m_choice; }

protected:
    bool CheckBeforePost() override;

private:
    QString m_land;
    TDDLookupComboBox *m_choice = nullptr;
};
