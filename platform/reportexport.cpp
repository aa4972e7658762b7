/*
 * Turns a laid-out report into file bytes in one of several formats and saves them. ExportReport
 * builds plain text, RTF, HTML, XHTML and XLS from the report's ReportContent alone, and passes
 * any other format to ExportReportPages. ExportReportPages paints the pages themselves: PDF goes
 * straight into a SafeSave temporary file; BMP, GIF and JPEG come from one tall image of all pages
 * at ReportImageDpi, reduced to 256 grey levels; WMF and EMF come from a metafile recording with
 * the pages stacked top to bottom. Each export path gathers its reason in a local string and
 * copies it to `*error` only on failure, and only when `error` is given.
 */
#include "platform/reportexport.h"

#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/safesave.h"
#include "platform/textcodec.h"
#include "platform/xlswriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamWriter>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>

namespace {
// Only trailing white space goes; leading blanks stay. "ab  " gives "ab", and an all-blank string
// gives an empty one.
QString TrimRight(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// ---- Text

QByteArray Crlf(const QStringList &lines) {
    // Each line is trimmed, encoded in Windows-1252 and ended by CR LF, the last line included; an
    // empty list gives no bytes.
    QByteArray out;
    for (const QString &line : lines)
        out += EncodeWindows1252(TrimRight(line)) + "\r\n";
    return out;
}

// ---- HTML

QString Escape(const QString &s) {
    // Trims before escaping, so trailing blanks never reach the HTML.
    return TrimRight(s).toHtmlEscaped();
}

// Shared by the HTML and XHTML exports. `white-space: pre` on cells keeps the blanks inside a
// cell's text as typed.
const char *const HtmlStyle = "body { font-family: Arial, Helvetica, sans-serif; font-size: 10pt; }\n"
                              "h1 { font-size: 20pt; font-weight: normal; margin: 0; }\n"
                              "h2 { font-size: 12pt; margin: 0.3em 0 0 0; }\n"
                              "th { font-size: 12pt; text-align: left; padding-right: 2em; }\n"
                              "td { font-size: 8pt; white-space: pre; padding-right: 2em; }\n"
                              "p.footer { margin-top: 1em; }\n";

// ---- RTF

QByteArray RtfText(const QString &text) {
    QByteArray out;
    const QString t = TrimRight(text);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        // These three are RTF's control characters, so each is written behind a backslash.
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == '\n' || c == '\r') {
            out += "\\line ";
        } else if (c >= 0x20 && c < 0x80) {
            out += char(c);
        } else {
            // For other characters, code page 1252 is tried first. An encoded byte of 0xE9 is
            // written as \'e9; the right-justify keeps small values at two hex digits.
            const QByteArray b = EncodeWindows1252(QStringView(t).mid(i, 1));
            if (b != "?" && c >= 0x20) {
                out += "\\'" + QByteArray::number(quint8(b.at(0)), 16).rightJustified(2, '0');
            } else {
                // Outside the code page: the character by number, '?' for readers that do not know it.
                out += "\\u" + QByteArray::number(qint16(c)) + "?";
            }
        }
    }
    return out;
}

// ---- Images

// Eight-bit grey levels: the report is black on white, antialiased.
QImage GreyIndexed(const QImage &page) {
    // Entry i of the palette is grey level i, so each pixel byte is both its palette index and its
    // grey level. The GIF, JPEG and BMP writers then read the scan lines as they are. A null image
    // means the allocation failed; callers check for it.
    QImage out(page.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    out.setColorTable(table);
    // Converting to RGB32 lets each scan line be read as an array of QRgb; the copy is skipped
    // when the page already has that format.
    const QImage rgb =
        page.format() == QImage::Format_RGB32 ? page : page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            line[x] = uchar(qGray(in[x]));
    }
    return out;
}

