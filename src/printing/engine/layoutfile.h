#pragma once

#include "layout.h"

#include <QByteArray>
#include <QString>

// The layout file: XML with the root "GastrionReport" and its format version. The writer puts
// attributes in a fixed order and numbers in one form, so that a layout that was not changed is
// written byte for byte as it was read.
namespace LayoutFile {

// Layouts are a few kilobytes; a larger file is refused before it is read.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

QByteArray ToXml(const TReportLayout &layout);
// False with a German error text naming the place when the data is no layout of this format and
// version, is damaged (read to its end), holds an element, attribute or value this program does
// not know, or a length that is no number or out of its range.
bool FromXml(const QByteArray &data, TReportLayout &layout, QString &error);

// The first length, font size or line width that is no number or out of range, named by the
// object it belongs to; empty when all are sound.
QString SizeError(const TReportLayout &layout);

bool Load(const QString &path, TReportLayout &layout, QString &error);
// Written to a temporary file and renamed into place.
bool Save(const QString &path, const TReportLayout &layout, QString &error);

// A file a layout names (letterhead, image): an absolute path as it stands, otherwise the first
// folder of searchDirs that holds it (the first folder when none does).
QString FindFile(const QString &name, const QStringList &searchDirs);

} // namespace LayoutFile
