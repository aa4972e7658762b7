// The trend chart written out (metafile, bitmap, JPEG), on the clipboard, and printed on the trend
// report, each read back by a reader of its own kind.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/metafile.h"
#include "platform/report.h"
#include "platform/reportexport.h"
#include "platform/reportpreview.h"
#include "platform/safesave.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "tests/support/fake_services.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscexport.h"
#include "trend/oscil.h"
#include "trend/oscpap.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QWindow>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ExtensionWarning =
    QStringLiteral("The Extension specified does not match the export file extension, the program will "
                   "automatically update the specified extension to the correct export extension.");
const QString ExportError = QStringLiteral("An error occurred exporting the trend chart!");
const QString InfoQuestion = QStringLiteral("Would you like to add additional information to the print-out?");

QString Replace(const QString &name) {
    return name + QStringLiteral(" already exists!\rDo you want to replace it?");
}

QByteArray Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 U32(const QByteArray &b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
qint32 I32(const QByteArray &b, qsizetype at) {
    return qint32(U32(b, at));
}

// Six colours no other part of the chart uses.
const std::array<QColor, 7> TraceColours{QColor(),
                                         QColor(200, 30, 40),
                                         QColor(20, 150, 60),
                                         QColor(30, 60, 210),
                                         QColor(230, 140, 10),
                                         QColor(150, 20, 160),
                                         QColor(10, 170, 180)};

class TrendExport : public ::testing::Test {
protected:
    QByteArray oldTmp_;
    void SetUp() override {
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("K7_KEEP_EXPORTS"));
        if (!dir.autoRemove())
            std::printf("exports in %s\n", qPrintable(dir.path()));
        // Settings go to a file inside the per-test folder, so no test reads or changes settings
        // left by another.
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        // The print picture's folder of its own: tests running at once must not meet in one file.
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        // The control tables and the drive and trend globals are reset before the window is shown,
        // because earlier tests may have changed them.
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
        TrendOffline = false;
        TrendRunning = false;
        DriveRatedCurrent = 4;
        CurrentFileName.clear();
        ProjectName.clear();
        // The printer query answers that a printer exists; the test that needs no printer replaces
        // it with one answering false.
        SetPrinterQuery([] { return true; });
        // Printing goes to printed.pdf in the test folder, where the print tests read it back with
        // pdftotext and pdftoppm.
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        ApplicationPrinter().setOutputFileName(Path(QStringLiteral("printed.pdf")));
        w.show();
        // A fatal failure in SetUp stops the test before its body runs, so no test works on a
        // window that is not ready.
        ASSERT_TRUE(w.TrendWindowReady);
        // Six signals over 20 seconds: channel 2 with a gap of unset points, channel 3 at 150 % half
        // of the time, above the axis.
        const double t0 = 45000.0, step = 0.1 * SecondInDays;
        for (int n = 1; n <= 6; ++n) {
            // Channel n shows signal index n, and its trace and colour swatch share
            // TraceColours[n], so every picture can be checked channel by channel by colour alone.
            w.Signal[size_t(n)]->setCurrentIndex(n);
            w.OSC1->SetChannelColour(n - 1, TraceColours[size_t(n)]);
            w.SIGCOLOR[size_t(n)]->SetColour(TraceColours[size_t(n)]);
        }
        for (int i = 0; i < 200; ++i) {
            // AddTimePoint returns the buffer index that this point's channel values are stored
            // under.
            const int at = w.Buffer()->AddTimePoint(t0 + i * step);
            for (int n = 1; n <= 6; ++n) {
                // Channel 2 gets no value for points 80 to 99, which leaves a gap of unset points
                // in its trace.
                if (n == 2 && i >= 80 && i < 100)
                    continue;
                // Channel 3 alternates 20 points at 150 with 20 at 30 (i % 40 < 20; for example i
                // = 25 gives 30). The others are 60 + 40 sin(...), so they stay within 20..100,
                // inside the axis.
                const double v = n == 3 ? (i % 40 < 20 ? 150.0 : 30.0) : 60 + 40 * std::sin(i / 12.0 + n);
                w.Buffer()->SetChannelValue(n, at, v);
            }
        }
        // The x range covers exactly the 200 points, so no point lies outside the time axis.
        w.OSC1->SetXRange(t0, t0 + 200 * step);
        // A fixed axis, so that channel 3 leaves the plot.
        w.OSC1->SetAutoScale(false);
        w.OSC1->SetYRange(0, 120);
    }
    // Restores TMPDIR and resets the connection globals that some tests set, so the next test
    // starts from the same state.
    void TearDown() override {
        // An empty saved value means TMPDIR was unset or empty before SetUp; either way it is
        // removed.
        if (oldTmp_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
        // Clears the printer query so no lambda from this test outlives it.
        SetPrinterQuery(nullptr);
        ConnectionType = 0;
        CommOnline = false;
        InitControlTables();
    }
    QString Path(const QString &name) const { return dir.filePath(name); }

    // Members are built in declaration order, so dir, services and msgs exist before the window w
    // is built, and w is destroyed before the folder is removed.
    QTemporaryDir dir;
    FakeServices services;
    ScriptedMessages msgs;
    TOscilloscope w{TestLine()};
};

// ---- Metafile records

struct Record {
    // Record type, read from the record's first four bytes.
    quint32 type = 0;
    // The whole record, including its 8-byte type and size header, so every field offset used
    // later counts from the record's start.
    QByteArray data;
};

// Splits the metafile bytes into records. Each record starts with its type and its size in bytes,
// and the size moves the walk on to the next record. A size under 8 or one that runs past the end
// stops the walk with a failure; a size of 0 would otherwise never advance.
std::vector<Record> Records(const QByteArray &bytes) {
    std::vector<Record> out;
    // The walk stops when fewer than 8 bytes remain, so a short tail is ignored rather than read
    // past the end.
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        const quint32 size = U32(bytes, at + 4);
        EXPECT_GE(size, 8u);
        EXPECT_EQ(size % 4, 0u);
        if (size < 8 || at + qsizetype(size) > bytes.size()) {
            ADD_FAILURE() << "record at " << at << " runs past the end";
            break;
        }
        out.push_back({U32(bytes, at), bytes.mid(at, size)});
        at += size;
    }
    return out;
}

