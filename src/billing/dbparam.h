#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The company-wide named parameters of table DBParam, each found by its exact name.
namespace DBParam {

// The text of the parameter; empty when there is no such row.
QString ReadString(const QString &name);
// Writes every (name, value) in one transaction: an existing row takes the value and the
// change stamps, a missing one is inserted with the creation stamps too. False after the
// error message; then nothing is stored.
[[nodiscard]] bool SaveStrings(const QList<QPair<QString, QString>> &values);

} // namespace DBParam
