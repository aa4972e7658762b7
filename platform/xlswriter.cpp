/*
 * Writes one sheet as a BIFF8 workbook stream wrapped in a compound document. XlsWorkbook first
 * gathers each distinct non-empty cell text into a shared string table. It then writes the
 * workbook globals (fonts, formats, the sheet's directory record, the string table and its index),
 * and after them the sheet, whose cells refer to strings by index. The sheet's start offset is
 * known only once the globals are written, so it is patched in afterwards. CompoundDocument lays
 * the finished stream out as a file with one plain sector chain.
 */
#include "platform/xlswriter.h"

#include <QHash>

#include <algorithm>

namespace {
// Appends little-endian integers to a growing buffer; put32At overwrites four bytes already
// written, for a field known only later.
class Biff {
public:
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v) {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v) {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void put32At(qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    }
    // One record: number, length, data.
    void Record(quint16 number, const QByteArray &data) {
        u16(number);
        u16(quint16(data.size()));
        bytes += data;
    }
};

// Packs 16-bit words, little-endian, as one record's data.
QByteArray Data(std::initializer_list<quint16> words) {
    Biff b;
    for (const quint16 w : words)
        b.u16(w);
    return b.bytes;
}

// Text as UTF-16 with its option byte; `lengthBytes` 1 or 2 for the character count before it.
QByteArray UnicodeString(const QString &text, int lengthBytes) {
    // Example: "Arial" with lengthBytes 1 gives the count 5, the option byte, then ten bytes of
    // text, twelve bytes in all.
    Biff b;
    if (lengthBytes == 1)
        b.u8(quint8(text.size()));
    else
        b.u16(quint16(text.size()));
    b.u8(0x01); // two bytes per character
    for (const QChar c : text)
        b.u16(c.unicode());
    return b.bytes;
}

constexpr quint16 RecBof = 0x0809, RecEof = 0x000A, RecCodepage = 0x0042, RecWindow1 = 0x003D,
                  RecFont = 0x0031, RecXf = 0x00E0, RecStyle = 0x0293, RecBoundSheet = 0x0085,
                  RecSst = 0x00FC, RecContinue = 0x003C, RecExtSst = 0x00FF, RecDimensions = 0x0200,
                  RecColInfo = 0x007D, RecWindow2 = 0x023E, RecLabelSst = 0x00FD;
// The most data one record may carry; shared strings beyond it go on in CONTINUE records.
constexpr int MaxRecordData = 8224;
// Cells longer than this are cut, so that no shared string ever has to be split over two records.
constexpr int MaxCellText = 4000;
// Indices of the XF records written below: fifteen style XFs come first, so the plain cell XF is
// 15 and the bold one 16.
constexpr quint16 CellXf = 15, BoldCellXf = 16;

QByteArray Bof(quint16 kind) {
    Biff b;
    b.u16(0x0600); // BIFF8
    b.u16(kind);
    b.u16(0x0DBB), b.u16(0x07CC); // build and year of the format
    b.u32(0), b.u32(0x0006);
    return b.bytes;
}

QByteArray Font(bool bold) {
    Biff b;
    b.u16(200); // 10 pt in twips
    b.u16(0);
    b.u16(0x7FFF); // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0), b.u8(0), b.u8(2), b.u8(0), b.u8(0); // no escapement, no underline, swiss family
    b.bytes += UnicodeString(QStringLiteral("Arial"), 1);
    return b.bytes;
}

QByteArray Xf(quint16 font, bool style) {
    Biff b;
    b.u16(font);
    b.u16(0);                       // general number format
    b.u16(style ? 0xFFF5 : 0x0001); // style XF / cell XF locked, parent style 0
    b.u8(0x20);                     // aligned to the bottom
    b.u8(0), b.u8(0);
    b.u8(style ? 0xF4 : 0x00);
    b.u32(0), b.u32(0); // no borders
    b.u16(0x20C0);      // automatic pattern colours
    return b.bytes;
}
} // namespace

