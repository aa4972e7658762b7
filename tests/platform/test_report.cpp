// The report pages and the export writers, each format read back by a reader of its own kind.
#include "platform/metafile.h"
#include "platform/report.h"
#include "platform/reportexport.h"
#include "platform/reportpreview.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/xlswriter.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <set>

namespace {
// A report of `rows` rows: a group heading every 20 rows, parameter rows between.
ReportContent SampleReport(int rows, bool comparison = false) {
    ReportContent c;
    c.Title = QStringLiteral("Parameter Settings Comparison");
    c.Information = {QStringLiteral("Line one of the project"), QStringLiteral("Line two")};
    c.ProjectLabel = QStringLiteral("Project: Test cabinet");
    c.Headings = {QStringLiteral("Parameter Description"), QStringLiteral("Program Setting"),
                  comparison ? QStringLiteral("Drive Setting") : QString()};
    for (int i = 0; i < rows; ++i) {
        // Every index that is a multiple of 20 becomes a group heading with empty setting cells,
        // so 300 rows hold 15 headings, and row 0 is always a heading.
        if (i % 20 == 0) {
            c.Rows.push_back({QStringLiteral("[Group %1]").arg(i / 20), QString(), QString()});
            continue;
        }
        // The name keeps four leading blanks and a three-digit code: i = 89 gives "    A089 Row
        // name 89" and "89.50 Hz". Later tests search for the trimmed name, or for lines starting
        // "    A0".
        c.Rows.push_back({QStringLiteral("    A%1 Row name %2").arg(i, 3, 10, QLatin1Char('0')).arg(i),
                          QStringLiteral("%1.50 Hz").arg(i),
                          comparison ? QStringLiteral("D%1").arg(i) : QString()});
    }
    // Date, time and footer are fixed so that every exported page can be searched for the same
    // strings.
    c.DateText = QStringLiteral("01/02/2024");
    c.TimeText = QStringLiteral("10:11:12");
    c.FooterLine = QStringLiteral("K7 Link Software - ORVI");
    return c;
}

// Runs an outside reader; its standard output, or a failure when it is missing or fails.
struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// The exit code stays -1 when the program cannot be started within ten seconds or does not end
// normally. A test that checks for 0 then fails and prints the captured error output.
ToolResult RunTool(const QString &program, const QStringList &args, const QByteArray &input = QByteArray()) {
    ToolResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Closing the input even when nothing was written gives the tool end of file, so a reader of
    // standard input does not wait until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Removes trailing blanks only; leading blanks and other white space stay. "    A001 x  " becomes
// "    A001 x", and an empty or all-blank string becomes empty.
QString TrimRight(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// A file that cannot be opened reads as an empty array, so to the tests a missing file looks the
// same as an empty one.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportExport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override {
        // K7_KEEP_EXPORTS=1 keeps the files to look at.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("K7_KEEP_EXPORTS"));
        if (!dir.autoRemove())
            std::printf("exports in %s\n", qPrintable(dir.path()));
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    // A failed export is only an EXPECT failure, so the test goes on with the path, and reading
    // the missing file gives an empty array.
    QString Export(const ReportContent &c, ReportFormat f, const QString &name) {
        const ReportLayout layout(c);
        QString error;
        EXPECT_TRUE(ExportReport(layout, f, Path(name), &error)) << error.toStdString();
        return Path(name);
    }
};

// Every row's texts, in order, as a reader of the format gives them back.
void ExpectRowsInOrder(const QString &text, const ReportContent &c) {
    // Each non-empty trimmed cell, taken row by row and then column by column, must be found at or
    // after the end of the previous match. Empty cells, such as the settings of group headings or
    // the unused third column, are skipped.
    qsizetype at = 0;
    for (const ReportRowTexts &row : c.Rows)
        for (const QString &cell : row) {
            const QString t = cell.trimmed();
            if (t.isEmpty())
                continue;
            const qsizetype next = text.indexOf(t, at);
            // The ASSERT returns from this helper only; the calling test goes on.
            ASSERT_GE(next, 0) << "missing after position " << at << ": " << t.toStdString();
            at = next + t.size();
        }
}
} // namespace

TEST(ReportLayoutTest, RowsFlowOntoFollowingPagesWithoutGapsOrRepeats) {
    const ReportContent small = SampleReport(10);
    EXPECT_EQ(ReportLayout(small).PageCount(), 1);
    // Even a report with no rows has one page.
    EXPECT_EQ(ReportLayout(ReportContent()).PageCount(), 1) << "an empty report still has its page";

    const ReportContent big = SampleReport(300);
    std::vector<int> seen;
    // The callback collects the progress values that the layout reports while it paginates.
    const ReportLayout layout(big, [&](int p) { seen.push_back(p); });
    ASSERT_GT(layout.PageCount(), 3);
    int next = 0;
    // Each page's rows must start where the previous page stopped and must not be empty, so the
    // pages split the rows with no gap or overlap.
    for (int p = 0; p < layout.PageCount(); ++p) {
        const auto [first, count] = layout.PageRows(p);
        EXPECT_EQ(first, next);
        EXPECT_GT(count, 0);
        next = first + count;
    }
    EXPECT_EQ(next, 300);
    // The first page gives room to the title band; later pages hold more rows.
    EXPECT_LT(layout.PageRows(0).second, layout.PageRows(1).second);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    // Progress starts at 0, ends at 100 and never goes back.
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(ReportLayoutTest, TwentyInformationLinesPushRowsToTheNextPage) {
    ReportContent c = SampleReport(200);
    const ReportLayout plain(c);
    // The sample already has two information lines, so eighteen more make twenty.
    for (int i = 0; i < 18; ++i)
        c.Information << QStringLiteral("More information %1").arg(i);
    ASSERT_EQ(c.Information.size(), 20);
    const ReportLayout layout(c);
    const int onFirst = layout.PageRows(0).second;
    ASSERT_LT(onFirst, plain.PageRows(0).second);
    // The rows that no longer fit open the next page: none is lost or repeated, the later pages
    // are laid out as before, only shifted.
    ASSERT_GE(layout.PageCount(), plain.PageCount());
    // The first row that no longer fits on page one starts page two.
    EXPECT_EQ(layout.PageRows(1).first, onFirst);
    int next = 0;
    for (int p = 0; p < layout.PageCount(); ++p) {
        EXPECT_EQ(layout.PageRows(p).first, next) << p;
        next += layout.PageRows(p).second;
    }
    EXPECT_EQ(next, 200);
    EXPECT_EQ(layout.PageRows(1).second, plain.PageRows(1).second) << "a later page holds as many as before";

    // On paper: all twenty lines on the first page above its first row; the pushed rows on the second.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("info.pdf"));
    QString error;
    ASSERT_TRUE(ExportReport(layout, ReportFormat::Pdf, file, &error)) << error.toStdString();
    // Pages are counted from 1 for pdftotext; -f and -l with the same number extract that single
    // page.
    auto page = [&](int p) {
        const ToolResult t = RunTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(p),
                                      QStringLiteral("-l"), QString::number(p), file, QStringLiteral("-")});
        EXPECT_EQ(t.exitCode, 0) << "pdftotext (poppler-utils) missing or failed: " << t.err.toStdString();
        return QString::fromUtf8(t.out);
    };
    const QString first = page(1), second = page(2);
    qsizetype at = 0;
    for (const QString &line : c.Information) {
        const qsizetype found = first.indexOf(line, at);
        ASSERT_GE(found, 0) << line.toStdString();
        at = found + line.size();
    }
    const qsizetype firstRow = first.indexOf(c.Rows[0][0].trimmed());
    EXPECT_GT(firstRow, at) << "the rows start below the information";
    // The row before index onFirst is on page one. The row at onFirst may appear only when it is
    // not followed by a blank, that is, not as a name in a table row.
    EXPECT_TRUE(first.contains(c.Rows[size_t(onFirst - 1)][0].trimmed()));
    EXPECT_FALSE(first.contains(c.Rows[size_t(onFirst)][0].trimmed() + QLatin1Char(' ')));
    EXPECT_TRUE(second.contains(c.Rows[size_t(onFirst)][0].trimmed())) << "the first pushed row";
    EXPECT_FALSE(second.contains(QStringLiteral("More information")));
}

