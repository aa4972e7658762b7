#pragma once
// Writers of a report in the eleven export formats. The page formats (PDF, images, metafiles)
// paint the report's pages; the text formats write its rows as structured text. Every file is
// written to a temporary file beside the target and put in its place only when complete.
#include "platform/report.h"

#include <QByteArray>
#include <QString>

class QImage;

enum class ReportFormat { Text, Rtf, Html, Xhtml, Xls, Pdf, Bmp, Gif, Jpeg, Wmf, Emf };

// Image exports are painted at this resolution.
constexpr double ReportImageDpi = 96.0;

// Writes `layout`'s report to `fileName`. False, with nothing left at `fileName` that was not
// there before, when anything fails; `error` then says what.
bool ExportReport(const ReportLayout &layout, ReportFormat format, const QString &fileName,
                  QString *error = nullptr);

// The page formats (PDF, images, metafiles), which every kind of report pages can be written in.
bool IsPageFormat(ReportFormat format);
// Writes `pages` in a page format to `fileName`, as ExportReport does; false for a text format.
bool ExportReportPages(const ReportPages &pages, ReportFormat format, const QString &fileName,
                       QString *error = nullptr);

// The bytes of the text formats (Windows-1252 with CR LF for text, UTF-8 for the markup formats).
QByteArray ReportPlainText(const ReportContent &content);
QByteArray ReportHtml(const ReportContent &content);
QByteArray ReportXhtml(const ReportContent &content);
QByteArray ReportRtf(const ReportContent &content);
QByteArray ReportXls(const ReportContent &content);

// A picture in 24-bit colour: JPEG of `quality` (baseline, not progressive, no colour subsampling,
// its own Huffman tables) and BMP. False, with `error` saying why, when it cannot be encoded.
bool ColourJpegBytes(const QImage &image, int quality, QByteArray &out, QString *error = nullptr);
bool ColourBmpBytes(const QImage &image, QByteArray &out, QString *error = nullptr);

// The file name an export writes for the chosen `name`: `extension` (upper case, with its dot) in
// place of the name's own. A name whose extension is neither `extension` nor its lower case gets
// the warning that it is changed; a name without one just gets it.
QString WithExportExtension(const QString &name, const QString &extension);