// This is giflib's write callback. UserData is the QByteArray handed to EGifOpen. It appends the
// data and reports every byte as written, so giflib never sees a short write.
int GifOutput(GifFileType *gif, const GifByteType *data, int length) {
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), length);
    return length;
}

bool GifBytes(const QImage &grey, QByteArray &out, QString &error) {
    // GIF stores its sizes in 16-bit fields. The image holds all pages, so at 100 dpi sixty
    // 11-inch pages (66000 pixels) would already be too tall.
    if (grey.width() > 65535 || grey.height() > 65535) {
        error = QStringLiteral("The report is too long for one GIF picture.");
        return false;
    }
    int code = 0;
    GifFileType *gif = EGifOpen(&out, GifOutput, &code);
    if (!gif) {
        error = QString::fromUtf8(GifErrorString(code));
        return false;
    }
    // Builds the same grey ramp as GreyIndexed, so pixel bytes carry over unchanged.
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    ColorMapObject *map = GifMakeMapObject(256, colors);
    // Colour resolution is 8 bits and the background is index 255, white in this ramp. The image
    // is not interlaced and has no local map. The && chain stops at the first failing call.
    bool ok = map && EGifPutScreenDesc(gif, grey.width(), grey.height(), 8, 255, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, grey.width(), grey.height(), false, nullptr) == GIF_OK;
    // The scan line is copied into a buffer of exactly `width` bytes. This drops QImage's row
    // padding and gives EGifPutLine the non-const pointer it takes.
    std::vector<GifPixelType> line(size_t(grey.width()));
    for (int y = 0; ok && y < grey.height(); ++y) {
        std::memcpy(line.data(), grey.constScanLine(y), line.size());
        ok = EGifPutLine(gif, line.data(), grey.width()) == GIF_OK;
    }
    // The error is read from `gif` here, before EGifCloseFile frees it.
    if (!ok)
        error = QString::fromUtf8(GifErrorString(gif->Error));
    // The close is always done so that `gif` is released. Its failure is reported only when
    // nothing failed earlier, so the first error is the one the caller sees.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        error = QString::fromUtf8(GifErrorString(code));
    }
    GifFreeMapObject(map);
    return ok;
}

// libjpeg's own handler ends the process; this one returns to the caller with the message.
struct JpegError {
    // `mgr` must stay the first member: libjpeg hands JpegErrorExit a pointer to it, and that
    // pointer is cast back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};
// libjpeg expects error_exit never to return. This handler formats the message into the struct and
// jumps back to the setjmp in JpegCompress.
void JpegErrorExit(j_common_ptr cinfo) {
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->back, 1);
}
// Warnings and trace messages are dropped.
void JpegSilent(j_common_ptr, int) {}

// Only plain data lives in this frame, so that the jump back leaves nothing undone.
bool JpegCompress(const unsigned char *pixels, int width, int height, int stride, int components, int quality,
                  unsigned char **buffer, unsigned long *size, char *message) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegSilent;
    err.message[0] = 0;
    // setjmp returns nonzero only when JpegErrorExit has jumped here. The compressor is destroyed
    // and the message copied out. `*buffer` may already hold memory, which the caller frees either
    // way.
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates `*buffer` and grows it as needed; the caller must release it with free.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Must come after in_color_space, since the defaults are chosen from the colour space.
    jpeg_set_defaults(&cinfo);
    // Baseline tables whatever the quality; colour pictures also get Huffman tables of their own.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (components == 3) {
        cinfo.optimize_coding = TRUE;
        cinfo.dct_method = JDCT_ISLOW;
        // Full colour resolution: thin coloured traces keep their colour.
        for (int i = 0; i < cinfo.num_components; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    // Writes 1 into the JFIF header's density unit field, so the X and Y densities below are read
    // as dots per inch.
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = cinfo.Y_density = UINT16(ReportImageDpi);
    jpeg_start_compress(&cinfo, TRUE);
    // Rows are fed one at a time with `stride` as the step, because QImage rows are padded to four
    // bytes: a grey image 850 pixels wide has a stride of 852.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * size_t(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The grey image is compressed as one component at quality 90. On failure `out` is left untouched
// and `error` gets libjpeg's message.
bool JpegBytes(const QImage &grey, QByteArray &out, QString &error) {
    if (grey.width() > JPEG_MAX_DIMENSION || grey.height() > JPEG_MAX_DIMENSION) {
        error = QStringLiteral("The report is too long for one JPEG picture.");
        return false;
    }
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = JpegCompress(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()), 1,
                                 90, &buffer, &size, message);
    if (ok)
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    else
        error = QString::fromLocal8Bit(message);
    // Freed on failure too, since libjpeg may have allocated the buffer before failing; free on
    // nullptr does nothing.
    std::free(buffer);
    return ok;
}

} // namespace

