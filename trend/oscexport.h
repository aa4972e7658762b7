#pragma once
// The trend chart written out: as an enhanced metafile, a bitmap or a JPEG picture, on the
// clipboard, and on the trend report. The commands are members of the trend window; these are the
// pieces they share with the tests.
#include <QByteArray>
#include <QString>

class QComboBox;
class QImage;
class StripChart;

// The chart as an enhanced metafile of its own size (1/96 inch a pixel).
QByteArray TrendChartEmf(const StripChart &chart);
// The chart drawn at ReportPictureScale times its own size, for a report that is painted later: a
// picture fine enough for the printed page, with the chart's text in proportion.
constexpr int ReportPictureScale = 3;
QImage TrendChartPicture(const StripChart &chart);
// The temporary file the print command saves the chart to.
QString TrendPrintPictureName();

// What the report names for a channel: the signal's name and, when `withNode`, the node its
// node combo holds (any entry, the first included).
QString TrendReportSignal(const QString &signal, const QComboBox *node, bool withNode);
