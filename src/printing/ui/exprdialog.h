#pragma once

#include "printing/engine/l20.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

// The expression editor of the designer: the text, the sorted list of variables and fields with
// their sample values from the design run, the functions, and a check of what was written.
class TExpressionDialog : public QDialog
{
    Q_OBJECT
public:
    // asTemplate: a text with expressions in braces; otherwise one bare expression.
    TExpressionDialog(const QString &text, bool asTemplate, const QList<TLlDefinition> &variables,
                      const QList<TLlDefinition> &fields, QWidget *parent = nullptr);

    QString Text() const;
    // The error of the current text, empty when it parses.
    QString Check() const;

    // Shows only the names and functions that contain the text, regardless of case.
    void Filter(const QString &text);

private:
    void Insert(const QString &name);

    bool m_asTemplate;
    QPlainTextEdit *m_edit;
    QLineEdit *m_filter;
    QTreeWidget *m_names;
    QLabel *m_state;
};