QByteArray XlsWorkbook(const XlsSheet &sheet) {
    // Shared strings in first-use order.
    QStringList strings;
    // Maps each distinct text to its place in strings; total counts every non-empty cell,
    // duplicates included, for the table's header.
    QHash<QString, quint32> index;
    quint32 total = 0;
    int lastRow = 0, lastCol = 0;
    for (size_t r = 0; r < sheet.Rows.size(); ++r)
        for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
            // Cut to MaxCellText here and again where the cells are written, so both passes look
            // up the same text.
            const QString text = sheet.Rows[r][c].left(MaxCellText);
            if (text.isEmpty())
                continue;
            ++total;
            // One past the row and column of the last non-empty cell, as the dimensions record
            // takes them.
            lastRow = std::max(lastRow, int(r) + 1);
            lastCol = std::max(lastCol, int(c) + 1);
            if (!index.contains(text)) {
                index.insert(text, quint32(strings.size()));
                strings << text;
            }
        }

    Biff w;
    w.Record(RecBof, Bof(0x0005));
    w.Record(RecCodepage, Data({1200}));
    w.Record(RecWindow1, Data({0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}));
    for (int i = 0; i < 4; ++i)
        w.Record(RecFont, Font(false));
    w.Record(RecFont, Font(true)); // font 5: the fourth index is never used
    for (int i = 0; i < 15; ++i)
        w.Record(RecXf, Xf(0, true));
    w.Record(RecXf, Xf(0, false)); // 15: normal cells
    w.Record(RecXf, Xf(5, false)); // 16: bold cells
    w.Record(RecStyle, Data({0x8000, 0xFF00}));
    // The offset field is the first four bytes of the BOUNDSHEET data, just past its 4-byte header
    // at the current end; it stays zero until the globals are written.
    const qsizetype sheetOffsetAt = w.bytes.size() + 4;
    {
        Biff b;
        b.u32(0);
        b.u16(0);
        b.bytes += UnicodeString(sheet.Name.left(31), 1);
        w.Record(RecBoundSheet, b.bytes);
    }

    // Shared strings, split between strings where a record would grow too long; the index record
    // after them points at every eighth string (or fewer, so that it stays one record).
    const quint16 bucket = quint16(std::max<qsizetype>(8, (strings.size() + 1000) / 1000));
    struct Mark {
        quint32 streamPos;
        quint16 inRecord;
    };
    std::vector<Mark> marks;
    {
        Biff head;
        head.u32(total);
        head.u32(quint32(strings.size()));
        QByteArray data = head.bytes;
        quint16 number = RecSst;
        qsizetype recordStart = w.bytes.size();
        for (qsizetype i = 0; i < strings.size(); ++i) {
            const QByteArray s = UnicodeString(strings[i], 2);
            // A CONTINUE record starts only between strings, so no string is split; the size check
            // keeps a record from going out empty.
            if (data.size() + s.size() > MaxRecordData && data.size() > 0) {
                w.Record(number, data);
                number = RecContinue;
                data.clear();
                recordStart = w.bytes.size();
            }
            // The mark holds the string's position in the whole stream and its offset inside its
            // record, both counting the 4-byte record header; e.g. the first string follows the
            // header and the 8 count bytes, so inRecord is 12.
            if (i % bucket == 0)
                marks.push_back({quint32(recordStart + 4 + data.size()), quint16(4 + data.size())});
            data += s;
        }
        w.Record(number, data);
    }
    {
        Biff b;
        b.u16(bucket);
        for (const Mark &m : marks) {
            b.u32(m.streamPos);
            b.u16(m.inRecord);
            b.u16(0);
        }
        w.Record(RecExtSst, b.bytes);
    }
    w.Record(RecEof, QByteArray());

    // The sheet.
    w.put32At(sheetOffsetAt, quint32(w.bytes.size()));
    // The sheet's BOF starts at the offset just patched into BOUNDSHEET.
    w.Record(RecBof, Bof(0x0010));
    {
        Biff b;
        // Rows 0 to lastRow-1 and columns 0 to lastCol-1; both upper bounds are exclusive.
        b.u32(0), b.u32(quint32(lastRow));
        b.u16(0), b.u16(quint16(lastCol)), b.u16(0);
        w.Record(RecDimensions, b.bytes);
    }
    for (size_t c = 0; c < sheet.ColumnWidths.size() && c < 256; ++c) {
        // Widths are in 1/256 of a character: e.g. 12 gives 3072, after values outside 1 to 255
        // are clamped.
        const int width = std::clamp(sheet.ColumnWidths[c], 1, 255) * 256;
        w.Record(RecColInfo, Data({quint16(c), quint16(c), quint16(width), CellXf, 0, 0}));
    }
    w.Record(RecWindow2, Data({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}));
    // Rows past 65535 and columns past 255 are not written, though their texts are in the string
    // table.
    for (size_t r = 0; r < sheet.Rows.size() && r < 65536; ++r) {
        const bool bold = r < sheet.BoldRows.size() && sheet.BoldRows[r];
        for (size_t c = 0; c < sheet.Rows[r].size() && c < 256; ++c) {
            const QString text = sheet.Rows[r][c].left(MaxCellText);
            if (text.isEmpty())
                continue;
            Biff b;
            b.u16(quint16(r)), b.u16(quint16(c)), b.u16(bold ? BoldCellXf : CellXf);
            b.u32(index.value(text));
            w.Record(RecLabelSst, b.bytes);
        }
    }
    w.Record(RecEof, QByteArray());
    return CompoundDocument(QStringLiteral("Workbook"), w.bytes);
}