TEST(ReportLayoutTest, LongCellTextWrapsWithinItsColumn) {
    ReportContent c = SampleReport(2);
    c.Rows[1][1] = QStringLiteral("A setting text long enough that it cannot stay on one line of its column");
    const ReportLayout layout(c);
    QImage image = RenderReportImage(layout, 96);
    ASSERT_FALSE(image.isNull());
    // Nothing painted right of the page's right margin.
    const int right = int(8.0 * 96) + 2;
    for (int y = 0; y < image.height(); ++y)
        for (int x = right; x < image.width(); ++x)
            ASSERT_EQ(qGray(image.pixel(x, y)), 255) << x << "," << y;
}

TEST_F(ReportExport, PdfKeepsTextAndRepeatsHeadingsOnEveryPage) {
    const ReportContent c = SampleReport(200, true);
    const ReportLayout layout(c);
    ASSERT_GE(layout.PageCount(), 3);
    const QString file = Export(c, ReportFormat::Pdf, QStringLiteral("r.pdf"));
    const ToolResult info = RunTool(QStringLiteral("pdfinfo"), {file});
    ASSERT_EQ(info.exitCode, 0) << "pdfinfo (poppler-utils) missing or failed: " << info.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(info.out).contains(
        QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(layout.PageCount()))))
        << info.out.toStdString();
    // Letter paper of 8.5 by 11 inches is 612 by 792 points.
    EXPECT_TRUE(info.out.contains("612 x 792 pts (letter)")) << info.out.toStdString();

    QString all;
    for (int p = 1; p <= layout.PageCount(); ++p) {
        const ToolResult t = RunTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(p),
                                      QStringLiteral("-l"), QString::number(p), file, QStringLiteral("-")});
        ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
        const QString text = QString::fromUtf8(t.out);
        // Title, "User Information" and the information lines belong to the first page only, while
        // the headings, footer, date and time repeat on every page.
        EXPECT_EQ(text.contains(QStringLiteral("Parameter Settings Comparison")), p == 1) << "page " << p;
        EXPECT_EQ(text.contains(QStringLiteral("User Information")), p == 1) << "page " << p;
        EXPECT_EQ(text.contains(QStringLiteral("Line two")), p == 1) << "page " << p;
        for (const char *heading : {"Project: Test cabinet", "Parameter Description", "Program Setting",
                                    "Drive Setting", "K7 Link Software - ORVI", "01/02/2024", "10:11:12"})
            EXPECT_TRUE(text.contains(QLatin1String(heading))) << heading << " on page " << p;
        EXPECT_TRUE(text.contains(QStringLiteral("Page: %1").arg(p))) << p;
        // Every row of the page, and only those.
        const auto [first, count] = layout.PageRows(p - 1);
        EXPECT_TRUE(text.contains(c.Rows[size_t(first)][0].trimmed())) << p;
        EXPECT_TRUE(text.contains(c.Rows[size_t(first + count - 1)][0].trimmed())) << p;
        if (first + count < int(c.Rows.size())) {
            EXPECT_FALSE(text.contains(c.Rows[size_t(first + count)][0].trimmed() + QLatin1Char(' '))) << p;
        }
        all += text;
    }
    // The pages joined together must still hold every cell in order.
    ExpectRowsInOrder(all, c);
}

TEST_F(ReportExport, TextIsWindows1252WithCrLfAndColumns) {
    ReportContent c = SampleReport(30, true);
    // U+00B0 is the single byte 0xB0 in Windows-1252; the UTF-8 pair C2 B0 must not appear.
    c.Rows[3][1] = QStringLiteral("25.0 \u00B0C"); // degree sign: one byte in the code page
    const QByteArray bytes = ReadAll(Export(c, ReportFormat::Text, QStringLiteral("r.TXT")));
    EXPECT_TRUE(bytes.contains("25.0 \xB0"
                               "C"));
    EXPECT_FALSE(bytes.contains("\xC2\xB0"));
    // After splitting on LF, every piece but the last ends in CR, and the empty last piece shows
    // that the file itself ends in CR LF.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends with CR LF too";
    EXPECT_EQ(lines[0], "Parameter Settings Comparison\r");
    // The setting column starts at one position on every row.
    EXPECT_EQ(lines[2], "User Information\r");
    EXPECT_EQ(lines[6], "Project: Test cabinet\r");
    const QByteArray heading = lines[7];
    ASSERT_TRUE(heading.startsWith("Parameter Description")) << heading.toStdString();
    // col is the position where the "Program Setting" heading starts. Each parameter row below
    // A100 must have a non-blank at that position, so the settings share one column. The degree
    // sign is a single byte and does not shift row 3.
    const qsizetype col = heading.indexOf("Program Setting");
    for (const QByteArray &line : lines)
        if (line.startsWith("    A0")) {
            EXPECT_NE(line.at(col), ' ') << line.toStdString();
        }
    ExpectRowsInOrder(DecodeWindows1252(bytes), c);
}

