#pragma once

#include "foundation/ui/controls/editstatedialog.h"
#include "masterdata/eigtypen.h"

class QPlainTextEdit;
class TDDLookupComboBox;

// The editor of free property types: a description, a field type and a default per type. The
// hint for a field type's default is shown as a placeholder and never stored. Deleting a type
// that records use asks: Yes deletes their values with it, No hides it and they keep them.
class TDlgEigenschaften : public TEditStateDialog
{
    Q_OBJECT

public:
    TDlgEigenschaften(QWidget *owner, const TEigTypen &typen, const TEditStateDef &def);

    QPlainTextEdit *edVorgabe = nullptr;
    TDDLookupComboBox *cbEigenschaftenTyp = nullptr;

protected:
    bool CheckBeforePost() override;
    QString FirstField() const override;

private:
    void ShowHint();
    bool BeforeDelete();

    TEigTypen m_typen;
};

// "Objekteigenschaften": the property types of rooms.
class TDlgObjekteigenschaften : public TDlgEigenschaften
{
    Q_OBJECT

public:
    explicit TDlgObjekteigenschaften(QWidget *owner = nullptr);
};

// "Kundeneigenschaften": the property types of addresses.
class TDlgKundeneigenschaften : public TDlgEigenschaften
{
    Q_OBJECT

public:
    explicit TDlgKundeneigenschaften(QWidget *owner = nullptr);
};