// A metafile colour holds red in the low byte, then green, then blue: 0x00281EC8 gives qRgb(200,
// 30, 40), the colour of trace 1.
QRgb RgbOf(quint32 colorRef) {
    return qRgb(int(colorRef & 0xFF), int(colorRef >> 8 & 0xFF), int(colorRef >> 16 & 0xFF));
}

// ---- JPEG header

struct JpegHeader {
    // Stays false when libjpeg reports any error, for example on empty or truncated data.
    bool read = false;
    // 3 for a colour picture.
    int components = 0;
    bool progressive = false;
    bool allOnes = false; // every quantisation step 1: quality 100
    JDIMENSION width = 0, height = 0;
};
// mgr is the first member, so the jpeg_error_mgr pointer that libjpeg hands back can be cast to
// the JpegErr that holds the jump buffer.
struct JpegErr {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};
// Replaces libjpeg's error_exit, which by default exits the process, with a jump back to the
// setjmp in ReadJpegHeader.
void JpegFail(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegErr *>(c->err)->back, 1);
}
// Reads only the header and quantisation tables; nothing is decoded. On any libjpeg error it
// destroys the decompressor and returns a header with read false.
JpegHeader ReadJpegHeader(const QByteArray &bytes) {
    JpegHeader h;
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    // setjmp returns 0 on the first pass and non-zero after JpegFail jumps back here.
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        return JpegHeader{};
    }
    // The decompressor is created after setjmp, so an error raised while creating it also lands in
    // the branch above.
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 (unsigned long)bytes.size());
    // TRUE makes a stream that holds only tables, with no image, an error.
    jpeg_read_header(&cinfo, TRUE);
    h.read = true;
    h.components = cinfo.num_components;
    h.progressive = cinfo.progressive_mode;
    h.width = cinfo.image_width;
    h.height = cinfo.image_height;
    // allOnes starts true and is cleared by any step other than 1 in the first two table slots;
    // empty slots are skipped.
    h.allOnes = true;
    for (int t = 0; t < 2; ++t) {
        const JQUANT_TBL *q = cinfo.quant_tbl_ptrs[t];
        if (!q)
            continue;
        for (int i = 0; i < DCTSIZE2; ++i)
            h.allOnes = h.allOnes && q->quantval[i] == 1;
    }
    jpeg_destroy_decompress(&cinfo);
    return h;
}

// True when any pixel in area is close to c, measured as the sum of the three channel differences.
// With tolerance 10, (205, 30, 40) against (200, 30, 40) differs by 5 and matches; (215, 30, 40)
// differs by 15 and does not.
bool HasColour(const QImage &img, const QColor &c, const QRect &area, int tolerance = 40) {
    // The area is cut to the image, so pixelColor is only asked for pixels inside it.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                    std::abs(p.blue() - c.blue()) <
                tolerance)
                return true;
        }
    return false;
}

// Runs a tool, waits up to 60 s and returns its standard output. exitCode is -1 when the tool did
// not end normally. The tests treat empty output as the tool missing or nothing printed.
QString RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// ---- The export name

TEST(ExportName, TheCommandsExtensionInEitherCaseOrNoneAtAllPassesQuietly) {
    // typed is the name from the save dialog, written is the name the export uses, and warned says
    // whether the extension warning must be shown.
    struct Case {
        const char *typed, *written;
        bool warned;
    };
    // Traced cases: a name without an extension gets .JPG quietly; .jpg and .JPG pass quietly;
    // .png, mixed-case .Jpg and a bare trailing dot warn. For x.tar.jpg only the last suffix is
    // upper-cased, and the dot in the folder d.e is not taken as an extension.
    const Case cases[] = {
        {"/d/x.jpg", "/d/x.JPG", false}, {"/d/x.JPG", "/d/x.JPG", false},
        {"/d/x", "/d/x.JPG", false},     {"/d/x.png", "/d/x.JPG", true},
        {"/d/x.Jpg", "/d/x.JPG", true},  {"/d/x.tar.jpg", "/d/x.tar.JPG", false},
        {"/d.e/x", "/d.e/x.JPG", false}, {"/d/x.", "/d/x.JPG", true},
    };
    for (const Case &c : cases) {
        // A new script for each case, so the warning one case expects cannot be met by another
        // case.
        ScriptedMessages msgs;
        if (c.warned)
            msgs.Expect(MsgKind::Warning, ExtensionWarning);
        EXPECT_EQ(WithExportExtension(QLatin1String(c.typed), QStringLiteral(".JPG")),
                  QLatin1String(c.written))
            << c.typed;
    }
}