bool ColourJpegBytes(const QImage &image, int quality, QByteArray &out, QString *error) {
    // RGB888 stores R, G and B bytes in the order JCS_RGB expects. A null conversion is taken to
    // mean that memory ran out.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QString why;
    bool ok = false;
    if (rgb.isNull()) {
        why = QStringLiteral("Not enough memory for the picture.");
    } else if (rgb.width() > JPEG_MAX_DIMENSION || rgb.height() > JPEG_MAX_DIMENSION) {
        why = QStringLiteral("The picture is too large for JPEG.");
    } else {
        unsigned char *buffer = nullptr;
        unsigned long size = 0;
        char message[JMSG_LENGTH_MAX] = {};
        // `quality` goes unchanged to jpeg_set_quality; `out` is only written on success.
        ok = JpegCompress(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), 3, quality,
                          &buffer, &size, message);
        if (ok)
            out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
        else
            why = QString::fromLocal8Bit(message);
        std::free(buffer);
    }
    if (!ok && error)
        *error = why;
    return ok;
}

bool ColourBmpBytes(const QImage &image, QByteArray &out, QString *error) {
    // Qt writes every picture that has no colour table as 24 bits a pixel.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The BMP bytes go straight into `out` through a QBuffer.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    // The writer is only called when the conversion gave an image, so the error message can tell
    // lack of memory from a writer failure.
    const bool ok = !rgb.isNull() && writer.write(rgb);
    if (!ok && error)
        *error = rgb.isNull() ? QStringLiteral("Not enough memory for the picture.") : writer.errorString();
    return ok;
}

