#pragma once
// A legacy Excel 97-2003 workbook (BIFF8 records in a compound document) holding one sheet of
// text cells. Small on purpose: text, a bold font and column widths are all a report needs.
#include <QByteArray>
#include <QString>
#include <vector>

struct XlsSheet {
    QString Name = QStringLiteral("Sheet1");
    std::vector<std::vector<QString>> Rows; // cells by row, then column; an empty text is no cell
    std::vector<bool> BoldRows;             // rows printed in bold (may be shorter than Rows)
    std::vector<int> ColumnWidths;          // in characters of the default font
};

// The workbook file's bytes.
QByteArray XlsWorkbook(const XlsSheet &sheet);

// A compound document (version 3, 512-byte sectors) holding the one stream `name` in its root.
QByteArray CompoundDocument(const QString &name, QByteArray stream);