// ---- Bitmap and JPEG

TEST_F(TrendExport, ABitmapToAPngNameWarnsAndWrites24BitBmp) {
    // The typed x.png draws the warning and the file is then written as x.BMP, never as x.png.
    msgs.ExpectSaveFile(Path(QStringLiteral("x.png"))).Expect(MsgKind::Warning, ExtensionWarning);
    w.BITMAP->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("x.png"))));
    const QByteArray bmp = Read(Path(QStringLiteral("x.BMP")));
    ASSERT_GT(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    // The BMP header holds bits per pixel at bytes 28 and 29, little-endian.
    EXPECT_EQ(quint8(bmp[28]) | quint8(bmp[29]) << 8, 24) << "bits a pixel";
    const QImage img = QImage::fromData(bmp, "BMP");
    ASSERT_FALSE(img.isNull());
    // The picture is the chart widget at its own size.
    EXPECT_EQ(img.size(), w.OSC1->size());
    const QRect plot = w.OSC1->PlotRect().toRect();
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(HasColour(img, TraceColours[size_t(n)], plot, 10)) << "trace " << n;
}

TEST_F(TrendExport, AJpegToALowerCaseNameIsWrittenUpperCaseInColourAtQuality100) {
    // The lower-case .jpg is one of the quiet cases, so no warning is scripted.
    msgs.ExpectSaveFile(Path(QStringLiteral("x.jpg")));
    w.JPEG->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("x.jpg"))));
    const QByteArray jpg = Read(Path(QStringLiteral("x.JPG")));
    ASSERT_FALSE(jpg.isEmpty());
    const JpegHeader h = ReadJpegHeader(jpg);
    ASSERT_TRUE(h.read);
    EXPECT_EQ(h.components, 3);
    EXPECT_FALSE(h.progressive);
    EXPECT_TRUE(h.allOnes) << "quality 100";
    // FF C0 is the marker of a baseline frame.
    EXPECT_TRUE(jpg.contains(QByteArray("\xFF\xC0", 2))) << "a baseline frame";
    EXPECT_EQ(int(h.width), w.OSC1->width());
    const QImage img = QImage::fromData(jpg, "JPG");
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(HasColour(img, TraceColours[size_t(n)], w.OSC1->PlotRect().toRect())) << "trace " << n;
}