QString WithExportExtension(const QString &name, const QString &extension) {
    QString result = name;
    // A dot counts as an extension only after the last '/'. "dir.v2/report" has nameStart 7 and
    // dot 3, so it becomes "dir.v2/report.pdf" with no warning.
    const int nameStart = int(result.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(result.lastIndexOf(QLatin1Char('.')));
    if (dot >= nameStart) {
        const QString typed = result.mid(dot);
        // With extension ".RTF", both "a.RTF" and "a.rtf" pass quietly, but "a.Rtf" warns. The
        // typed extension is replaced even when it matches, so the result always ends in
        // `extension` exactly.
        if (typed != extension && typed != extension.toLower())
            ShowWarning(
                QStringLiteral("The Extension specified does not match the export file extension, the "
                               "program will automatically update the specified extension to the "
                               "correct export extension."));
        result.truncate(dot);
    }
    return result + extension;
}

QByteArray ReportPlainText(const ReportContent &c) {
    QStringList lines;
    lines << c.Title << QString() << c.InformationHeading;
    lines += c.Information;
    lines << QString() << c.ProjectLabel;
    // Each column is as wide as its longest trimmed text, heading included.
    std::array<qsizetype, 3> width = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        width[size_t(i)] = TrimRight(c.Headings[size_t(i)]).size();
    for (const ReportRowTexts &row : c.Rows)
        for (int i = 0; i < 3; ++i)
            width[size_t(i)] = std::max(width[size_t(i)], TrimRight(row[size_t(i)]).size());
    // The first two columns are padded to their width plus 2; the last is not padded. With widths
    // 5, 3, 7 the row "ab","c","d" becomes "ab     c    d".
    auto line = [&](const ReportRowTexts &r) {
        return TrimRight(r[0]).leftJustified(width[0] + 2) + TrimRight(r[1]).leftJustified(width[1] + 2) +
               TrimRight(r[2]);
    };
    lines << line(c.Headings);
    // The rule spans all three widths plus the two 2-blank gaps: widths 5, 3, 7 give 19 dashes.
    lines << QString(width[0] + width[1] + width[2] + 4, QLatin1Char('-'));
    for (const ReportRowTexts &row : c.Rows)
        lines << line(row);
    lines << QString() << QStringLiteral("Date: ") + c.DateText << QStringLiteral("Time: ") + c.TimeText
          << c.FooterLine;
    return Crlf(lines);
}

QByteArray ReportHtml(const ReportContent &c) {
    QString h;
    // The meta tag declares UTF-8 to match the toUtf8 at the end.
    h += QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                        "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>\n<head>\n"
                        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n");
    h += QStringLiteral("<title>") + Escape(c.Title) +
         QStringLiteral("</title>\n<style type=\"text/css\">\n") + QString::fromLatin1(HtmlStyle) +
         QStringLiteral("</style>\n</head>\n<body>\n");
    h += QStringLiteral("<h1>") + Escape(c.Title) + QStringLiteral("</h1>\n<hr>\n");
    h += QStringLiteral("<h2>") + Escape(c.InformationHeading) + QStringLiteral("</h2>\n<p>");
    // Information lines are joined by <br>, with none before the first line.
    for (qsizetype i = 0; i < c.Information.size(); ++i)
        h += (i ? QStringLiteral("<br>\n") : QString()) + Escape(c.Information[i]);
    h += QStringLiteral("</p>\n<h2>") + Escape(c.ProjectLabel) +
         QStringLiteral("</h2>\n<table>\n<thead>\n<tr>");
    for (const QString &heading : c.Headings)
        h += QStringLiteral("<th>") + Escape(heading) + QStringLiteral("</th>");
    h += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (const ReportRowTexts &row : c.Rows) {
        h += QStringLiteral("<tr>");
        for (const QString &cell : row)
            h += QStringLiteral("<td>") + Escape(cell) + QStringLiteral("</td>");
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</tbody>\n</table>\n<p class=\"footer\"><b>Date:</b> ") + Escape(c.DateText) +
         QStringLiteral("<br>\n<b>Time:</b> ") + Escape(c.TimeText) + QStringLiteral("</p>\n<p>") +
         Escape(c.FooterLine) + QStringLiteral("</p>\n</body>\n</html>\n");
    return h.toUtf8();
}

QByteArray ReportXhtml(const ReportContent &c) {
    QByteArray out;
    // QXmlStreamWriter escapes the text itself, so fields are only trimmed here.
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeDTD(QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"));
    x.writeStartElement(QStringLiteral("html"));
    x.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    // Both the XML and the HTML form of the language attribute are written.
    x.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("en"));
    x.writeAttribute(QStringLiteral("lang"), QStringLiteral("en"));
    x.writeStartElement(QStringLiteral("head"));
    x.writeEmptyElement(QStringLiteral("meta"));
    x.writeAttribute(QStringLiteral("http-equiv"), QStringLiteral("Content-Type"));
    x.writeAttribute(QStringLiteral("content"), QStringLiteral("text/html; charset=utf-8"));
    x.writeTextElement(QStringLiteral("title"), TrimRight(c.Title));
    x.writeStartElement(QStringLiteral("style"));
    x.writeAttribute(QStringLiteral("type"), QStringLiteral("text/css"));
    x.writeCharacters(QString::fromLatin1(HtmlStyle));
    x.writeEndElement();
    x.writeEndElement(); // head
    x.writeStartElement(QStringLiteral("body"));
    x.writeTextElement(QStringLiteral("h1"), TrimRight(c.Title));
    x.writeEmptyElement(QStringLiteral("hr"));
    x.writeTextElement(QStringLiteral("h2"), TrimRight(c.InformationHeading));
    x.writeStartElement(QStringLiteral("p"));
    for (qsizetype i = 0; i < c.Information.size(); ++i) {
        if (i)
            x.writeEmptyElement(QStringLiteral("br"));
        x.writeCharacters(TrimRight(c.Information[i]));
    }
    x.writeEndElement();
    x.writeTextElement(QStringLiteral("h2"), TrimRight(c.ProjectLabel));
    x.writeStartElement(QStringLiteral("table"));
    x.writeStartElement(QStringLiteral("thead"));
    x.writeStartElement(QStringLiteral("tr"));
    for (const QString &heading : c.Headings)
        x.writeTextElement(QStringLiteral("th"), TrimRight(heading));
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("tbody"));
    if (c.Rows.empty()) { // a body needs one row
        x.writeStartElement(QStringLiteral("tr"));
        for (int i = 0; i < 3; ++i)
            x.writeTextElement(QStringLiteral("td"), QString());
        x.writeEndElement();
    }
    for (const ReportRowTexts &row : c.Rows) {
        x.writeStartElement(QStringLiteral("tr"));
        for (const QString &cell : row)
            x.writeTextElement(QStringLiteral("td"), TrimRight(cell));
        x.writeEndElement();
    }
    x.writeEndElement(); // tbody
    x.writeEndElement(); // table
    x.writeStartElement(QStringLiteral("p"));
    x.writeAttribute(QStringLiteral("class"), QStringLiteral("footer"));
    x.writeTextElement(QStringLiteral("b"), QStringLiteral("Date:"));
    x.writeCharacters(QStringLiteral(" ") + TrimRight(c.DateText));
    x.writeEmptyElement(QStringLiteral("br"));
    x.writeTextElement(QStringLiteral("b"), QStringLiteral("Time:"));
    x.writeCharacters(QStringLiteral(" ") + TrimRight(c.TimeText));
    x.writeEndElement();
    x.writeTextElement(QStringLiteral("p"), TrimRight(c.FooterLine));
    x.writeEndElement(); // body
    x.writeEndElement(); // html
    x.writeEndDocument();
    return out;
}