// ---- Compound document

namespace {
// Special FAT entries: a free sector, the end of a chain and a sector that holds the FAT itself;
// NoStream marks a missing directory link.
constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int MiniStreamCutoff = 4096;

// Writes one 128-byte directory entry: the name as 32 UTF-16 units, its byte length with the
// terminator, type, colour, left, right and child links, then start sector and size.
void DirEntry(Biff &b, const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
    const qsizetype at = b.bytes.size();
    for (int i = 0; i < 32; ++i)
        b.u16(i < name.size() ? name.at(i).unicode() : 0);
    b.u16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    b.u8(type);
    b.u8(1); // black
    b.u32(NoStream), b.u32(NoStream), b.u32(child);
    b.bytes.append(QByteArray(16 + 4 + 16, '\0')); // class, state bits, times
    b.u32(start);
    b.u32(size), b.u32(0);
    Q_ASSERT(b.bytes.size() - at == 128);
}
} // namespace

QByteArray CompoundDocument(const QString &name, QByteArray stream) {
    // A stream below the cutoff would belong in the mini stream; padding it keeps one plain chain.
    if (stream.size() < MiniStreamCutoff)
        stream.append(QByteArray(MiniStreamCutoff - stream.size(), '\0'));
    const quint32 streamSize = quint32(stream.size());
    if (stream.size() % SectorSize)
        stream.append(QByteArray(SectorSize - stream.size() % SectorSize, '\0'));
    const quint32 streamSectors = quint32(stream.size() / SectorSize);
    // One FAT entry is needed per sector, counting the FAT's own sectors and the directory's; e.g.
    // a 20000-byte stream pads to 40 sectors, and one FAT sector's 128 entries cover 1 + 1 + 40.
    quint32 fatSectors = 1;
    while (fatSectors * (SectorSize / 4) < fatSectors + 1 + streamSectors)
        ++fatSectors;
    if (fatSectors > 109)
        return QByteArray(); // beyond what the header's table of FAT sectors holds (about 7 MB)
    // Sectors go in this order: the FAT, then the one directory sector, then the stream.
    const quint32 dirSector = fatSectors, firstStream = fatSectors + 1;

    Biff h;
    h.bytes = QByteArray::fromHex("D0CF11E0A1B11AE1");
    h.bytes.append(QByteArray(16, '\0'));
    // Version 3, the little-endian byte order mark, sectors of 2^9 = 512 bytes and mini sectors of
    // 2^6 = 64 bytes.
    h.u16(0x003E), h.u16(0x0003), h.u16(0xFFFE), h.u16(9), h.u16(6);
    h.bytes.append(QByteArray(6, '\0'));
    h.u32(0), h.u32(fatSectors), h.u32(dirSector), h.u32(0), h.u32(MiniStreamCutoff);
    // No mini FAT and no extra FAT-index sectors: each starts at EndOfChain with a count of 0.
    h.u32(EndOfChain), h.u32(0), h.u32(EndOfChain), h.u32(0);
    // The header lists FAT sectors 0 to fatSectors-1 directly; its other slots out of 109 are
    // free.
    for (quint32 i = 0; i < 109; ++i)
        h.u32(i < fatSectors ? i : FreeSect);

    Biff fat;
    for (quint32 i = 0; i < fatSectors; ++i)
        fat.u32(FatSect);
    fat.u32(EndOfChain); // the directory
    for (quint32 i = 0; i < streamSectors; ++i)
        fat.u32(i + 1 < streamSectors ? firstStream + i + 1 : EndOfChain);
    while (fat.bytes.size() < qsizetype(fatSectors) * SectorSize)
        fat.u32(FreeSect);

    Biff dir;
    // The root's only child is entry 1; with no mini stream it has no start sector.
    DirEntry(dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    // The size recorded includes the padding up to the cutoff but not the padding to a whole
    // sector.
    DirEntry(dir, name.left(31), 2, NoStream, firstStream, streamSize);
    // Two empty entries fill out the directory sector: four entries of 128 bytes make 512.
    DirEntry(dir, QString(), 0, NoStream, 0, 0);
    DirEntry(dir, QString(), 0, NoStream, 0, 0);

    return h.bytes + fat.bytes + dir.bytes + stream;
}
