#pragma once

#include "interfaces/xlssheet.h"

// The first worksheet of the workbook, read in this process by the spreadsheet libraries (zip
// and XML for .xlsx, libfreexl for .xls); false when the file is no workbook it can read. A
// damaged file may crash libfreexl, so only the reader program calls this.
bool ReadWorkbookFile(const QString &fileName, TXlsSheet &sheet);