QByteArray ReportRtf(const ReportContent &c) {
    QByteArray r;
    r += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n";
    // Sizes are in twips: 12240 by 15840 is 8.5 by 11 inches at 1440 per inch, and 720 gives
    // half-inch margins.
    r += "\\paperw12240\\paperh15840\\margl720\\margr720\\margt720\\margb720\n";
    // \fs counts half-points: fs40 is 20 pt, matching the HTML h1. fs24, fs20 and fs16 below give
    // the 12, 10 and 8 pt of the style sheet.
    r += "{\\pard\\plain\\f0\\fs40 " + RtfText(c.Title) + "\\par}\n";
    // An empty small paragraph with a bottom border draws the rule under the title.
    r += "{\\pard\\plain\\brdrb\\brdrs\\brdrw10\\brsp20\\fs8 \\par}\n";
    r += "{\\pard\\plain\\f0\\b\\fs24 " + RtfText(c.InformationHeading) + "\\par}\n";
    r += "{\\pard\\plain\\f0\\fs20 ";
    for (qsizetype i = 0; i < c.Information.size(); ++i)
        r += (i ? "\\line " : "") + RtfText(c.Information[i]);
    r += "\\par}\n";
    r += "{\\pard\\plain\\f0\\b\\fs24 " + RtfText(c.ProjectLabel) + "\\par}\n";
    // Three cells ending at 3.5 in, 5.17 in and the right margin.
    const QByteArray rowDef = "\\trowd\\trgaph72\\trleft0\\cellx5040\\cellx7445\\cellx10800\n";
    // RTF needs the row definition before every row, so rowDef is repeated for the headings and
    // each data row.
    r += rowDef + "\\pard\\plain\\intbl\\f0\\b\\fs24 ";
    for (const QString &heading : c.Headings)
        r += RtfText(heading) + "\\cell ";
    r += "\\row\n";
    for (const ReportRowTexts &row : c.Rows) {
        r += rowDef + "\\pard\\plain\\intbl\\f0\\fs16 ";
        for (const QString &cell : row)
            r += RtfText(cell) + "\\cell ";
        r += "\\row\n";
    }
    r += "\\pard\\plain\\f0\\fs20\\sb200 {\\b Date:} " + RtfText(c.DateText) + "\\line {\\b Time:} " +
         RtfText(c.TimeText) + "\\par\n";
    // \qc centres the footer line, as on the printed page.
    r += "\\pard\\plain\\qc\\f0\\fs20 " + RtfText(c.FooterLine) + "\\par\n}\n";
    return r;
}

