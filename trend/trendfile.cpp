/*
 * Writes and reads the trend file. TrendRecordFile holds one locked private folder under the
 * temporary folder. It writes a header into a unique sibling file and renames that file over the
 * recording's name, then appends each data line with WriteAll, which truncates back to where it
 * started when a write fails. TrendFileReader::ReadTrendFileHeader reads lines as bytes and tries
 * FastDataLine on the recorder's fixed layout first. Other lines are decoded and passed to
 * ClassifyTrendFileLine, whose current section decides how the following lines are parsed. The
 * signal and data sections are refused until the flash number and drive type have been seen, and
 * each error ends the read with a message.
 */
#include "trend/trendfile.h"

#include "model/drivesize.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/textcodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

namespace {
const QString FileError = QStringLiteral("TREND RECORDER DATA FILE ERROR!");

// Zero means success and returns false. Any other code shows the generic file error warning and
// returns true; every call in this file passes 1, so each call shows it.
bool CheckTrendIOResult(int code) {
    if (code == 0)
        return false;
    MessageDlg(FileError, MsgKind::Warning, MsgButtons::OK);
    return true;
}

// A unit must not end its field early, nor its line.
QString UnitField(const QString &unit) {
    // Example: "m/s;" becomes "m/s". An empty unit stays empty and is written as "U1=;".
    QString u;
    for (QChar c : unit)
        if (c != QLatin1Char(';') && c.isPrint())
            u += c;
    return u;
}

// The plain decimal form of the file: blanks, an optional sign, digits with at most one point.
// Exponents, "inf", "nan" and hexadecimal are no numbers of a trend file.
std::optional<double> FileNumber(const QString &text) {
    // Trace: " -12.5 " starts at the '-', counts 3 digits and one point, ends before the trailing
    // blanks, and converts "-12.5". "1.2.3" stops at the second point, so i != n and it is
    // refused. "." has no digit and is refused. "5." is accepted.
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    int end = i;
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (digits == 0 || i != n)
        return std::nullopt;
    bool ok = false;
    // The C locale reads '.' as the decimal point whatever the system locale is, so files read the
    // same on every machine.
    const double v = QLocale::c().toDouble(QStringView(text).mid(start, end - start), &ok);
    // The finite check keeps any out-of-range conversion from becoming a stored value.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Upper-cased character by character, so that every position stays where it was.
QString UpperSamePositions(const QString &s) {
    // Whole-string upper-casing may map one character to several. FieldLine finds offsets in the
    // upper-cased text and cuts the original line at them, so the two must stay aligned.
    QString u = s;
    for (QChar &c : u)
        c = c.toUpper();
    return u;
}

// The plain form the recorder writes: blanks, an optional minus, digits and at most one point with
// digits on both sides. Anything else goes the general way.
bool PlainNumber(const char *p, int n, double &v) {
    // Trace of "  -12.50": two blanks are skipped, the minus is seen, the mantissa is 1250 with
    // before = 2 and after = 2, and 1250 / 100 gives 12.5, then -12.5. A '+' sign, an exponent,
    // "5." or ".5" return false, and FileNumber takes the field instead.
    int i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    const bool negative = i < n && p[i] == '-';
    if (negative)
        ++i;
    int before = 0, after = 0;
    bool point = false;
    std::int64_t mantissa = 0;
    for (; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            mantissa = mantissa * 10 + (p[i] - '0');
            ++(point ? after : before);
        } else if (p[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone "-" or an all-blank field has no digit before the point and falls back too.
    if (before == 0 || (point && after == 0))
        return false;
    // At most 8 characters: the digits and the power of ten are both exact doubles, so the one
    // division rounds as a full decimal conversion would.
    static constexpr double Tens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // The only caller passes 8 bytes, so after is at most 8 and the mantissa at most 99999999.
    // Both fit the table and an int64.
    const double magnitude = double(mantissa) / Tens[after];
    v = negative ? -magnitude : magnitude;
    return true;
}

// These overloads let TimeMs read raw bytes and QString text alike; each byte is taken as its own
// code unit.
char16_t Unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}
char16_t Unit(QChar c) {
    return c.unicode();
}

// The parts sit at fixed offsets 0, 3, 6 and 9; the characters between them are not examined.
// Example: "12:34:56:789" gives ((12*60+34)*60+56)*1000+789 = 45296789. Text of 8 to 11 characters
// has no milliseconds and counts 0 ms. Text shorter than 8 characters gives -1.
template <typename Text> int TimeMs(const Text &t, qsizetype size) {
    if (size < 8)
        return -1;
    // Blanks are allowed only before a part's first digit, so " 9" reads as 9. An all-blank part,
    // or any other character, makes the part -1.
    auto part = [&](qsizetype from, int digits) {
        int v = 0, seen = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            const char16_t c = Unit(t[i]);
            if (c == u' ' && seen == 0)
                continue;
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + int(c - u'0');
            ++seen;
        }
        return seen ? v : -1;
    };
    const int h = part(0, 2), m = part(3, 2), sec = part(6, 2);
    const int ms = size >= 12 ? part(9, 3) : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59 || ms < 0)
        return -1;
    return ((h * 60 + m) * 60 + sec) * 1000 + ms;
}

// Character `pos` counted from 1.
QChar At(const QString &s, int pos) {
    // An out-of-range position yields a null QChar, which fails every comparison below. The column
    // checks therefore need no separate length tests, and their positions follow the file's
    // 1-based layout.
    return pos >= 1 && pos <= s.size() ? s[pos - 1] : QChar();
}
} // namespace