TEST_F(ReportExport, HtmlEscapesMarkupCharacters) {
    ReportContent c = SampleReport(5);
    c.Rows[2][1] = QStringLiteral("<b> & \"x\"");
    const QString html = QString::fromUtf8(ReadAll(Export(c, ReportFormat::Html, QStringLiteral("r.HTM"))));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt; &amp; &quot;x&quot;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Parameter Settings Comparison</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>Parameter Description</th>")));
    // libxml2's HTML parser reads it without complaint.
    const ToolResult t =
        RunTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"),
                                            QStringLiteral("--nonet"), Path(QStringLiteral("r.HTM"))});
    EXPECT_EQ(t.exitCode, 0) << t.err.toStdString();
    EXPECT_TRUE(t.err.isEmpty()) << t.err.toStdString();
}

TEST_F(ReportExport, XhtmlIsWellFormedInTheXhtmlNamespace) {
    ReportContent c = SampleReport(25, true);
    // The setting holds markup characters and the CDATA end marker, which must read back unchanged
    // as text.
    c.Rows[2][1] = QStringLiteral("<b> & ]]>");
    const QString file = Export(c, ReportFormat::Xhtml, QStringLiteral("r.HTM"));
    const ToolResult wf =
        RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), file});
    ASSERT_EQ(wf.exitCode, 0) << "xmllint (libxml2-utils): " << wf.err.toStdString();
    const ToolResult ns =
        RunTool(QStringLiteral("xmllint"), {QStringLiteral("--nonet"), QStringLiteral("--xpath"),
                                            QStringLiteral("namespace-uri(/*)"), file});
    EXPECT_EQ(ns.out.trimmed(), "http://www.w3.org/1999/xhtml");
    // The elements are in the XHTML namespace, so an XPath name without a prefix would match
    // nothing; local-name() matches them whatever their namespace.
    const ToolResult cells =
        RunTool(QStringLiteral("xmllint"),
                {QStringLiteral("--nonet"), QStringLiteral("--xpath"),
                 QStringLiteral("count(//*[local-name()='tbody']/*[local-name()='tr'])"), file});
    // Twenty-five report rows give twenty-five tr elements in tbody, so the headings row is not in
    // tbody.
    EXPECT_EQ(cells.out.trimmed(), "25");
    const ToolResult second = RunTool(QStringLiteral("xmllint"),
                                      {QStringLiteral("--nonet"), QStringLiteral("--xpath"),
                                       QStringLiteral("string(//*[local-name()='tbody']/*[3]/*[2])"), file});
    // The third row's second cell is Rows[2][1]; xmllint ends the string with a newline, which
    // chopped(1) removes.
    EXPECT_EQ(QString::fromUtf8(second.out).chopped(1), QStringLiteral("<b> & ]]>"));
}

TEST_F(ReportExport, RtfTableReadsBackWithSpecialCharacters) {
    ReportContent c = SampleReport(12, true);
    // Braces and backslashes are escaped with a backslash, and the micro sign U+00B5 is written as
    // the hex escape \'b5.
    c.Rows[4][1] = QStringLiteral("a{b}\\c 5 \u00B5s"); // braces, backslash, micro sign
    const QString file = Export(c, ReportFormat::Rtf, QStringLiteral("r.RTF"));
    const QByteArray bytes = ReadAll(file);
    EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(bytes.contains("a\\{b\\}\\\\c 5 \\'b5s"));
    // Twelve report rows plus the headings row give thirteen \row control words.
    EXPECT_EQ(bytes.count("\\row"), qsizetype(c.Rows.size() + 1))
        << "one table row per report row and the headings";
    const ToolResult t = RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), file});
    ASSERT_EQ(t.exitCode, 0) << "unrtf: " << t.err.toStdString();
    const QString text = QString::fromLatin1(t.out); // unrtf writes the code page's characters
    EXPECT_TRUE(text.contains(QStringLiteral("a{b}\\c 5 \u00B5s"))) << text.toStdString();
    ExpectRowsInOrder(text, c);
}

namespace {
// The cells of the first sheet of an Excel file as an independent reader gives them.
QJsonArray XlsCells(const QString &file, QString *error) {
    // The script prints one JSON array: xlrd's BIFF version, the first sheet's name, and every
    // cell value as a list of rows.
    const QByteArray script =
        "import json, sys, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1])\n"
        "sheet = book.sheet_by_index(0)\n"
        "print(json.dumps([book.biff_version, sheet.name,\n"
        "  [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]]))\n";
    const ToolResult t =
        RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    // On failure the error text is kept and the array is empty, so the caller's size check fails
    // and shows it.
    if (t.exitCode != 0) {
        *error = QString::fromUtf8(t.err);
        return {};
    }
    return QJsonDocument::fromJson(t.out).array();
}
} // namespace