QByteArray ReportXls(const ReportContent &c) {
    XlsSheet sheet;
    sheet.Name = QStringLiteral("Report");
    // Each row also pushes a bold flag, so BoldRows stays the same length as Rows.
    auto add = [&](std::vector<QString> cells, bool bold) {
        for (QString &cell : cells)
            cell = TrimRight(cell);
        sheet.Rows.push_back(std::move(cells));
        sheet.BoldRows.push_back(bold);
    };
    add({c.Title}, false);
    add({}, false);
    add({c.InformationHeading}, true);
    for (const QString &line : c.Information)
        add({line}, false);
    add({}, false);
    add({c.ProjectLabel}, true);
    add({c.Headings[0], c.Headings[1], c.Headings[2]}, true);
    // Widths start at 20, 12 and 12 and grow to the longest trimmed data cell plus 2; headings are
    // not counted. A 30-character first cell gives 32. They are then capped at 80, 60 and 60.
    std::array<int, 3> width = {20, 12, 12};
    for (const ReportRowTexts &row : c.Rows) {
        add({row[0], row[1], row[2]}, false);
        for (size_t i = 0; i < 3; ++i)
            width[i] = std::max(width[i], int(TrimRight(row[i]).size()) + 2);
    }
    add({}, false);
    add({QStringLiteral("Date:"), c.DateText}, false);
    add({QStringLiteral("Time:"), c.TimeText}, false);
    add({c.FooterLine}, false);
    sheet.ColumnWidths = {std::min(width[0], 80), std::min(width[1], 60), std::min(width[2], 60)};
    return XlsWorkbook(sheet);
}

bool ExportReport(const ReportLayout &layout, ReportFormat format, const QString &fileName, QString *error) {
    QString why;
    QByteArray bytes;
    bool ok = true;
    const ReportContent &c = layout.Content();
    switch (format) {
    case ReportFormat::Text:
        bytes = ReportPlainText(c);
        break;
    case ReportFormat::Rtf:
        bytes = ReportRtf(c);
        break;
    case ReportFormat::Html:
        bytes = ReportHtml(c);
        break;
    case ReportFormat::Xhtml:
        bytes = ReportXhtml(c);
        break;
    case ReportFormat::Xls:
        bytes = ReportXls(c);
        // An empty workbook from XlsWorkbook is taken to mean that the content did not fit.
        if (bytes.isEmpty()) {
            ok = false;
            why = QStringLiteral("The report is too large for one workbook.");
        }
        break;
    default:
        // Page formats go to the painted-page export, which sets `error` itself.
        return ExportReportPages(layout, format, fileName, error);
    }
    if (ok)
        ok = SaveFileSafely(fileName, bytes, &why);
    if (!ok && error)
        *error = why;
    return ok;
}