TEST_F(TrendExport, DefaultNamesAndTheReplaceQuestion) {
    // The open drive file's name, else the project's, else the command's own, always with the
    // picture's extension: a drive file's own extension would only draw the extension warning.
    struct Case {
        QAction *command;
        const char *proposed, *extension;
    };
    // The globals changed by the loop are saved and restored after it.
    const QString project = ProjectName, file = CurrentFileName;
    for (const Case &c : {Case{w.METAFILE, "K7PROJECT.WMF", ".WMF"}, Case{w.BITMAP, "K7PROJECT.BMP", ".BMP"},
                          Case{w.JPEG, "K7PROJECT.JPG", ".JPG"}}) {
        const QString ext = QLatin1String(c.extension);
        const QString expected[] = {QLatin1String(c.proposed), QStringLiteral("Line 4") + ext,
                                    Path(QStringLiteral("line4") + ext)};
        for (int open = 0; open < 3; ++open) {
            ProjectName = open >= 1 ? QStringLiteral("Line 4") : QString();
            CurrentFileName = open >= 2 ? Path(QStringLiteral("line4.K7P")) : QString();
            // An empty name from the save dialog cancels; LastDialogDir records the name the
            // dialog was opened with.
            msgs.ExpectSaveFile(QString());
            c.command->trigger();
            EXPECT_EQ(msgs.LastDialogDir, expected[open]) << open;
        }
    }
    ProjectName = project;
    CurrentFileName = file;
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral("*.WMF"), QStringLiteral("*.BMP"), QStringLiteral("*.JPG")},
                               QDir::Files)
                    .isEmpty())
        << "a cancelled dialog writes nothing";

    // An existing file: No keeps it, Yes replaces it.
    const QString target = Path(QStringLiteral("old.WMF"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The typed old.wmf becomes old.WMF, the existing file, so the replace question names the
    // upper-case path; No leaves "old" in place.
    msgs.ExpectSaveFile(Path(QStringLiteral("old.wmf")))
        .Expect(MsgKind::Warning, Replace(target), MsgResult::No);
    w.METAFILE->trigger();
    EXPECT_EQ(Read(target), QByteArray("old"));
    msgs.ExpectSaveFile(target).Expect(MsgKind::Warning, Replace(target), MsgResult::Yes);
    w.METAFILE->trigger();
    // After Yes the file holds a metafile: the header's signature sits at offset 40.
    EXPECT_EQ(U32(Read(target), 40), 0x464D4520u);
    EXPECT_TRUE(msgs.AllShown());
}

// A symbolic link as the export name: Yes writes the new bitmap into the file the link points at,
// and the link stays a link.
TEST_F(TrendExport, ALinkedNameReplacesItsTargetAndKeepsTheLink) {
    const QString target = Path(QStringLiteral("elsewhere.BMP")), link = Path(QStringLiteral("link.BMP"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(QFile::link(target, link));
    msgs.ExpectSaveFile(link).Expect(MsgKind::Warning, Replace(link), MsgResult::Yes);
    w.BITMAP->trigger();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(target).left(2), QByteArray("BM"));
}

TEST_F(TrendExport, AFolderThatTakesNoFileOrAFullDiskLeavesNothingAndKeepsTheOldFile) {
    // Read-only; for root, which writes anywhere, one that is missing.
    QString folder = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // 0500 gives the owner read and search but no write, so no file can be made in it; root
    // ignores this, hence the missing folder for root.
    chmod(QFile::encodeName(folder).constData(), 0500);
    if (geteuid() == 0)
        folder = Path(QStringLiteral("missing"));
    for (QAction *a : {w.METAFILE, w.BITMAP, w.JPEG}) {
        // The name x has no extension, so each command adds its own, and each command must show
        // the export error once.
        msgs.ExpectSaveFile(folder + QStringLiteral("/x")).Expect(MsgKind::Error, ExportError);
        a->trigger();
    }
    // Nothing is left behind, not even a partial file; for the missing folder the listing is empty
    // too.
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Write permission comes back so the temporary folder can be removed.
    chmod(QFile::encodeName(Path(QStringLiteral("locked"))).constData(), 0700);
    EXPECT_TRUE(msgs.AllShown());

    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    for (const char *name : {"x.WMF", "x.BMP", "x.JPG"})
        ASSERT_TRUE(disk.Place(QLatin1String(name), "old picture"));
    ASSERT_TRUE(disk.Fill());
    for (QAction *a : {w.METAFILE, w.BITMAP, w.JPEG}) {
        // The extension comes from the command's text: in "Bitmap (*.BMP)" the first dot starts
        // ".BMP)", and mid(…, 4) keeps ".BMP", so target is x.BMP.
        const QString target =
            disk.Path(QStringLiteral("x") + a->text().mid(a->text().indexOf(QLatin1Char('.')), 4));
        msgs.ExpectSaveFile(target)
            .Expect(MsgKind::Warning, Replace(target), MsgResult::Yes)
            .Expect(MsgKind::Error, ExportError);
        a->trigger();
        // A failed replace keeps the old file's content whole.
        EXPECT_EQ(Read(target), QByteArray("old picture")) << target.toStdString();
    }
    EXPECT_TRUE(msgs.AllShown());
    // Exactly the three old files remain, with nothing left over from the failed writes.
    EXPECT_EQ(disk.Entries().size(), 3);
}

// ---- The metafile

TEST_F(TrendExport, TheMetafileClipsToThePlotAndKeepsColoursFillsAndTheTurnedTitle) {
    // The name chart has no extension and is written as chart.WMF.
    msgs.ExpectSaveFile(Path(QStringLiteral("chart")));
    w.METAFILE->trigger();
    const QByteArray bytes = Read(Path(QStringLiteral("chart.WMF")));
    ASSERT_FALSE(bytes.isEmpty());
    const std::vector<Record> records = Records(bytes);
    ASSERT_GE(records.size(), 3u);
    const QByteArray &h = records.front().data;
    EXPECT_EQ(records.front().type, Emr::Header);
    EXPECT_EQ(U32(h, 40), 0x464D4520u) << "signature at offset 40";
    // The header holds the file's size in bytes at offset 48 and its number of records at offset
    // 52; both must match the walk.
    EXPECT_EQ(U32(h, 48), quint32(bytes.size()));
    EXPECT_EQ(U32(h, 52), quint32(records.size()));
    EXPECT_EQ(records.back().type, Emr::Eof);

    // Units of 1/720 inch for the chart's pixels at 96 to the inch.
    const double k = 720.0 / 96.0;
    const QRectF plot = w.OSC1->PlotRect();
    const QRectF plotUnits(plot.left() * k, plot.top() * k, plot.width() * k, plot.height() * k);
    // Each map goes from an object handle, at offset 8 of the creating record, to the pen's colour
    // or the font's escapement.
    std::map<quint32, QRgb> penColour, fontAngle;
    std::map<quint32, QRgb> brushColour;
    std::set<QRgb> traceColours;
    for (int n = 1; n <= 6; ++n)
        traceColours.insert(TraceColours[size_t(n)].rgb());
    std::set<QRgb> tracesSeen;
    // The pen and font most recently selected, followed through SelectObject so each drawing
    // record can be matched to its pen and font.
    quint32 pen = 0, font = 0;
    QRectF clip;
    bool clipped = false, whiteFill = false, turnedTitle = false;
    int outside = 0;
    for (const Record &r : records) {
        const QByteArray &d = r.data;
        switch (r.type) {
        case Emr::CreatePen:
            penColour[U32(d, 8)] = RgbOf(U32(d, 24));
            break;
        case Emr::CreateBrushIndirect:
            brushColour[U32(d, 8)] = RgbOf(U32(d, 16));
            break;
        case Emr::ExtCreateFontIndirectW:
            fontAngle[U32(d, 8)] = U32(d, 20); // escapement, tenths of a degree
            break;
        case Emr::SelectObject:
            // Only known pen handles or the stock null pen change pen; selecting a brush leaves it
            // as it was.
            if (penColour.count(U32(d, 8)) || U32(d, 8) == Emr::NullPen)
                pen = U32(d, 8);
            if (fontAngle.count(U32(d, 8)))
                font = U32(d, 8);
            break;
        case Emr::ExtSelectClipRgn:
            // A clip region record resets the clip here, so lines after it count as unclipped
            // until the next IntersectClipRect.
            clipped = false;
            break;
        case Emr::IntersectClipRect:
            // The clip rectangle's left, top, right and bottom sit at offsets 8, 12, 16 and 20.
            clip = QRectF(QPointF(I32(d, 8), I32(d, 12)), QPointF(I32(d, 16), I32(d, 20)));
            clipped = true;
            break;
        case Emr::Rectangle: {
            const QRectF box(QPointF(I32(d, 8), I32(d, 12)), QPointF(I32(d, 16), I32(d, 20)));
            EXPECT_EQ(pen, Emr::NullPen) << "fills have no outline";
            // A rectangle within 2 units of the plot's left edge and 3 units of its width is taken
            // as the plot's background fill.
            if (std::abs(box.left() - plotUnits.left()) < 2 && std::abs(box.width() - plotUnits.width()) < 3)
                whiteFill = true;
            break;
        }
        case Emr::MoveToEx:
        case Emr::LineTo: {
            // Lines drawn in any colour other than a trace colour, such as axes and grid, are not
            // checked.
            const QRgb c = penColour[pen];
            if (!traceColours.count(c))
                break;
            tracesSeen.insert(c);
            const QPointF p(I32(d, 8), I32(d, 12));
            EXPECT_TRUE(clipped) << "a trace outside a clip";
            // A point outside the plot grown by one unit on each side, or a clip wider than that,
            // counts as outside.
            if (!plotUnits.adjusted(-1, -1, 1, 1).contains(p) ||
                (clipped && !plotUnits.adjusted(-1, -1, 1, 1).contains(clip)))
                ++outside;
            break;
        }
        case Emr::ExtTextOutW: {
            // The text's character count sits at offset 44 and the offset of its UTF-16 characters
            // at offset 48, both from the record's start.
            const quint32 n = U32(d, 44), off = U32(d, 48);
            const QString text(reinterpret_cast<const QChar *>(d.constData() + off), n);
            if (text == QStringLiteral("Amplitude (%)")) {
                // 900 tenths of a degree is 90 degrees, so the axis title runs upwards; its
                // reference x at offset 36 must lie left of the plot.
                EXPECT_EQ(fontAngle[font], 900u);
                EXPECT_LT(I32(d, 36), plotUnits.left()) << "left of the plot";
                turnedTitle = true;
            }
            if (text == QStringLiteral("Time")) {
                EXPECT_EQ(fontAngle[font], 0u);
            }
            break;
        }
        default:
            break;
        }
    }
    EXPECT_EQ(tracesSeen, traceColours) << "all six traces";
    EXPECT_EQ(outside, 0) << "trace points or clips outside the plot";
    EXPECT_TRUE(whiteFill) << "the plot's background";
    EXPECT_TRUE(turnedTitle);
}

TEST_F(TrendExport, TheMetafileRendersInADebianReader) {
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
    if (reader.isEmpty())
        GTEST_SKIP() << "no EMF reader installed (emf2svg-conv)";
    const QString file = Path(QStringLiteral("chart.WMF")), svg = Path(QStringLiteral("chart.svg"));
    QString error;
    // Writes the metafile directly, without the dialogs, for the outside reader.
    ASSERT_TRUE(SaveFileSafely(file, TrendChartEmf(*w.OSC1), &error));
    int code = -1;
    RunTool(reader, {QStringLiteral("-i"), file, QStringLiteral("-o"), svg}, &code);
    ASSERT_EQ(code, 0);
    const QByteArray out = Read(svg).toLower();
    EXPECT_TRUE(out.contains("amplitude"));
    // QColor::name() gives #rrggbb in lower case, which matches the lowered SVG text.
    EXPECT_TRUE(out.contains(TraceColours[1].name().toLatin1()));
}

// ---- Clipboard

TEST_F(TrendExport, CopyPutsAPictureAndAVectorDrawingOnTheClipboard) {
    // Clearing first means a picture left from an earlier copy cannot pass the checks.
    QGuiApplication::clipboard()->clear();
    w.CopytoClipboard1Click();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasImage());
    const QImage img = qvariant_cast<QImage>(mime->imageData());
    EXPECT_EQ(img.size(), w.OSC1->size());
    EXPECT_TRUE(HasColour(img, TraceColours[4], w.OSC1->PlotRect().toRect(), 10));
    const QByteArray svg = mime->data(QStringLiteral("image/svg+xml"));
    // The same trace's colour must also appear in the vector drawing.
    EXPECT_TRUE(svg.contains(TraceColours[4].name().toLatin1())) << "the trace's colour in the drawing";
    EXPECT_EQ(w.CopytoClipboard1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
}

// ---- Printing

TEST_F(TrendExport, WithoutAPrinterTheReportPrintsToAPdfFile) {
    // With no printer, the report's print goes to a PDF file instead.
    SetPrinterQuery([] { return false; });
    msgs.Expect(MsgKind::Confirmation, InfoQuestion, MsgResult::No);
    w.PrintBtn->trigger();
    ASSERT_NE(w.TrendPreview(), nullptr) << "the report is previewed without a printer";
    EXPECT_TRUE(w.TrendPreviewOpen);
    const QString proposed = Path(QStringLiteral("Oscilloscope Report.pdf"));
    msgs.ExpectPrintDialog(true);
    QTest::mouseClick(w.TrendPreview()->PrintB, Qt::LeftButton);
    // The print dialog must open once, on the PDF output and the proposed file.
    EXPECT_EQ(msgs.PrintDialogOpenedOn, QStringList{QStringLiteral("PDF ") + proposed});
    EXPECT_TRUE(w.TrendPreview()->Printed());
    const QString text =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), proposed, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    for (const char *s : {"Trend Recorder Report", "Signals:", "K7 Link Software - ORVI"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(w.Signal[1]->currentText()));
    // printed.pdf, the file the printer would write, must not be used on this path.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
    w.TrendPreview()->close();
    // Lets the events queued by close run before the open flag is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.TrendPreviewOpen);

    // Printer configuration opens on the PDF file as well and prints nothing.
    QFile::remove(proposed);
    msgs.ExpectPrintDialog(true);
    w.SetupPrinter1->trigger();
    EXPECT_EQ(msgs.PrintDialogOpenedOn.last(), QStringLiteral("PDF ") + proposed);
    EXPECT_EQ(w.SetupPrinter1->text(), QStringLiteral("Printer configuration"));
    EXPECT_FALSE(QFileInfo::exists(proposed));
    EXPECT_TRUE(msgs.AllShown());
    // No message entries were shown anywhere in this test.
    EXPECT_TRUE(msgs.Shown.filter(QStringLiteral("message:")).isEmpty()) << "no printer message";
}

TEST_F(TrendExport, InformationDeclinedOrCancelledLeavesTheDescriptionEmpty) {
    // The information text must not reach the report: No never asks for it, and Yes with
    // ReportInformationAccepted false stands for a cancelled dialog.
    services.ReportText = QStringLiteral("not wanted");
    for (const bool yes : {false, true}) {
        services.ReportInformationAccepted = false;
        msgs.Expect(MsgKind::Confirmation, InfoQuestion, yes ? MsgResult::Yes : MsgResult::No);
        w.PrintBtn->trigger();
        ASSERT_NE(w.TrendPreview(), nullptr);
        const auto &form = static_cast<const FormLayout &>(w.TrendPreview()->Pages());
        EXPECT_TRUE(form.MemoLines(0, QStringLiteral("CommentInfo")).isEmpty()) << yes;
        // Deleting the preview must clear the open flag, so the next pass can build a new one.
        delete w.TrendPreview();
        EXPECT_FALSE(w.TrendPreviewOpen);
    }
    // The editable information dialog is shown only once, for the Yes pass.
    EXPECT_EQ(services.Count(QStringLiteral("ShowReportInformation: editable")), 1) << "only after Yes";
}

TEST_F(TrendExport, PrintPreviewsTheReportWithNodesAndDescriptionAndRefusesASecondPreview) {
    ConnectionType = 1;
    CommOnline = true;
    // One node box per channel; channel 6 selects Node 017 and the others Node 003, so each signal
    // line can be told apart.
    for (int n = 1; n <= 6; ++n) {
        auto *node = new QComboBox(&w);
        node->addItems({QStringLiteral("Node 003"), QStringLiteral("Node 017")});
        node->setCurrentIndex(n == 6 ? 1 : 0);
        w.NODE[size_t(n)] = node;
    }
    services.ReportText = QStringLiteral("Cabinet 4 conveyor\nSecond line");
    msgs.Expect(MsgKind::Confirmation, InfoQuestion, MsgResult::Yes);
    w.PrintBtn->trigger();
    EXPECT_EQ(services.Count(QStringLiteral("ShowReportInformation: editable")), 1);
    ASSERT_NE(w.TrendPreview(), nullptr);
    EXPECT_TRUE(w.TrendPreviewOpen);
    EXPECT_FALSE(w.TrendPreview()->isModal());
    // Kept above the trend window by the window manager until it is closed.
    ASSERT_NE(w.TrendPreview()->windowHandle(), nullptr);
    // The trend window is the preview's transient parent.
    EXPECT_EQ(w.TrendPreview()->windowHandle()->transientParent(), w.windowHandle());
    EXPECT_EQ(w.TrendPreview()->windowTitle(), QStringLiteral("Oscilloscope Report"));

    // The print picture, in the private folder.
    const QString picture = TrendPrintPictureName();
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_TRUE(picture.startsWith(GetTempDir()));
    // The print picture is a metafile: its signature sits at offset 40.
    EXPECT_EQ(U32(Read(picture), 40), 0x464D4520u);

    // A second Print while the preview is open must give this message and build no second preview.
    msgs.Expect(MsgKind::Information,
                QStringLiteral("Close print preview window first!\r\rIf the preview window is "
                               "not visible try moving the Trend Recorder window."));
    w.PrintBtn->trigger();
    EXPECT_TRUE(msgs.AllShown());

    // Printed from the preview to PDF, the page reads as the user sees it.
    w.TrendPreview()->PrintB->click();
    ASSERT_TRUE(w.TrendPreview()->Printed());
    const QString pdf = Path(QStringLiteral("printed.pdf"));
    const QString text =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    for (int n = 1; n <= 6; ++n) {
        const QString name = w.Signal[size_t(n)]->currentText();
        // Each signal prints as its name followed by its node, next to its number as "n:".
        const QString expected =
            name + (n == 6 ? QStringLiteral(", Node 017") : QStringLiteral(", Node 003"));
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("%1:").arg(n)));
    }
    for (const char *s : {"Trend Recorder Report", "Signals:", "Description:", "Cabinet 4 conveyor",
                          "Second line", "Date:", "Time:", "K7 Link Software - ORVI"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    // The printed date uses month/day/year with four-digit years.
    EXPECT_TRUE(text.contains(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"))));

    // The page as a picture: the traces in the picture's frame, the colour squares beside the names.
    int code = -1;
    // Renders the printed page at 50 dpi into page.png, so inches times 50 give pixels.
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, Path(QStringLiteral("page"))},
            &code);
    ASSERT_EQ(code, 0) << "pdftoppm (poppler-utils)";
    const QImage page(Path(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // The picture band runs from 0.92 in down for 3.34 in (pixels 46 to 213); the colour squares
    // from 4.7 in for 1.2 in. Tolerance 60 allows for scaling and smoothing.
    const QRect pictureArea(0, int(0.92 * 50), page.width(), int(3.34 * 50));
    const QRect squares(0, int(4.7 * 50), page.width(), int(1.2 * 50));
    for (int n = 1; n <= 6; ++n) {
        EXPECT_TRUE(HasColour(page, TraceColours[size_t(n)], pictureArea, 60)) << "trace " << n;
        EXPECT_TRUE(HasColour(page, TraceColours[size_t(n)], squares, 30)) << "square " << n;
    }
    // With K7_GRAB_DIR set, the printed PDF and a picture of the preview are copied there.
    const QString grab = qEnvironmentVariable("K7_GRAB_DIR");
    if (!grab.isEmpty()) {
        QDir().mkpath(grab);
        QFile::remove(grab + QStringLiteral("/trend-report.pdf"));
        QFile::copy(pdf, grab + QStringLiteral("/trend-report.pdf"));
        w.TrendPreview()->grab().save(grab + QStringLiteral("/trend-preview.png"));
    }

    w.TrendPreview()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.TrendPreviewOpen);
}

TEST_F(TrendExport, OfflineOrSingleDriveTheSignalsStandAlone) {
    for (int n = 1; n <= 6; ++n) {
        auto *node = new QComboBox(&w);
        node->addItem(QStringLiteral("Node 003"));
        w.NODE[size_t(n)] = node;
    }
    struct Case {
        Word connection;
        bool online, trendOffline, nodes;
    };
    // Node suffixes appear only in the last case, connection type 1 online and the trend not
    // offline; type 0, offline, or an offline trend give the bare signal name.
    for (const Case &c : {Case{0, true, false, false}, Case{1, false, false, false},
                          Case{1, true, true, false}, Case{1, true, false, true}}) {
        ConnectionType = c.connection;
        CommOnline = c.online;
        TrendOffline = c.trendOffline;
        msgs.Expect(MsgKind::Confirmation, InfoQuestion, MsgResult::No);
        w.PrintBtn->trigger();
        ASSERT_NE(w.TrendPreview(), nullptr);
        const auto &form = static_cast<const FormLayout &>(w.TrendPreview()->Pages());
        const FormItem *sg1 = form.Page(0).Item(QStringLiteral("SG1"));
        ASSERT_NE(sg1, nullptr);
        EXPECT_EQ(sg1->Lines.value(0),
                  w.Signal[1]->currentText() + (c.nodes ? QStringLiteral(", Node 003") : QString()))
            << c.connection << c.online << c.trendOffline;
        delete w.TrendPreview();
    }
    // TrendOffline is restored to the SetUp value for the rest of the test.
    TrendOffline = false;
}

TEST_F(TrendExport, TheExportEntriesSitUnderExportTrend) {
    ASSERT_NE(w.Export1->menu(), nullptr);
    QStringList texts;
    for (QAction *a : w.Export1->menu()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&Enhanced Metafile (*.WMF)"),
                                  QStringLiteral("Bitmap (*.BMP)"), QStringLiteral("JPEG File (*.JPG)")}));
    EXPECT_EQ(w.PrintBtn->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    const QString grab = qEnvironmentVariable("K7_GRAB_DIR");
    if (!grab.isEmpty()) {
        // Export is enabled only for the grabbed picture of the window.
        w.Export1->setEnabled(true);
        w.grab().save(grab + QStringLiteral("/trend-window.png"));
        if (QMenu *trending = w.findChild<QMenu *>(QStringLiteral("TrendingMenu"))) {
            trending->adjustSize();
            trending->grab().save(grab + QStringLiteral("/trend-menu.png"));
        }
        w.Export1->menu()->adjustSize();
        w.Export1->menu()->grab().save(grab + QStringLiteral("/trend-export-menu.png"));
    }
}

TEST_F(TrendExport, AnEmptyChartExportsAndPrintsAndPrintingStopsThePlayback) {
    // With no points at all, every export must still write a readable file.
    w.OSC1->ClearData();
    ASSERT_EQ(w.OSC1->PointCount(), 0);
    for (QAction *a : {w.METAFILE, w.BITMAP, w.JPEG}) {
        msgs.ExpectSaveFile(Path(QStringLiteral("empty")));
        a->trigger();
    }
    EXPECT_EQ(U32(Read(Path(QStringLiteral("empty.WMF"))), 40), 0x464D4520u);
    EXPECT_FALSE(QImage(Path(QStringLiteral("empty.BMP")), "BMP").isNull());
    EXPECT_TRUE(ReadJpegHeader(Read(Path(QStringLiteral("empty.JPG")))).read);

    int stops = 0;
    // Printing must call StopAutoPlayback exactly once.
    w.StopAutoPlayback = [&stops] { ++stops; };
    msgs.Expect(MsgKind::Confirmation, InfoQuestion, MsgResult::No);
    w.PrintBtn->trigger();
    EXPECT_EQ(stops, 1);
    ASSERT_NE(w.TrendPreview(), nullptr);
    // The empty chart still makes a one-page report.
    EXPECT_EQ(w.TrendPreview()->Preview->pageCount(), 1);
    delete w.TrendPreview();
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(TrendExport, APrintPictureThatCannotBeSavedSafelyGivesTheErrorAndNoReport) {
    const QString picture = TrendPrintPictureName();
    ASSERT_FALSE(picture.isEmpty());
    // Removes any earlier picture, so the planted link or folder takes its name.
    QFile::remove(picture);
    const QString outside = Path(QStringLiteral("outside.txt"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // A link planted in its place is never followed; a folder of its name takes no file.
    for (const bool link : {true, false}) {
        // First pass: a link to outside.txt planted at the picture's name. Second pass: a folder
        // of that name. Both must give the build error and no preview.
        ASSERT_TRUE(link ? QFile::link(outside, picture) : QDir().mkdir(picture));
        msgs.Expect(MsgKind::Error, QStringLiteral("An error occurred building the Trend Recorder report!"));
        w.PrintBtn->trigger();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(w.TrendPreview(), nullptr);
        EXPECT_FALSE(w.TrendPreviewOpen);
        // The link's target keeps its content, so the link was not written through.
        EXPECT_EQ(Read(outside), QByteArray("keep"));
        // Removes what was planted, so the next pass can plant its own.
        link ? QFile::remove(picture) : QDir().rmdir(picture);
    }
}

TEST_F(TrendExport, LongSignalLabelsOfTheRightColumnStayOnThePage) {
    ConnectionType = 1;
    CommOnline = true;
    const QString longName = QStringLiteral("Output Frequency Reference After Soft Start And Limits");
    for (int n = 1; n <= 6; ++n) {
        auto *node = new QComboBox(&w);
        node->addItem(QStringLiteral("Node 017"));
        w.NODE[size_t(n)] = node;
        w.Signal[size_t(n)]->addItem(longName);
        w.Signal[size_t(n)]->setCurrentIndex(w.Signal[size_t(n)]->count() - 1);
    }
    msgs.Expect(MsgKind::Confirmation, InfoQuestion, MsgResult::No);
    w.PrintBtn->trigger();
    ASSERT_NE(w.TrendPreview(), nullptr);
    const double dpi = 72;
    const QImage page = RenderReportImage(w.TrendPreview()->Pages(), dpi);
    ASSERT_FALSE(page.isNull());
    // The form is 697 px of 96 per inch wide, centred on the sheet: nothing is drawn right of it.
    const double right = (8.5 + 697.0 / 96) / 2;
    // The strip right of the form's edge, 2 px in, over the signal rows from 4.5 in to 6 in, must
    // hold nothing near black; tolerance 200 also catches grey, smoothed text.
    const QRect margin(int(right * dpi) + 2, int(4.5 * dpi), page.width() - int(right * dpi) - 2,
                       int(1.5 * dpi));
    EXPECT_FALSE(HasColour(page, Qt::black, margin, 200)) << "a label runs past the form's edge";
    // The labels of both columns still show, cut inside their place.
    const QRect rightColumn(int(4.4 * dpi), int(4.5 * dpi), int((right - 4.4) * dpi), int(1.5 * dpi));
    EXPECT_TRUE(HasColour(page, Qt::black, rightColumn, 200));
    w.TrendPreview()->close();
    QCoreApplication::processEvents();
}