TEST_F(ReportExport, XlsCellsReadBackThroughXlrd) {
    // Small (padded past the mini-stream size) and large (shared strings over several records).
    for (const int rows : {3, 900}) {
        ReportContent c = SampleReport(rows, true);
        // The euro sign lies outside Latin-1 and the CJK character lies outside Windows-1252 too;
        // reading them back unchanged shows the cells hold Unicode text.
        c.Rows[1][1] = QStringLiteral("\u00B5s \u20AC \u4E2D"); // outside Latin-1 too
        const QString file = Export(c, ReportFormat::Xls, QStringLiteral("r%1.XLS").arg(rows));
        QString error;
        const QJsonArray result = XlsCells(file, &error);
        ASSERT_EQ(result.size(), 3) << "python3-xlrd: " << error.toStdString();
        // xlrd reports BIFF8 workbooks as version 80.
        EXPECT_EQ(result[0].toInt(), 80);
        EXPECT_EQ(result[1].toString(), QStringLiteral("Report"));
        const QJsonArray cells = result[2].toArray();
        // Find the headings row, then the rows follow it one for one.
        int heading = -1;
        for (int r = 0; r < cells.size(); ++r)
            if (cells[r].toArray()[0].toString() == QStringLiteral("Parameter Description"))
                heading = r;
        ASSERT_GE(heading, 0);
        EXPECT_EQ(cells[0].toArray()[0].toString(), c.Title);
        EXPECT_EQ(cells[heading - 1].toArray()[0].toString(), QStringLiteral("Project: Test cabinet"));
        for (int i = 0; i < rows; ++i) {
            const QJsonArray row = cells[heading + 1 + i].toArray();
            for (int col = 0; col < 3; ++col)
                ASSERT_EQ(row[col].toString(), TrimRight(c.Rows[size_t(i)][size_t(col)])) << i << "," << col;
        }
    }
}

TEST(CompoundDocumentTest, LayoutOfSectorsAndDirectory) {
    // 10000 bytes is above the 4096-byte size under which compound files keep streams in the mini
    // stream, so the data gets ordinary 512-byte sectors: 10000 / 512 rounds up to 20.
    const QByteArray stream(10000, 'x');
    const QByteArray doc = CompoundDocument(QStringLiteral("Workbook"), stream);
    ASSERT_EQ(doc.size() % 512, 0);
    EXPECT_TRUE(doc.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    // Header, one FAT sector, one directory sector, 20 stream sectors.
    EXPECT_EQ(doc.size(), 512 * (1 + 1 + 1 + 20));
    // The directory is the third sector, at byte 1024. Directory entries are 128 bytes long with
    // UTF-16LE names, so the root entry comes first and the stream's entry second.
    const QByteArray dir = doc.mid(512 * 2, 512);
    EXPECT_EQ(dir.left(20), QByteArray("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
    EXPECT_EQ(dir.mid(128, 16), QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    // The stream begins right after the directory, in consecutive sectors.
    EXPECT_EQ(doc.mid(512 * 3, 10000), stream);
}

namespace {
// Decodes a GIF with giflib's reader: width, height and the grey level of each pixel.
QImage ReadGifWithGiflib(const QString &file) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(file).constData(), &error);
    // An unreadable file, a failed decode or a file with other than exactly one image gives a null
    // image.
    if (!gif)
        return {};
    QImage out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage &img = gif->SavedImages[0];
        // The frame's own colour map is used if it has one, the global map otherwise.
        const ColorMapObject *map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        out = QImage(img.ImageDesc.Width, img.ImageDesc.Height, QImage::Format_Grayscale8);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                out.scanLine(y)[x] = map->Colors[img.RasterBits[y * out.width() + x]].Red;
    }
    DGifCloseFile(gif, &error);
    return out;
}

struct JpegErr {
    // mgr is the first member, so the error manager pointer that libjpeg hands back can be cast to
    // the whole JpegErr to reach the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};
// Decodes a JPEG with libjpeg's own reader.
QImage ReadJpegWithLibjpeg(const QByteArray &bytes) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg's error_exit must not return; this lambda, which captures nothing and so converts to
    // a plain function pointer, jumps back to the setjmp below.
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr *>(c->err)->back, 1); };
    // Being static, out is not an automatic object changed between setjmp and longjmp; it is
    // cleared here so no call sees what the last call left.
    static QImage out;
    out = QImage();
    // setjmp returns 0 the first time; it returns nonzero only when error_exit jumps back, and
    // then the decompressor is destroyed and a null image returned.
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Grey output gives one byte per pixel, which is the layout Format_Grayscale8 expects.
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_Grayscale8);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline is decoded straight into the image row it belongs to, so QImage's row
        // padding does not matter.
        JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Ink in the band where the first page's title stands, and none in the left margin.
void ExpectPagePicture(const QImage &img, int pages) {
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 816);
    EXPECT_EQ(img.height(), 1056 * pages);
    int ink = 0;
    // Dark pixels (grey below 128) are counted in the band at y 48 to 80 and x 48 to 400, where
    // the first page's title stands.
    for (int y = 48; y < 80; ++y)
        for (int x = 48; x < 400; ++x)
            ink += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 100) << "the title";
    // Every third row of the left 40 pixels must be brighter than 200 rather than pure white,
    // which leaves room for JPEG noise.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < 40; ++x)
            ASSERT_GT(qGray(img.pixel(x, y)), 200) << x << "," << y;
    // Every page has its headings: ink at the top of each page below the first.
    for (int p = 1; p < pages; ++p) {
        int top = 0;
        // Each later page is checked at the same offset, 1056 × p pixels further down.
        for (int y = 1056 * p + 48; y < 1056 * p + 70; ++y)
            for (int x = 48; x < 300; ++x)
                top += qGray(img.pixel(x, y)) < 128;
        EXPECT_GT(top, 50) << "page " << p + 1;
    }
}
} // namespace

TEST_F(ReportExport, PicturesHoldEveryPageOneBelowTheOther) {
    const ReportContent c = SampleReport(130, true);
    const int pages = ReportLayout(c).PageCount();
    ASSERT_GE(pages, 2);

    const QString bmp = Export(c, ReportFormat::Bmp, QStringLiteral("r.BMP"));
    EXPECT_TRUE(ReadAll(bmp).startsWith("BM"));
    QImageReader bmpReader(bmp, "BMP");
    ExpectPagePicture(bmpReader.read(), pages);

    const QString gif = Export(c, ReportFormat::Gif, QStringLiteral("r.GIF"));
    EXPECT_TRUE(ReadAll(gif).startsWith("GIF8"));
    ExpectPagePicture(ReadGifWithGiflib(gif), pages);
    QImageReader gifReader(gif, "GIF");
    // Qt reads GIF only when its plug-in is installed; otherwise only giflib's reading is checked.
    if (gifReader.canRead()) { // Qt's own reader, where the plug-in is installed
        ExpectPagePicture(gifReader.read(), pages);
    }

    const QString jpg = Export(c, ReportFormat::Jpeg, QStringLiteral("r.JPG"));
    EXPECT_TRUE(ReadAll(jpg).startsWith("\xFF\xD8"));
    ExpectPagePicture(ReadJpegWithLibjpeg(ReadAll(jpg)), pages);
}