int TrendTimeTextMs(QStringView text) {
    return TimeMs(text, text.size());
}

QString TrendRecordFileName() {
    return QStringLiteral("K7OSC.TMP");
}

QString TrendRecordFile::Folder() {
    const QString base = GetTempDir();
    // The held folder is reused only if the base has not changed and the held descriptor still
    // refers to the same device and inode that the folder's name points to now.
    if (folderFd_ >= 0) {
        // Still the folder of that name: a private folder made anew, or one cleaned away, is not.
        struct stat held {};
        struct stat named {};
        if (base == base_ && ::fstat(folderFd_, &held) == 0 &&
            ::lstat(QFile::encodeName(folder_.chopped(1)).constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return folder_;
        // Closing the old descriptor drops its lock before a new folder is searched for.
        ReleaseFolder();
    }
    if (base.isEmpty())
        return QString();
    // Tries recorder1, recorder2 and so on. The first folder that passes the checks and can be
    // locked becomes this recorder's folder.
    for (int n = 1; n <= TrendRecorderFolders; ++n) {
        const QString folder = base + QStringLiteral("recorder%1").arg(n);
        const QByteArray path = QFile::encodeName(folder);
        ::mkdir(path.constData(), 0700); // fails when it is there; what holds the name is looked at next
        // O_NOFOLLOW fails on a symbolic link and O_DIRECTORY fails on anything but a folder, so
        // such names are skipped.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A folder of ours alone that no running recorder holds. A lock, not a process number: it
        // goes with the process that took it however that ends, and a number may be taken again.
        // A locked folder is also passed over by the system's clean-up of old temporary files.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The descriptor stays open for as long as the folder is held, because closing it
            // would release the lock.
            folderFd_ = fd;
            base_ = base;
            folder_ = folder + QLatin1Char('/');
            return folder_;
        }
        ::close(fd);
    }
    // Empty when every candidate is locked by another recorder, foreign, open to others or cannot
    // be opened.
    return QString();
}

// Clearing base_ and folder_ makes the next Folder() search from the start.
void TrendRecordFile::ReleaseFolder() {
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
    base_.clear();
    folder_.clear();
}

QString TrendRecordFile::Path() {
    const QString folder = Folder();
    return folder.isEmpty() ? QString() : folder + TrendRecordFileName();
}

int TrendRecordFile::RemoveLeftovers() {
    const QString dir = Folder();
    if (dir.isEmpty())
        return 0;
    // The re-arm's fresh file: the recording's name, a dot and mkostemp's six letters or digits.
    const QString prefix = TrendRecordFileName() + QLatin1Char('.');
    int removed = 0;
    const QStringList names =
        QDir(dir).entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString tail = name.mid(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(),
                         [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            continue;
        const QByteArray path = QFile::encodeName(dir + name);
        // O_NONBLOCK keeps the open from waiting on a special file placed under such a name; the
        // S_ISREG test then passes it over.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // A writer holds its lock from the file's first moment on; one second covers the instant
        // before it took it.
        const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 &&
                          S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                          ::time(nullptr) - st.st_mtime >= 1;
        // Only files actually unlinked are counted. The descriptor is closed after the unlink,
        // which releases the lock.
        if (idle && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

// ---------------------------------------------------------------- writing

QStringList TrendFileHeaderLines(const TrendFileHeader &h) {
    // SignalNames and the other arrays are indexed 1 to 6; element 0 is never written.
    QStringList l;
    l << QStringLiteral("[FILE INFO]") << QString() << QStringLiteral("FILE TYPE  : ORVI K7 FILE 1.21.00")
      << QStringLiteral("DATE       : ") + h.Date << QString();
    for (int n = 1; n <= 6; ++n)
        l << QStringLiteral("Signal %1 : ").arg(n) + h.SignalNames[size_t(n)];
    l << QString() << QStringLiteral("[DRIVE TYPE]") << QString() << DriveTypeToModelCode(h.DriveType)
      << QString();
    l << QStringLiteral("[FLASH NO.]") << QString() << QString::number(h.FirmwareNo) << QString()
      << QString();
    l << QStringLiteral("[TREND RECORDER SIGNALS 5100QR]") << QString();
    QString signalLine, mins, maxs, units, scales;
    for (int n = 1; n <= 6; ++n) {
        const size_t i = size_t(n);
        // "%2d" pads each item, so "S1= 5;" is exactly 6 characters for values 0 to 99. Six fields
        // make 36 characters, which matches the reader's 6-column signal layout and its "longer
        // than 35" test.
        signalLine += QString::asprintf("S%d=%2d;", n, h.SignalItems[i]);
        // The min, max, unit and scale fields have no fixed width; the reader finds them by their
        // closing ';'.
        mins += QString::asprintf("M%d=%.2f;", n, h.Min[i]);
        maxs += QString::asprintf("A%d=%.2f;", n, h.Max[i]);
        units += QStringLiteral("U%1=").arg(n) + UnitField(h.Units[i]) + QLatin1Char(';');
        // Scale is written as 1 or 0; the reader treats any value above 0 as active.
        scales += QString::asprintf("C%d=%d;", n, h.ScaleActive[i] ? 1 : 0);
    }
    l << signalLine << QString() << QStringLiteral("[TREND RECORDER MIN VALUES]") << QString() << mins
      << QString();
    l << QStringLiteral("[TREND RECORDER MAX VALUES]") << QString() << maxs << QString();
    l << QStringLiteral("[TREND RECORDER UNITS]") << QString() << units << QString();
    l << QStringLiteral("[TREND RECORDER SCALE ACTIVE]") << QString() << scales << QString();
    l << QStringLiteral("[TREND RECORDER DATA]");
    return l;
}

double ClampTrendFileValue(double v) {
    // std::clamp would return NaN unchanged, so NaN is handled first. Infinities clamp to the
    // bounds, and 123456 becomes 99999.99.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, TrendFileValueMin, TrendFileValueMax);
}

// Layout: "S1=" plus an 8-wide value is 11 characters, and each of the five ";Sn=" fields adds 12,
// giving 71. ";TM=" brings the total to 75, then 12 characters of time and the final ';' make 88.
// FastDataLine and ClassifyTrendFileLine depend on these columns.
QString TrendFileDataLine(const TrendBuffer::Sweep &values, const QTime &time) {
    QString line;
    line.reserve(88);
    for (int n = 1; n <= 6; ++n)
        line += QString::asprintf(n == 1 ? "S%d=%8.2f" : ";S%d=%8.2f", n,
                                  ClampTrendFileValue(values[size_t(n - 1)]));
    // An invalid time is written as 00:00:00:000, which keeps the line at 88 characters.
    const QTime t = time.isValid() ? time : QTime(0, 0);
    line += QString::asprintf(";TM=%02d:%02d:%02d:%03d;", t.hour(), t.minute(), t.second(), t.msec());
    return line;
}

TrendRecordFile::TrendRecordFile()
    : Clock([clock = std::make_shared<LocalClock>()] { return clock->TimeOfDay(); }) {}

// The data file is closed first; ReleaseFolder then closes the folder descriptor and with it the
// lock.
TrendRecordFile::~TrendRecordFile() {
    if (fd_ >= 0)
        ::close(fd_);
    ReleaseFolder();
}

bool TrendRecordFile::WriteAll(const QByteArray &bytes) {
    if (fd_ < 0)
        return false;
    // The end offset is both where this append starts and where the file is cut back to on
    // failure. If lseek fails, start is -1 and no cut is tried.
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write retries the same remainder.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated like an error, so the loop cannot spin forever.
        if (n <= 0) {
            // Half a line would make the whole file unreadable: it goes again.
            const bool cut = start >= 0 && ::ftruncate(fd_, start) == 0;
            (void)cut; // when even that fails, the reader passes over the short line
            return false;
        }
        done += n;
    }
    return true;
}

bool TrendRecordFile::WriteHeader(const TrendFileHeader &header, const QString &name, OldFile old) {
    if (TrendRecordFileOpen)
        Close();
    if (fd_ >= 0) { // a close that failed: the old file is given up
        ::close(fd_);
        fd_ = -1;
    }
    TrendRecordedSamples = 0;
    TrendRecordFileOpen = false;
    const QString dir = Folder();
    // A name containing '/' is refused, so the file always stays directly in Folder().
    if (dir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    // The new header goes into a file of its own that takes the recording's name only when it is
    // whole: a program killed meanwhile leaves the previous recording as it was, never an empty one.
    const QByteArray target = QFile::encodeName(dir + name);
    QByteArray bytes;
    for (const QString &line : TrendFileHeaderLines(header))
        bytes += EncodeWindows1252(line) + "\r\n";
    auto attempt = [&](int &error) {
        // The unique file is created beside the target, in the same folder, so rename replaces the
        // target in one step.
        QByteArray fresh = target + ".XXXXXX";
        const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return false;
        }
        // Locked while it is written, so that a leftover can be told from a file being written.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        // WriteAll writes through fd_. After the rename, the same descriptor refers to the file
        // under the target name, so later samples append to the recording.
        fd_ = fd;
        // errno is cleared so that a WriteAll failure that set no errno is not mistaken for a
        // stale ENOSPC.
        errno = 0;
        if (!WriteAll(bytes) || ::rename(fresh.constData(), target.constData()) != 0) {
            error = errno;
            ::unlink(fresh.constData());
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    };
    int error = 0;
    if (!attempt(error)) {
        // No room for the new file beside an old one that may go: the old one goes first.
        const bool noRoom = error == ENOSPC || error == EDQUOT;
        // With Keep, or for any error other than a full disk or quota, the old file is left as it
        // was and false is returned.
        if (!(noRoom && old == OldFile::MayGo && ::unlink(target.constData()) == 0))
            return false;
        // These flags are cleared as soon as the old file is gone, even if the second attempt then
        // fails.
        TrendRecordFileExists = false;
        TrendDataRecorded = false;
        if (!attempt(error))
            return false;
    }
    TrendRecordFileExists = true;
    TrendDataRecorded = false;
    TrendRecordFileOpen = true;
    return true;
}

TrendRecordFile::Written TrendRecordFile::WriteSample(const TrendBuffer::Sweep &values) {
    // The check comes before any write. With 100000 lines already in the file, the next call
    // returns Full and the file is not changed.
    if (TrendRecordedSamples + 1 > TrendFileMaxSamples)
        return Written::Full;
    // Each line takes its own Clock() reading. The count rises only after the whole line is in the
    // file.
    if (!TrendRecordFileOpen || !WriteAll(EncodeWindows1252(TrendFileDataLine(values, Clock())) + "\r\n"))
        return Written::Failed;
    ++TrendRecordedSamples;
    TrendDataRecorded = true;
    return Written::Line;
}

bool TrendRecordFile::Close() {
    if (fd_ < 0) {
        TrendRecordFileOpen = false;
        return true;
    }
    const int fd = fd_;
    // fd_ is cleared before closing, so a later Close or the destructor never closes the same
    // descriptor twice.
    fd_ = -1;
    // EINTR counts as closed. On any other error the open flag stays set, and the caller sees
    // false.
    if (::close(fd) != 0 && errno != EINTR)
        return false; // the descriptor is gone all the same; the mark tells of the error
    TrendRecordFileOpen = false;
    return true;
}

// ---------------------------------------------------------------- reading

void TrendFileReader::Reset() {
    // Every result of a previous file is cleared, so nothing of it carries into the next read.
    section_ = Section::None;
    signalsSeen_ = minComplete_ = maxComplete_ = unitsComplete_ = scaleComplete_ = false;
    TrendFileHasMilliseconds = false;
    InfoLines.clear();
    FileFirmwareNo = 0;
    FileControlMode = 99;
    FileLoadAborted = false;
    FileFirmwareSeen = FileDriveTypeSeen = ControlModeSeen = false;
    SignalFileFlags.fill(false);
    TrendFileSeenFlags.fill(false);
    SignalLineNumber = 0;
    Kept.clear();
    lastTimeMs_ = -1;
    lastShortTime_ = false;
    timeTextTaken_ = false;
    pendingLength_ = 0;
}

bool TrendFileReader::FastDataLine(QByteArrayView raw) {
    const qsizetype size = raw.size();
    // Only the two lengths the recorder writes qualify: 88 with milliseconds and 84 without. Both
    // end in ';'.
    if ((size != 88 && size != 84) || raw[size - 1] != ';')
        return false;
    const char *p = raw.data();
    std::array<double, 6> values{};
    for (int n = 0; n < 6; ++n) {
        const int b = 12 * n;
        // "| 0x20" sets the ASCII lower-case bit, so 'S' and 's' are both accepted. Each field is
        // 12 bytes, with its digit at b+1, its 8-byte value at b+3 and ';' at b+11.
        if ((p[b] | 0x20) != 's' || p[b + 1] != char('1' + n) || p[b + 11] != ';' ||
            !PlainNumber(p + b + 3, 8, values[size_t(n)]))
            return false;
    }
    // Values are stored only after all six fields parse, so a rejected line leaves the previous
    // values for the general path.
    for (int n = 0; n < 6; ++n)
        SignalFileValues[size_t(n)] = values[size_t(n)];
    const int length = size == 88 ? 12 : 8;
    if (size == 88)
        TrendFileHasMilliseconds = true;
    // The time bytes at offset 75 are kept raw and decoded only by FlushTimeText. This avoids
    // building text for every line, while the ms value is computed directly from the bytes.
    std::copy(p + 75, p + 75 + length, pendingText_.begin());
    pendingLength_ = length;
    lastTimeMs_ = TimeMs(p + 75, length);
    lastShortTime_ = length == 8;
    return true;
}

void TrendFileReader::FlushTimeText() {
    // Nothing is pending when the last data line was not taken from bytes, so SignalFileText keeps
    // what the general path set.
    if (pendingLength_ == 0)
        return;
    // ReadTrendFileHeader calls this before each line that goes the general way and after the
    // loop. SignalFileText therefore holds the newest data line's time whenever other code can see
    // it.
    SignalFileText = DecodeWindows1252(QByteArrayView(pendingText_.data(), pendingLength_));
    pendingLength_ = 0;
}

void TrendFileReader::Keep() {
    // Without KeepSamples nothing is kept. Past the limit, further lines are still counted by the
    // caller but not stored.
    if (!KeepSamples || Kept.size() >= size_t(TrendFileMaxSamples))
        return;
    TrendFileSample k;
    for (int n = 0; n < 6; ++n)
        k.Values[size_t(n)] = SignalFileValues[size_t(n)];
    k.TimeMs = lastTimeMs_;
    k.ShortTime = lastShortTime_;
    Kept.push_back(k);
}

int TrendFileReader::FieldLine(const QString &line, const QString &upper, QChar letter, int minRemaining,
                               int good, int bad) {
    const bool units = letter == QLatin1Char('U');
    int fields = 0;
    const int n = int(upper.size());
    // After a field is read, i jumps past its ';', so a letter inside a value, such as the U in
    // "U1=UV;", is never taken as the start of a field.
    for (int i = 0; i < n;) {
        if (upper[i] != letter) {
            ++i;
            continue;
        }
        const QChar digit = i + 1 < n ? upper[i + 1] : QChar();
        // Each field must read letter, digit 1 to 6, then '=', and at least minRemaining
        // characters must remain from the letter to the line's end. For example, "M1=0.00;" is 8
        // characters.
        if (digit < QLatin1Char('1') || digit > QLatin1Char('6') || i + 2 >= n ||
            upper[i + 2] != QLatin1Char('=') || n - i < minRemaining)
            return bad;
        const int end = int(upper.indexOf(QLatin1Char(';'), i + 3));
        if (end < 0)
            return bad; // a field ends at its ";"
        const QString text = line.mid(i + 3, end - i - 3);
        if (units) {
            // Values are stored by the order of the fields, not by the digit each field carries.
            // Units keep their first 3 characters.
            if (fields < 6)
                SignalFileUnits[size_t(fields + 1)] = text.left(3);
        } else {
            const auto v = FileNumber(text);
            if (!v)
                return bad;
            if (fields < 6) {
                if (letter == QLatin1Char('M'))
                    SignalFileValues[size_t(12 + fields)] = *v;
                else if (letter == QLatin1Char('A'))
                    SignalFileValues[size_t(18 + fields)] = *v;
                else
                    SignalFileScaleActive[size_t(fields + 1)] = *v > 0;
            }
        }
        ++fields;
        i = end + 1;
    }
    // Six or more well-formed fields give `good`. Fields beyond six are checked but not stored.
    return fields >= 6 ? good : bad;
}

int TrendFileReader::ClassifyTrendFileLine(const QString &Line) {
    // Section names are matched after trimming and upper-casing, so their case in the file does
    // not matter.
    const QString line = TrimSpaces(Line);
    const QString upper = UpperSamePositions(line);
    auto open = [this](Section s, int code) {
        section_ = s;
        return code;
    };
    if (upper == QLatin1String("[CONTROL MODE]"))
        return open(Section::ControlMode, TrendLineControlModeHeader);
    if (upper == QLatin1String("[DRIVE TYPE]"))
        return open(Section::DriveType, TrendLineHeader);
    if (upper == QLatin1String("[TREND RECORDER MIN VALUES]"))
        return open(Section::Min, TrendLineHeader);
    if (upper == QLatin1String("[TREND RECORDER MAX VALUES]"))
        return open(Section::Max, TrendLineHeader);
    if (upper == QLatin1String("[TREND RECORDER SCALE ACTIVE]"))
        return open(Section::Scale, TrendLineHeader);
    if (upper == QLatin1String("[TREND RECORDER UNITS]"))
        return open(Section::Units, TrendLineHeader);
    if (upper == QLatin1String("[TREND RECORDER SIGNALS 5100QR]"))
        return FileFirmwareSeen && FileDriveTypeSeen ? open(Section::Signals, TrendLineSectionOpened)
                                                     : TrendLineTooEarly;
    if (upper == QLatin1String("[TREND RECORDER DATA]"))
        return FileFirmwareSeen && FileDriveTypeSeen && signalsSeen_
                   ? open(Section::Data, TrendLineSectionOpened)
                   : TrendLineTooEarly;
    if (upper == QLatin1String("[FLASH NO.]"))
        return open(Section::FlashNo, TrendLineFlashNoHeader);
    if (upper == QLatin1String("[FILE INFO]"))
        return open(Section::FileInfo, TrendLineFileInfoHeader);
    if (upper == QLatin1String("[INFO]"))
        return open(Section::Info, TrendLineInfoHeader);
    // Blank lines are checked after the headers and never reach a section's parser.
    if (line.isEmpty())
        return TrendLineOther;

    switch (section_) {
    case Section::DriveType: {
        const int type = ModelCodeToDriveType(upper);
        // Only these drive type ranges are accepted; any other value gives the bad drive type
        // code, which stops the read.
        if ((type >= 201 && type <= 240) || (type >= 400 && type <= 475) || type == 1205) {
            FileDriveType = type;
            return TrendLineDriveType;
        }
        return TrendLineBadDriveType;
    }
    case Section::FlashNo: {
        // Spaces are removed first: "12 345" becomes "12345". Seven or more characters are
        // refused. A non-number or a value outside 0 to 65535 is stored as 0 but still counts as
        // the flash number line.
        const QString digits = RemoveSpaces(upper);
        if (digits.size() >= 7)
            return TrendLineFlashNoTooLong;
        bool ok = false;
        const int no = digits.toInt(&ok);
        FileFirmwareNo = ok && no >= 0 && no <= 65535 ? Word(no) : 0;
        return TrendLineFlashNo;
    }
    case Section::Signals: {
        // The length test requires all six 6-character fields, which is 36 characters.
        if (upper.size() <= 35)
            return TrendLineIgnored;
        for (int n = 0; n < 6; ++n) {
            const int p = 1 + 6 * n;
            if (At(upper, p) != QLatin1Char('S') || At(upper, p + 1) != QChar(u'1' + n) ||
                At(upper, p + 5) != QLatin1Char(';'))
                return TrendLineBadSignals;
            // The two characters after "Sn=" must be a whole number of 0 or more: " 5" gives 5 and
            // "-1" is refused. The '=' itself is not checked.
            const auto v = FileNumber(upper.mid(p + 2, 2));
            if (!v || *v < 0 || *v != std::floor(*v))
                return TrendLineBadSignals;
            SignalFileValues[size_t(6 + n)] = *v;
        }
        signalsSeen_ = true;
        SignalFileFlags[7] = true;
        return TrendLineSignals;
    }
    case Section::Min:
        return FieldLine(line, upper, QLatin1Char('M'), 8, TrendLineMin, TrendLineBadMin);
    case Section::Max:
        return FieldLine(line, upper, QLatin1Char('A'), 8, TrendLineMax, TrendLineBadMax);
    case Section::Units:
        return FieldLine(line, upper, QLatin1Char('U'), 4, TrendLineUnits, TrendLineBadUnits);
    case Section::Scale:
        return FieldLine(line, upper, QLatin1Char('C'), 5, TrendLineScale, TrendLineBadScale);
    case Section::Data: {
        const int size = int(upper.size());
        // 71 characters hold the six value fields; shorter lines are ignored.
        if (size <= 71)
            return TrendLineIgnored;
        std::array<double, 6> values{};
        for (int n = 0; n < 6; ++n) {
            const int p = 1 + 12 * n;
            if (At(upper, p) != QLatin1Char('S') || At(upper, p + 1) != QChar(u'1' + n) ||
                At(upper, p + 11) != QLatin1Char(';'))
                return TrendLineBadData;
            // FileNumber here is broader than PlainNumber on the fast path: it also accepts "+5",
            // ".5" or "5." in the 8 columns.
            const auto v = FileNumber(upper.mid(p + 2, 8));
            if (!v)
                return TrendLineBadData;
            values[size_t(n)] = *v;
        }
        for (int n = 0; n < 6; ++n)
            SignalFileValues[size_t(n)] = values[size_t(n)];
        // The time text is taken only at the recorder's two lengths with a final ';'. Any other
        // length keeps the values but leaves timeTextTaken_ false, so the previous line's time
        // stays in lastTimeMs_.
        if (size == 88 && At(upper, 88) == QLatin1Char(';')) {
            SignalFileText = line.mid(75, 12);
            TrendFileHasMilliseconds = true;
            timeTextTaken_ = true;
        } else if (size == 84 && At(upper, 84) == QLatin1Char(';')) {
            SignalFileText = line.mid(75, 8);
            timeTextTaken_ = true;
        }
        return TrendLineData;
    }
    case Section::Info:
        if (InfoLines.size() < MaxInfoLines) {
            // FileLineText keeps up to 200 characters of the untrimmed line, and InfoLines keeps
            // 80 of those. Lines past MaxInfoLines are ignored.
            FileLineText = Line.left(200);
            InfoLines << FileLineText.left(80);
            return TrendLineInfo;
        }
        return TrendLineOther;
    default:
        return TrendLineOther;
    }
}

void TrendFileReader::Stop(const QString &message) {
    // The load window is closed before the error is shown. FileLoadAborted then ends the read loop
    // after the current line.
    if (CloseLoadWindow)
        CloseLoadWindow();
    ShowError(message);
    FileLoadAborted = true;
}

bool TrendFileReader::ReadTrendFileHeader(const QString &FileName, int Mode, int &SampleCount) {
    SampleCount = 0;
    // Reset comes first, so a read never mixes its results with those of an earlier file.
    Reset();
    // A file of its own: reading never disturbs a drive file being written, nor the recording.
    TDataTextFile file;
    // Of a longer file only the lines up to its last playable sample are read, so its size is no
    // reason to refuse it.
    if (!file.Reset(FileName, std::numeric_limits<qint64>::max())) {
        if (CloseLoadWindow)
            CloseLoadWindow();
        CheckTrendIOResult(1);
        return false;
    }
    QFile sizeProbe(FileName);
    // At least 1, so the progress division never divides by zero, even for an empty file.
    const qint64 total = std::max<qint64>(1, sizeProbe.size());
    qint64 read = 0;
    if (KeepSamples)
        Kept.reserve(size_t(std::min<qint64>(TrendFileMaxSamples, total / 84 + 1)));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    bool first = true;
    bool enough = false; // every sample that can be played has been read
    int dataLines = 0;
    int lineNo = 0;
    QString line;
    QByteArrayView raw;
    while (!enough && !file.Eof() && !FileLoadAborted) {
        const bool got = file.ReadLineBytes(raw);
        // Lines are counted from 1, as the error messages show them.
        ++lineNo;
        if (file.LineMalformed()) {
            // Too long, or CR-only line ends: nothing from here on can be taken as a line.
            file.Close();
            if (CloseLoadWindow)
                CloseLoadWindow();
            FileLineNumberText = QString::number(lineNo).left(6);
            if (MessageDlg(QStringLiteral("Error Trend Recorder data , line : ") + FileLineNumberText +
                               QLatin1Char('!'),
                           MsgKind::Confirmation, MsgButtons::OKCancel) == MsgResult::Cancel)
                FileLoadAborted = true;
            return false;
        }
        if (!got) {
            file.Close();
            if (CloseLoadWindow)
                CloseLoadWindow();
            CheckTrendIOResult(1);
            return false;
        }
        // The 2 bytes assume CRLF line ends. The sum is used only for progress.
        read += raw.size() + 2;
        int code;
        // Nearly every line of a file is a data line as the recorder wrote it: its fixed columns
        // are read from the bytes, with no text made of them.
        if (section_ == Section::Data && FastDataLine(raw)) {
            code = TrendLineData;
        } else {
            // The pending bytes are flushed before classification, which may overwrite
            // SignalFileText with the time of this line.
            FlushTimeText();
            line = DecodeWindows1252(raw);
            // Cleared so that only a time text taken from this line sets lastTimeMs_.
            timeTextTaken_ = false;
            code = ClassifyTrendFileLine(line);
            if (code == TrendLineData && timeTextTaken_) {
                lastTimeMs_ = TrendTimeTextMs(SignalFileText);
                lastShortTime_ = SignalFileText.size() == 8;
            }
        }
        if (code == TrendLineData) {
            Keep();
            // Mode 1 reads to the end of the file. Any other mode stops after TrendFileMaxSamples
            // data lines, because later lines cannot be played.
            if (++dataLines >= TrendFileMaxSamples && Mode != 1)
                enough = true;
        } else if (code == TrendLineSignals)
            SignalLineNumber = lineNo;
        const char *question = nullptr;
        switch (code) {
        case TrendLineData:
            if (Mode != 1)
                ++SampleCount;
            break;
        case TrendLineFlashNo:
            FileFirmwareSeen = true;
            break;
        case TrendLineDriveType:
            FileDriveTypeSeen = true;
            break;
        case TrendLineMin:
            minComplete_ = TrendFileSeenFlags[0] = true;
            break;
        case TrendLineMax:
            maxComplete_ = TrendFileSeenFlags[1] = true;
            break;
        case TrendLineUnits:
            unitsComplete_ = TrendFileSeenFlags[2] = true;
            break;
        case TrendLineScale:
            scaleComplete_ = TrendFileSeenFlags[3] = true;
            break;
        case TrendLineFlashNoTooLong:
            Stop(QStringLiteral("FLASH NO. line Error, file transfer aborted!"));
            break;
        case TrendLineBadDriveType:
            Stop(QStringLiteral("DRIVE TYPE line Error, file transfer aborted!"));
            break;
        case TrendLineTooEarly:
            // Each precondition still missing gets its own message before the read stops.
            if (CloseLoadWindow)
                CloseLoadWindow();
            if (!FileFirmwareSeen)
                ShowError(
                    QStringLiteral("Flash number Information must be set before parameter section!, file "
                                   "transfer aborted!"));
            if (!FileDriveTypeSeen)
                ShowError(QStringLiteral("Drive Type Information must be set before parameter section!, file "
                                         "transfer aborted!"));
            if (!signalsSeen_)
                ShowError(QStringLiteral(" Signal Information must be before osc.data!"));
            FileLoadAborted = true;
            break;
        case TrendLineBadData:
            question = "Error Trend Recorder data , line : ";
            break;
        case TrendLineBadSignals:
            question = "Error Trend Recorder signal data , line : ";
            break;
        case TrendLineBadMin:
            question = "Error Trend Recorder Minimum Scaling Value line : ";
            break;
        case TrendLineBadMax:
            question = "Error Trend Recorder Maximum Scaling Value line : ";
            break;
        case TrendLineBadUnits:
            question = "Error Trend Recorder Unit Value line : ";
            break;
        case TrendLineBadScale:
            question = "Error Trend Recorder Active Scaling line : ";
            break;
        default:
            break;
        }
        // OK and Cancel both end the read with false; only Cancel also marks the load as aborted.
        if (question) {
            FileLineNumberText = QString::number(lineNo).left(6);
            if (CloseLoadWindow)
                CloseLoadWindow();
            if (MessageDlg(QLatin1String(question) + FileLineNumberText + QLatin1Char('!'),
                           MsgKind::Confirmation, MsgButtons::OKCancel) == MsgResult::Cancel)
                FileLoadAborted = true;
            file.Close();
            return false;
        }
        // The load window and its Abort button stay live; a look at the event queue for every
        // line would cost more than the reading itself.
        if (first || ((lineNo & 127) == 0 && sinceEvents.elapsed() >= 50)) {
            first = false;
            sinceEvents.restart();
            if (Progress)
                Progress(int(
                    std::min<qint64>(100, std::max<qint64>(read * 100 / total,
                                                           qint64(dataLines) * 100 / TrendFileMaxSamples))));
            // Without an application object, for example in tests, no events are processed.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
    }
    FlushTimeText();
    FileLineNumberText = QString::number(lineNo).left(6);
    if (FileLoadAborted) {
        file.Close();
        return false;
    }
    if (!file.Close()) {
        if (CloseLoadWindow)
            CloseLoadWindow();
        CheckTrendIOResult(1);
        return false;
    }
    // Drive type is reported first, then firmware, then signals; only the first missing item is
    // shown.
    const char *missing = !FileDriveTypeSeen  ? "Drive Type Information Missing!"
                          : !FileFirmwareSeen ? "Firmware Version missing!"
                          : !signalsSeen_     ? "Signal information missing!"
                                              : nullptr;
    if (missing) {
        if (CloseLoadWindow)
            CloseLoadWindow();
        ShowError(QLatin1String(missing));
        return false;
    }
    // Progress reaches 100 even when the read stopped early at the sample limit.
    if (Progress)
        Progress(100);
    return true;
}
