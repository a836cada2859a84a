#pragma once

#include "foundation/ui/controls/editstatedialog.h"

// "Textbausteine": reusable texts for documents, each with its kind of document ("Buchung",
// "Rechnung") and its place on it ("oben", "unten", "oben & unten").
class TdlgTextbaustein : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TdlgTextbaustein(QWidget *owner = nullptr);

    // The texts of the kinds and places, by their stored value.
    static QString TypText(const QVariant &value);
    static QString PosText(const QVariant &value);

private:
    void SetInsertDefaults();
};
