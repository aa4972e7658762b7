#include "platform/system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPrinterInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::function<bool()> g_printerQuery;
std::function<void()> g_beepHook;

QString PrivateTempFolder() {
    const QString base = QDir::tempPath();
    const QString dir = base + QStringLiteral("/k7link-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(dir);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return base;
    struct stat st {};
    // Someone else's folder or a link planted in its place is not ours to use.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return base;
    if ((st.st_mode & 0777) != 0700)
        chmod(path.constData(), 0700);
    return dir;
}
} // namespace

QString GetTempDir() {
    static const QString dir = PrivateTempFolder() + QLatin1Char('/');
    return dir;
}

int OpenPrivateTempFile(const QString &name, bool truncate) {
    const QByteArray path = QFile::encodeName(GetTempDir() + name);
    int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (truncate)
        flags |= O_TRUNC;
    return ::open(path.constData(), flags, 0600);
}

bool OpenRegularFile(QFile &file, const QString &path, qint64 maxBytes) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Looked at before opening, so that no device is opened at all.
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Without O_NONBLOCK a FIFO put in the file's place meanwhile would wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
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

bool PrinterInstalled() {
    if (g_printerQuery)
        return g_printerQuery();
    return !QPrinterInfo::defaultPrinter().isNull() &&
           !QPrinterInfo::defaultPrinter().printerName().isEmpty();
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
