#include "platform/safesave.h"

#include <sys/stat.h>

SafeSave::SafeSave(const QString &fileName) : file_(fileName) {}

SafeSave::~SafeSave() {
    if (file_.isOpen() && !done_) {
        file_.cancelWriting();
        file_.commit();
    }
}

void SafeSave::Fail(const QString &why) {
    if (!failed_)
        error_ = why.isEmpty() ? QStringLiteral("Write error") : why;
    failed_ = true;
}

bool SafeSave::Open() {
    failed_ = false;
    done_ = false;
    error_.clear();
    if (!file_.open(QIODevice::WriteOnly)) {
        Fail(file_.errorString());
        return false;
    }
    return true;
}

bool SafeSave::Write(QByteArrayView bytes) {
    if (failed_ || !file_.isOpen())
        return false;
    if (file_.write(bytes.data(), bytes.size()) != bytes.size())
        Fail(file_.errorString());
    return !failed_;
}

void SafeSave::Cancel() {
    Fail(QStringLiteral("Cancelled"));
}

bool SafeSave::Commit() {
    if (done_)
        return false;
    done_ = true;
    if (!file_.isOpen()) {
        Fail(file_.errorString());
        return false;
    }
    // The last buffered bytes only reach the file here. QSaveFile's own commit flushes too but does
    // not count a failure there, and a write that the file system took only in part leaves the rest
    // in the buffer without an error: so the flush is checked, and the file's size against what was
    // written.
    if (!failed_ && (!file_.flush() || file_.error() != QFileDevice::NoError))
        Fail(file_.errorString());
    if (!failed_) {
        struct stat st {};
        const int fd = file_.handle();
        if (fd < 0 || fstat(fd, &st) != 0 || qint64(st.st_size) < file_.pos())
            Fail(QStringLiteral("No space left on device"));
    }
    if (failed_) {
        file_.cancelWriting();
        file_.commit();
        return false;
    }
    if (!file_.commit()) {
        Fail(file_.errorString());
        return false;
    }
    return true;
}

QString SafeSave::ErrorString() const {
    return error_;
}

bool SaveFileSafely(const QString &fileName, QByteArrayView bytes, QString *error) {
    SafeSave file(fileName);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok && error)
        *error = file.ErrorString();
    return ok;
}
