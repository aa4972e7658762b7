#pragma once
// The one way the program replaces a file: the new content goes to a temporary file beside the
// target and takes the old one's place only when every byte of it has reached the file system.
#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

class SafeSave {
public:
    explicit SafeSave(const QString &fileName);
    SafeSave(const SafeSave &) = delete;
    SafeSave &operator=(const SafeSave &) = delete;
    // Drops the replacement when it was not committed.
    ~SafeSave();

    bool Open();
    bool Write(QByteArrayView bytes);
    // For writers that stream into a device of their own (the PDF writer); Commit checks what they
    // wrote as it checks Write.
    QIODevice &Device() { return file_; }
    // Puts the new file in place. False, the old file untouched, when the open, any write, the
    // flush of the last buffered bytes or the rename failed, or when Cancel was called.
    bool Commit();
    // The replacement is dropped at Commit or destruction; the old file stays.
    void Cancel();
    bool IsOpen() const { return file_.isOpen(); }
    QString ErrorString() const;

private:
    QSaveFile file_;
    bool failed_ = false;
    bool done_ = false;
    QString error_;
    void Fail(const QString &why);
};

// Replaces `fileName` by `bytes` through SafeSave; `error` gets the reason on failure.
bool SaveFileSafely(const QString &fileName, QByteArrayView bytes, QString *error = nullptr);