TEST_F(ReportExport, WmfConvertsWithLibwmfAndKeepsText) {
    ReportContent c = SampleReport(130, true);
    c.Rows[1][1] = QStringLiteral("25.0 \u00B0C");
    const int pages = ReportLayout(c).PageCount();
    const QString file = Export(c, ReportFormat::Wmf, QStringLiteral("r.WMF"));
    const QByteArray bytes = ReadAll(file);
    ASSERT_GT(bytes.size(), 40);
    // The file must start with the magic number of a placeable metafile header.
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("D7CDC69A")) << "placeable header";
    const ToolResult t = RunTool(QStringLiteral("wmf2svg"), {file});
    ASSERT_EQ(t.exitCode, 0) << "wmf2svg (libwmf-bin): " << t.err.toStdString();
    const QString svg = QString::fromLatin1(t.out); // libwmf passes the code page's bytes through
    EXPECT_TRUE(svg.contains(QStringLiteral("<svg"))) << svg.left(200).toStdString();
    // Text elements, row by row, each page's headings.
    EXPECT_EQ(svg.count(QStringLiteral("Parameter Description")), pages);
    EXPECT_EQ(svg.count(QStringLiteral("Parameter Settings Comparison")), 1);
    // The code page's byte 0xB0 passes through, and read as Latin-1 it is the same U+00B0.
    EXPECT_TRUE(svg.contains(QStringLiteral(">25.0 \u00B0C<"))) << "the code page's degree sign";
    ExpectRowsInOrder(svg, c);
}

namespace {
struct EmfRecord {
    quint32 type = 0, size = 0;
    QByteArray data; // the whole record
};
// Reads four bytes little-endian: 01 02 03 04 gives 0x04030201. It does no bounds check, so
// callers keep at + 4 within the array.
quint32 U32(const QByteArray &b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
} // namespace

TEST_F(ReportExport, EmfRecordWalk) {
    const ReportContent c = SampleReport(130, true);
    const int pages = ReportLayout(c).PageCount();
    const QByteArray bytes = ReadAll(Export(c, ReportFormat::Emf, QStringLiteral("r.EMF")));
    std::vector<EmfRecord> records;
    // Each record starts with its type and byte size. A size below 8 would stop at from advancing,
    // and the loop would never end, so the ASSERT stops the walk there.
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        EmfRecord r{U32(bytes, at), U32(bytes, at + 4), {}};
        ASSERT_GE(r.size, 8u) << "record at " << at;
        ASSERT_EQ(r.size % 4, 0u) << "record at " << at;
        ASSERT_LE(at + qsizetype(r.size), bytes.size());
        r.data = bytes.mid(at, r.size);
        records.push_back(r);
        at += r.size;
    }
    ASSERT_GE(records.size(), 3u);
    const QByteArray &h = records.front().data;
    EXPECT_EQ(records.front().type, Emr::Header);
    // In the header, offset 40 holds the signature, 48 the file's byte count and 52 the number of
    // records.
    EXPECT_EQ(U32(h, 40), 0x464D4520u) << "signature";
    EXPECT_EQ(U32(h, 48), quint32(bytes.size())) << "bytes";
    EXPECT_EQ(U32(h, 52), quint32(records.size())) << "records";
    // The frame is the stacked pages in 0.01 mm.
    EXPECT_NEAR(double(U32(h, 32)), 21590.0, 2.0);
    EXPECT_NEAR(double(U32(h, 36)), 27940.0 * pages, 2.0 * pages);
    EXPECT_EQ(records.back().type, Emr::Eof);
    // The last record is EOF, and the size it states at offset 16 must be 20, its own size.
    EXPECT_EQ(U32(records.back().data, 16), 20u);

    // Objects are selected only after they were created and never used after deletion.
    std::set<quint32> live;
    // The header's handle count is the 16-bit value at offset 56, so every created handle must be
    // below it.
    quint32 handles = U32(h, 56) & 0xFFFF;
    QString text;
    int lines = 0;
    for (const EmfRecord &r : records) {
        switch (r.type) {
        // Creating records carry their handle at offset 8; a handle may not be created again while
        // it is still live.
        case Emr::CreatePen:
        case Emr::ExtCreateFontIndirectW:
            EXPECT_TRUE(live.insert(U32(r.data, 8)).second);
            EXPECT_LT(U32(r.data, 8), handles);
            break;
        case Emr::SelectObject:
            EXPECT_TRUE(live.count(U32(r.data, 8)));
            break;
        case Emr::DeleteObject:
            // Deleting must remove exactly one live handle, so an object is never deleted twice or
            // before it was created.
            EXPECT_EQ(live.erase(U32(r.data, 8)), 1u);
            break;
        case Emr::LineTo:
            ++lines;
            break;
        case Emr::ExtTextOutW: {
            // In ExtTextOutW, offset 44 holds the character count, 48 the offset of the UTF-16
            // string and 72 the offset of the 4-byte spacing array; both must lie inside the
            // record.
            const quint32 n = U32(r.data, 44), off = U32(r.data, 48), offDx = U32(r.data, 72);
            ASSERT_LE(off + 2 * n, r.size);
            ASSERT_LE(offDx + 4 * n, r.size);
            text += QString(reinterpret_cast<const QChar *>(r.data.constData() + off), n) + QLatin1Char('\n');
            break;
        }
        default:
            break;
        }
    }
    // Every object created is deleted by the end of the file.
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(lines, 1 + pages) << "the title rule, and the heading rule of each page";
    EXPECT_EQ(text.count(QStringLiteral("Parameter Description")), pages);
    ExpectRowsInOrder(text, c);
}

