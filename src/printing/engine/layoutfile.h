#pragma once

#include "layout.h"

#include <QByteArray>
#include <QString>

// The layout file: XML with the root "GastrionReport" and its format version. The writer puts
// attributes in a fixed order and numbers in one form, so that a layout that was not changed is
// written byte for byte as it was read.
namespace LayoutFile {

QByteArray ToXml(const TReportLayout &layout);
// False with a German error text when the data is no layout of this format and version.
bool FromXml(const QByteArray &data, TReportLayout &layout, QString &error);

bool Load(const QString &path, TReportLayout &layout, QString &error);
// Written to a temporary file and renamed into place.
bool Save(const QString &path, const TReportLayout &layout, QString &error);

// A file a layout names (letterhead, image): an absolute path as it stands, otherwise the first
// folder of searchDirs that holds it (the first folder when none does).
QString FindFile(const QString &name, const QStringList &searchDirs);

} // namespace LayoutFile