bool IsPageFormat(ReportFormat format) {
    // True for the formats that are painted from the pages rather than built from the content.
    switch (format) {
    case ReportFormat::Pdf:
    case ReportFormat::Bmp:
    case ReportFormat::Gif:
    case ReportFormat::Jpeg:
    case ReportFormat::Wmf:
    case ReportFormat::Emf:
        return true;
    default:
        return false;
    }
}

bool ExportReportPages(const ReportPages &layout, ReportFormat format, const QString &fileName,
                       QString *error) {
    QString why;
    QByteArray bytes;
    bool ok = true;
    switch (format) {
    case ReportFormat::Pdf: {
        // Straight into the temporary file: the pages are never held twice.
        SafeSave file(fileName);
        if (!file.Open()) {
            ok = false;
            why = file.ErrorString();
            break;
        }
        {
            QPdfWriter pdf(&file.Device());
            // 1200 units per inch for the PDF's drawing.
            pdf.setResolution(1200);
            pdf.setCreator(QStringLiteral("K7 Link Software"));
            pdf.setTitle(layout.DocumentTitle());
            ok = PaintReportPages(layout, pdf);
        }
        if (!ok)
            why = QStringLiteral("The pages could not be painted."); // dropped with `file`
        else if (!file.Commit()) {
            ok = false;
            why = file.ErrorString();
        }
        // The PDF returns here and never reaches SaveFileSafely below.
        if (!ok && error)
            *error = why;
        return ok;
    }
    case ReportFormat::Bmp:
    case ReportFormat::Gif:
    case ReportFormat::Jpeg: {
        // All pages are rendered as one tall image. A null render and a failed grey conversion get
        // the same message.
        const QImage page = RenderReportImage(layout, ReportImageDpi);
        const QImage grey = page.isNull() ? QImage() : GreyIndexed(page);
        if (grey.isNull()) {
            ok = false;
            why = QStringLiteral("Not enough memory for the picture.");
        } else if (format == ReportFormat::Gif) {
            ok = GifBytes(grey, bytes, why);
        } else if (format == ReportFormat::Jpeg) {
            ok = JpegBytes(grey, bytes, why);
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImage bmp = grey;
            // Pixels per inch are turned into the pixels per metre that BMP stores: 100 dpi /
            // 0.0254 gives 3937.
            bmp.setDotsPerMeterX(int(std::lround(ReportImageDpi / 0.0254)));
            bmp.setDotsPerMeterY(bmp.dotsPerMeterX());
            QImageWriter writer(&buffer, "BMP");
            ok = writer.write(bmp);
            if (!ok)
                why = writer.errorString();
        }
        break;
    }
    case ReportFormat::Wmf:
    case ReportFormat::Emf: {
        // One metafile frame holds all the pages, in units of 1/720 inch.
        const QSizeF page = ReportPages::PageSizeInches();
        MetafileRecorder recorder(QSizeF(page.width(), page.height() * layout.PageCount()),
                                  ReportUnitsPerInch);
        QPainter painter(&recorder);
        for (int i = 0; i < layout.PageCount(); ++i) {
            painter.save();
            // Page i is moved down by i × 11 in × 720 = i × 7920 units. save and restore keep each
            // translation to its own page.
            painter.translate(0, i * page.height() * ReportUnitsPerInch);
            // Painting at 720 dpi makes the layout's units map 1:1 onto the recorder's.
            layout.PaintPage(painter, i, ReportUnitsPerInch, ReportUnitsPerInch);
            painter.restore();
        }
        // The painter is ended before the recording is converted.
        painter.end();
        bytes = format == ReportFormat::Wmf ? recorder.ToWmf() : recorder.ToEmf();
        break;
    }
    default:
        // A format that is neither a page format nor handled by ExportReport ends here, for
        // example a text format asked of a FormLayout.
        ok = false;
        why = QStringLiteral("A form has no text export.");
        break;
    }
    if (ok)
        ok = SaveFileSafely(fileName, bytes, &why);
    if (!ok && error)
        *error = why;
    return ok;
}