TEST_F(ReportExport, AFailedWriteLeavesNoFile) {
    const ReportContent c = SampleReport(10);
    const ReportLayout layout(c);
    // The first target lies in folders that do not exist, and the second uses a plain file as its
    // folder; every format must fail for both.
    const QString missing = Path(QStringLiteral("no/such/folder/r"));
    QFile blocker(Path(QStringLiteral("plainfile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const ReportFormat f :
         {ReportFormat::Text, ReportFormat::Rtf, ReportFormat::Html, ReportFormat::Xhtml, ReportFormat::Xls,
          ReportFormat::Pdf, ReportFormat::Bmp, ReportFormat::Gif, ReportFormat::Jpeg, ReportFormat::Wmf,
          ReportFormat::Emf}) {
        QString error;
        EXPECT_FALSE(ExportReport(layout, f, missing, &error)) << int(f);
        EXPECT_FALSE(error.isEmpty()) << int(f);
        EXPECT_FALSE(ExportReport(layout, f, Path(QStringLiteral("plainfile/r")), &error)) << int(f);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Nothing may be left but the blocker, so no partial or temporary file remains after any
    // failure.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("plainfile")});
}

TEST_F(ReportExport, AFailedWriteKeepsTheOldFile) {
    // A picture too tall for GIF fails after the pages were painted; the file there stays whole.
    ReportContent c = SampleReport(4000);
    const ReportLayout layout(c);
    // GIF stores the height in 16 bits, so stacked pages taller than 65535 pixels cannot be
    // written.
    ASSERT_GT(layout.PageCount() * 1056, 65535);
    QFile old(Path(QStringLiteral("r.GIF")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();
    QString error;
    EXPECT_FALSE(ExportReport(layout, ReportFormat::Gif, old.fileName(), &error));
    EXPECT_EQ(ReadAll(old.fileName()), "old picture");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.GIF")});
}

TEST(ReportExportFullDisk, EveryFormatFailsAndKeepsTheOldFile) {
    // Small reports stay inside the write buffer until the commit; large ones fail on the way.
    for (const int rows : {3, 400}) {
        const ReportLayout layout(SampleReport(rows));
        for (const ReportFormat f :
             {ReportFormat::Text, ReportFormat::Rtf, ReportFormat::Html, ReportFormat::Xhtml,
              ReportFormat::Xls, ReportFormat::Pdf, ReportFormat::Bmp, ReportFormat::Gif, ReportFormat::Jpeg,
              ReportFormat::Wmf, ReportFormat::Emf}) {
            // Each format gets a fresh full disk holding an old "report" file, which must survive
            // byte for byte.
            FullDisk disk;
            SKIP_WITHOUT_FULL_DISK(disk);
            ASSERT_TRUE(disk.Place(QStringLiteral("report"), "old report"));
            ASSERT_TRUE(disk.Fill());
            QString error;
            EXPECT_FALSE(ExportReport(layout, f, disk.Path(QStringLiteral("report")), &error))
                << int(f) << " rows " << rows;
            EXPECT_FALSE(error.isEmpty()) << int(f);
            EXPECT_EQ(ReadAll(disk.Path(QStringLiteral("report"))), "old report")
                << int(f) << " rows " << rows;
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("report")}) << "no temporary file stays";
        }
    }
}

TEST(ReportExportFullDisk, PreviewReportsTheFailedSave) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    const QString name = disk.Path(QStringLiteral("saved.PDF"));
    ASSERT_TRUE(disk.Place(QStringLiteral("saved.PDF"), "old text"));
    ASSERT_TRUE(disk.Fill());
    const ReportLayout layout(SampleReport(5));
    TReportPreview preview(layout, QStringLiteral("Preview"));
    ScriptedMessages script;
    // Expected prompts in order: the save dialog answered with the name, the replace warning
    // answered Yes, then the error message.
    script.ExpectSaveFile(name)
        .Expect(MsgKind::Warning, name + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::Yes)
        .Expect(MsgKind::Error, QStringLiteral("An error occurred saving the report!"));
    preview.SaveB->click();
    EXPECT_TRUE(script.AllShown());
    EXPECT_EQ(ReadAll(name), "old text");
}

TEST_F(ReportExport, PreviewSavesInTheFormatItsNameGives) {
    const ReportLayout layout(SampleReport(30));
    TReportPreview preview(layout, QStringLiteral("Preview"));
    ScriptedMessages script;
    // The first save is answered with a name without an extension, and the second with book.xls,
    // which does not exist yet and so asks no question.
    script.ExpectSaveFile(Path(QStringLiteral("saved"))).ExpectSaveFile(Path(QStringLiteral("book.xls")));
    // The third save picks book.xls again; the replace warning is answered No, so the file must
    // stay as it was.
    script.ExpectSaveFile(Path(QStringLiteral("book.xls")))
        .Expect(MsgKind::Warning,
                Path(QStringLiteral("book.xls")) +
                    QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::No);
    preview.SaveB->click();
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("saved.PDF"))).startsWith("%PDF")) << "no extension: PDF";
    preview.SaveB->click();
    const QByteArray book = ReadAll(Path(QStringLiteral("book.xls")));
    // The Excel file is a compound document, recognised by its leading signature.
    EXPECT_TRUE(book.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    preview.SaveB->click();
    EXPECT_EQ(ReadAll(Path(QStringLiteral("book.xls"))), book);
}

// ---- Printing from the preview

class PreviewPrint : public ReportExport {
protected:
    void SetUp() override {
        ReportExport::SetUp();
        // The test decides whether the system has a printer, and the application printer writes to
        // last.pdf so that a direct print can be read back.
        SetPrinterQuery([this] { return systemPrinter; });
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        ApplicationPrinter().setOutputFileName(Path(QStringLiteral("last.pdf")));
    }
    // A null query is set again after each test, so the query that reads this fixture's field does
    // not outlive it.
    void TearDown() override { SetPrinterQuery(nullptr); }
    // Returns empty text when pdftotext is missing or fails, since its exit code is not checked.
    QString Text(const QString &pdf) {
        return QString::fromUtf8(
            RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
    }
    bool systemPrinter = false;
};

TEST_F(PreviewPrint, WithoutAPrinterThePrintDialogOpensOnAPdfFileNamedAfterTheReport) {
    const ReportLayout layout(SampleReport(90));
    TReportPreview preview(layout, QStringLiteral("Drive Settings Overview"));
    const QString proposed = Path(QStringLiteral("Drive Settings Overview.pdf"));
    ScriptedMessages script;
    script.ExpectPrintDialog(true); // Print, the proposed file kept
    QTest::mouseClick(preview.PrintB, Qt::LeftButton);
    // The script notes each dialog as its output format and file: here PDF, with the file named
    // after the preview's title in the test folder.
    EXPECT_EQ(script.PrintDialogOpenedOn, QStringList{QStringLiteral("PDF ") + proposed});
    EXPECT_TRUE(preview.Printed());
    const QString text = Text(proposed);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    // Ninety rows span more than one page, so the second page's number must be printed too.
    for (const char *s : {"Parameter Settings Comparison", "A001 Row name 1", "A089 Row name 89", "Page: 2"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s;
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("last.pdf")))) << "the last file is left alone";

