#include "platform/system.h"

#include "platform/messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::function<bool()> g_printerQuery;
std::function<void()> g_beepHook;

// Ours alone: a folder (not a link) owned by this user that nobody else may enter. A folder of
// ours whose owner bits are short is mended; one that others could enter never is, since they
// may have planted files in it already.
bool IsPrivateFolder(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
    if (ok && (st.st_mode & 0700) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

// A file of ours alone that nobody else has a name for.
bool IsPrivateFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0 &&
           st.st_nlink == 1;
}

QString g_freshTempFolder; // made when the usual one could not be made safe

// The folder our private one goes in: the system's temporary folder, or, where that names no
// folder, the user's runtime folder or home.
QString TempBase() {
    const QString candidates[] = {QDir::tempPath(), qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                  QDir::homePath()};
    for (const QString &c : candidates)
        if (!c.isEmpty() && QDir::isAbsolutePath(c) && QFileInfo(c).isDir())
            return QDir::cleanPath(c);
    return QString();
}
} // namespace

QString GetTempDir() {
    // Checked at every call: the folder may have been removed and taken by someone else since.
    if (!g_freshTempFolder.isEmpty() && IsPrivateFolder(QFile::encodeName(g_freshTempFolder)))
        return g_freshTempFolder + QLatin1Char('/');
    g_freshTempFolder.clear();
    const QString base = TempBase();
    if (base.isEmpty())
        return QString();
    const QString usual = base + QStringLiteral("/k7link-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(usual);
    ::mkdir(path.constData(), 0700); // fails when the name is taken; what holds it is looked at next
    if (IsPrivateFolder(path))
        return usual + QLatin1Char('/');
    // Someone else's folder, a link, a file or an open folder holds the name: never the shared
    // folder itself, but a fresh private one that nobody can guess.
    QByteArray pattern = path + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return QString();
    g_freshTempFolder = QFile::decodeName(pattern);
    return g_freshTempFolder + QLatin1Char('/');
}

int OpenPrivateTempFile(const QString &name, bool truncate) {
    const QString dir = GetTempDir();
    if (dir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return -1;
    const QByteArray path = QFile::encodeName(dir + name);
    // No O_TRUNC before the file is known to be ours: truncating a planted hard link would wipe
    // its target. O_NONBLOCK keeps a planted FIFO from blocking the open.
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.constData(), flags | O_CREAT, 0600);
    if (fd >= 0 && !IsPrivateFile(fd)) {
        // Not ours to reuse: a new file of our own takes its place.
        ::close(fd);
        fd = -1;
        if (::unlink(path.constData()) == 0)
            fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
    }
    if (fd < 0)
        return -1;
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenRegularFileDescriptor(const QString &path, FileFound &found, qint64 maxBytes) {
    const QByteArray native = QFile::encodeName(path);
    found = FileFound::Unreadable;
    if (native.isEmpty())
        return -1;
    struct stat st {};
    // Looked at before opening, so that no device is opened at all; a name that seems to be missing
    // is left to the open, which may find the file that a rename has just put there.
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        found = FileFound::NotRegular;
        return -1;
    }
    // Without O_NONBLOCK a FIFO put in the file's place meanwhile would wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        found = errno == ENOENT ? FileFound::Missing : FileFound::Unreadable;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        found = !S_ISREG(st.st_mode)    ? FileFound::NotRegular
                : st.st_size > maxBytes ? FileFound::TooLarge
                                        : FileFound::Unreadable;
        ::close(fd);
        return -1;
    }
    found = FileFound::Regular;
    return fd;
}

bool OpenRegularFile(QFile &file, const QString &path, qint64 maxBytes) {
    FileFound found{};
    const int fd = OpenRegularFileDescriptor(path, found, maxBytes);
    if (fd < 0)
        return false;
    if (file.isOpen())
        file.close();
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void SetPrinterQuery(std::function<bool()> query) {
    g_printerQuery = std::move(query);
}

bool SystemPrinterInstalled() {
    if (g_printerQuery)
        return g_printerQuery();
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    return !printer.isNull() && !printer.printerName().isEmpty();
}

bool PrinterInstalled() {
    // Qt writes PDF files by itself, so a report always has somewhere to go.
    return true;
}

bool PrinterReady() {
    return PrinterInstalled();
}

void SetBeepHook(std::function<void()> hook) {
    g_beepHook = std::move(hook);
}

void Beep() {
    if (g_beepHook)
        g_beepHook();
    else if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

void WaitUntil(const std::function<bool()> &done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

bool PrinterReadyForPrinting(QPrinter *chooser) {
    if (!PrinterReady()) {
        ShowMessage(
            QStringLiteral("The printer you are trying to use is currently not available.") +
            QLatin1Char('\r') +
            QStringLiteral("Select available printer in next the window and press \"Print\" button again."));
        if (chooser) {
            PrintDialogFor(*chooser, QString());
        } else {
            QPrinter fresh;
            PrintDialogFor(fresh, QString());
        }
        return false;
    }
    if (!PrinterInstalled()) {
        ShowWarning(QStringLiteral("NO DEFAULT PRINTER INSTALLED! UNABLE TO GENERATE A PREVIEW."));
        return false;
    }
    return true;
}

namespace {
// A file name made of a report's title: no folder separators, no leading dot, never empty.
QString PdfFileName(const QString &docName) {
    QString name = docName.simplified();
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || !c.isPrint())
            c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("print");
    return name + QStringLiteral(".pdf");
}
} // namespace

bool PrintDialogFor(QPrinter &printer, const QString &docName) {
    if (!SystemPrinterInstalled()) {
        const QPrinter::OutputFormat format = printer.outputFormat();
        const QString file = printer.outputFileName();
        const QString title = printer.docName();
        // Opened on the PDF file, named after the report: the printer the dialog would start
        // on otherwise is one the machine does not have.
        const QString last =
            printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
        const QString folder = last.isEmpty() ? QDir::homePath() : QFileInfo(last).absolutePath();
        if (!docName.isEmpty())
            printer.setDocName(docName);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(
            QDir(folder).filePath(PdfFileName(docName.isEmpty() ? printer.docName() : docName)));
        if (Messages().PrintDialog(printer))
            return true;
        // Cancelled: the printer stays as it was.
        printer.setOutputFormat(format);
        printer.setOutputFileName(file);
        printer.setDocName(title);
        return false;
    }
    return Messages().PrintDialog(printer);
}

bool ChoosePrintTarget(QPrinter &printer, const QString &docName) {
    if (SystemPrinterInstalled())
        return true;
    if (!PrintDialogFor(printer, docName))
        return false;
    // A PDF printer without a file would print nothing and say nothing.
    return printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

qint64 LocalClock::MSecsSinceEpoch() const {
    if (!age_.isValid() || age_.elapsed() >= 1000) {
        offsetMs_ = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
        age_.start();
    }
    return QDateTime::currentMSecsSinceEpoch() + offsetMs_;
}

QTime LocalClock::TimeOfDay() const {
    constexpr qint64 day = 24 * 3600 * 1000;
    return QTime::fromMSecsSinceStartOfDay(int(((MSecsSinceEpoch() % day) + day) % day));
}