    // Cancelled: nothing printed and nothing said.
    ASSERT_TRUE(QFile::remove(proposed));
    script.ExpectPrintDialog(false);
    QTest::mouseClick(preview.PrintB, Qt::LeftButton);
    EXPECT_FALSE(preview.Printed());
    EXPECT_FALSE(QFileInfo::exists(proposed));

    // A file of the user's own elsewhere: the next print proposes its folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("reports")));
    const QString mine = Path(QStringLiteral("reports/mine.pdf"));
    // The first dialog is accepted with a file in another folder; the next dialog must propose the
    // report's name in that folder.
    script.ExpectPrintDialog(true, mine).ExpectPrintDialog(false);
    QTest::mouseClick(preview.PrintB, Qt::LeftButton);
    EXPECT_TRUE(Text(mine).contains(QStringLiteral("A089 Row name 89")));
    QTest::mouseClick(preview.PrintB, Qt::LeftButton);
    EXPECT_EQ(script.PrintDialogOpenedOn.last(),
              QStringLiteral("PDF ") + Path(QStringLiteral("reports/Drive Settings Overview.pdf")));
    // Only print dialogs were shown, with no message boxes.
    EXPECT_EQ(script.Shown.count(QStringLiteral("print dialog")), script.Shown.size()) << "no message";
}

TEST_F(PreviewPrint, WithAPrinterItPrintsAtOnceAsBefore) {
    systemPrinter = true;
    const ReportLayout layout(SampleReport(10));
    TReportPreview preview(layout, QStringLiteral("Drive Settings Overview"));
    // With a printer no dialog opens, and the output goes to the last.pdf set up above.
    ScriptedMessages script; // no dialog on the way
    QTest::mouseClick(preview.PrintB, Qt::LeftButton);
    EXPECT_TRUE(preview.Printed());
    EXPECT_TRUE(Text(Path(QStringLiteral("last.pdf"))).contains(QStringLiteral("A009 Row name 9")));
    EXPECT_TRUE(script.Shown.isEmpty());
}

TEST_F(PreviewPrint, TheProposedFileIsNamedAfterTheTitleInTheHomeFolderAtFirst) {
    const struct {
        const char *title;
        const char *file;
    } cases[] = {
        {"Oscilloscope Report", "Oscilloscope Report.pdf"},
        {"Status and Fault Diagnostics Report, Node 007 / Pump",
         "Status and Fault Diagnostics Report, Node 007 _ Pump.pdf"},
        {"..\\..\\up", "_.._up.pdf"},
        {"  two   blanks ", "two blanks.pdf"},
        {"", "print.pdf"},
    };
    for (const auto &c : cases) {
        // A fresh printer has no file of its own, so the proposal comes from the title and the
        // home folder.
        QPrinter fresh(QPrinter::HighResolution);
        ScriptedMessages script;
        script.ExpectPrintDialog(false);
        EXPECT_FALSE(PrintDialogFor(fresh, QString::fromUtf8(c.title)));
        EXPECT_EQ(script.PrintDialogOpenedOn, QStringList{QStringLiteral("PDF ") + QDir::homePath() +
                                                          QLatin1Char('/') + QString::fromUtf8(c.file)})
            << c.title;
    }
    // With a printer the dialog opens on it, as it always did.
    systemPrinter = true;
    QPrinter fresh(QPrinter::HighResolution);
    const QPrinter::OutputFormat before = fresh.outputFormat();
    ScriptedMessages script;
    script.ExpectPrintDialog(false);
    PrintDialogFor(fresh, QStringLiteral("Oscilloscope Report"));
    // With a printer the dialog leaves the printer's output format and file name untouched.
    EXPECT_EQ(fresh.outputFormat(), before);
    EXPECT_TRUE(fresh.outputFileName().isEmpty());
}

// ---- Forms

namespace {
// A form of one page: a title, a fixed-pitch memo with padded columns in a frame, a picture.
FormLayout SampleForm(int *paintedPictures = nullptr, QRectF *pictureRect = nullptr) {
    FormPage page;
    // Item rectangles are given in inches on a letter page.
    page.AddLabel(QStringLiteral("Title"), QRectF(0.5, 0.5, 7.5, 0.4), QStringLiteral("Form Title"),
                  FormFont::Sans(16, true), FormAlign::Centre);
    page.AddTitledBox(QStringLiteral("BoxTitle"), QStringLiteral("Box"), QRectF(0.5, 1.5, 7.5, 1.2),
                      QStringLiteral("Box heading"), FormFont::Sans(12, true),
                      {QStringLiteral("Output current:").leftJustified(30) + QStringLiteral(" 12.5 A."),
                       QString(),
                       QStringLiteral("DC-Link voltage:").leftJustified(30) + QStringLiteral(" 540 Volt(s)")},
                      FormFont::Fixed(10));
    page.AddPicture(QStringLiteral("Picture"), QRectF(1, 3, 1, 1), [=](QPainter &p, const QRectF &r) {
        if (paintedPictures)
            ++*paintedPictures;
        if (pictureRect)
            *pictureRect = r;
        // The fill reaches far beyond the given rectangle; only the clip to the item's place keeps
        // it inside.
        p.fillRect(r.adjusted(-500, -500, 500, 500), Qt::black); // clipped to its place
    });
    page.AddLabel(QStringLiteral("Right"), QRectF(0.5, 10.2, 7.5, 0.2), QStringLiteral("right end"),
                  FormFont::Sans(10), FormAlign::Right);
    std::vector<FormPage> pages;
    pages.push_back(std::move(page));
    return FormLayout(QStringLiteral("Sample form"), std::move(pages));
}
} // namespace

TEST_F(ReportExport, FormPrintsItsItemsWherePlacedWithFixedPitchColumnsLinedUp) {
    int pictures = 0;
    QRectF placed;
    const FormLayout form = SampleForm(&pictures, &placed);
    ASSERT_EQ(form.PageCount(), 1);
    const QString file = Path(QStringLiteral("form.pdf"));
    QString error;
    ASSERT_TRUE(ExportReportPages(form, ReportFormat::Pdf, file, &error)) << error.toStdString();
    EXPECT_EQ(pictures, 1);
    // Layout units are 1/720 inch: the picture placed at 1 and 3 inches with a 1-inch side gets
    // 720, 2160, 720 and 720.
    EXPECT_EQ(placed, QRectF(720, 2160, 720, 720)) << "the picture gets its place in layout units";
    const ToolResult info = RunTool(QStringLiteral("pdfinfo"), {file});
    ASSERT_EQ(info.exitCode, 0) << "pdfinfo (poppler-utils) missing";
    EXPECT_TRUE(info.out.contains("612 x 792 pts (letter)")) << info.out.toStdString();
    // The form's name must appear among the PDF's document information.
    EXPECT_TRUE(info.out.contains("Sample form")) << info.out.toStdString();

    const ToolResult t =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_EQ(t.exitCode, 0);
    const QStringList lines = QString::fromUtf8(t.out).split(QLatin1Char('\n'));
    auto lineWith = [&](const QString &s) {
        for (const QString &l : lines)
            if (l.contains(s))
                return l;
        return QString();
    };
    const QString current = lineWith(QStringLiteral("Output current:"));
    const QString voltage = lineWith(QStringLiteral("DC-Link voltage:"));
    ASSERT_FALSE(current.isEmpty()) << t.out.toStdString();
    ASSERT_FALSE(voltage.isEmpty());
    // With fixed pitch, equal character positions in pdftotext's layout mean the two values line
    // up on the page.
    EXPECT_EQ(current.indexOf(QStringLiteral("12.5")), voltage.indexOf(QStringLiteral("540")))
        << "padded columns line up\n"
        << t.out.toStdString();
    EXPECT_FALSE(lineWith(QStringLiteral("Form Title")).isEmpty());
    EXPECT_FALSE(lineWith(QStringLiteral("Box heading")).isEmpty());
    EXPECT_GT(lineWith(QStringLiteral("right end")).indexOf(QStringLiteral("right end")),
              lineWith(QStringLiteral("Form Title")).indexOf(QStringLiteral("Form Title")))
        << "right-aligned text ends at the right margin";

    // The picture paints only inside its place: black at its centre, white just outside.
    const QImage image = RenderReportImage(form, 96);
    ASSERT_EQ(image.size(), QSize(816, 1056));
    EXPECT_EQ(image.pixelColor(144, 336), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(144, 280), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 336), QColor(Qt::white));
}

TEST(FormLayoutTest, MemoWrapsLongLinesKeepsEmptyOnesAndCutsWhatDoesNotFit) {
    FormPage page;
    // Forty words joined by single blanks give 199 characters, far more than fits on one line of a
    // 3-inch memo.
    const QString longLine = QStringLiteral("word ").repeated(40).trimmed();
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("line %1").arg(i);
    page.AddMemo(QStringLiteral("Wide"), QRectF(0.5, 0.5, 3, 3),
                 {QStringLiteral("first"), QString(), longLine}, FormFont::Fixed(10), true);
    page.AddMemo(QStringLiteral("Small"), QRectF(0.5, 5, 3, 1), many, FormFont::Sans(10));
    std::vector<FormPage> pages;
    pages.push_back(std::move(page));
    const FormLayout form(QStringLiteral("Memos"), std::move(pages));

    const QStringList wide = form.MemoLines(0, QStringLiteral("Wide"));
    ASSERT_GT(wide.size(), 3) << "the long line wraps";
    EXPECT_EQ(wide.at(0), QStringLiteral("first"));
    EXPECT_EQ(wide.at(1), QString()) << "an empty line keeps its place";
    // Joining the wrapped pieces with single blanks gives back the line, so breaks fall only at
    // blanks and drop only the blank at each break.
    EXPECT_EQ(wide.mid(2).join(QLatin1Char(' ')), longLine) << "nothing of it is lost in wrapping";
    // A name that matches no memo gives an empty list.
    EXPECT_TRUE(form.MemoLines(0, QStringLiteral("Nothing")).isEmpty());

    // Forty lines in a one-inch memo: the bottom ones are not painted, and nothing spills below it.
    const QImage image = RenderReportImage(form, 96);
    auto inkIn = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 60; x < 330; ++x)
                if (image.pixelColor(x, y).lightness() < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(480, 576));
    EXPECT_FALSE(inkIn(577, 700));
}

TEST_F(ReportExport, FormPreviewSavesInPageFormatsOnly) {
    auto preview =
        std::make_unique<TReportPreview>(std::make_unique<FormLayout>(SampleForm()), QStringLiteral("Form"));
    EXPECT_EQ(preview->Preview->pageCount(), 1);
    ScriptedMessages script;
    // The saves are answered with form.xls and then form.jpg; a form has no worksheet, so the
    // first goes to PDF with the extension appended.
    script.ExpectSaveFile(Path(QStringLiteral("form.xls"))).ExpectSaveFile(Path(QStringLiteral("form.jpg")));
    preview->SaveB->click();
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("form.xls.PDF"))).startsWith("%PDF"))
        << "a form has no worksheet: it goes to PDF";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("form.xls"))));
    preview->SaveB->click();
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("form.jpg"))).startsWith("\xFF\xD8"));
    QString error;
    // An HTML export of a form fails and leaves no file behind.
    EXPECT_FALSE(ExportReportPages(SampleForm(), ReportFormat::Html, Path(QStringLiteral("f.htm")), &error));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("f.htm"))));
}
