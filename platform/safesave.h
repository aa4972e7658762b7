#pragma once
// The one way the program replaces a file: the new content goes to a temporary file beside the
// target and takes the old one's place only when every byte of it has reached the file system.
//
// The temporary file has no name while it is written where the file system allows; otherwise, and
// for the instant before the rename, it is ".<target name>.k7save-XXXXXX" in the target's folder,
// locked (flock) for as long as the save has it, from before any clean-up could take it. A save
// killed while its copy has a name leaves it behind; the next save of the same target removes such
// copies once it can tell that no save holds them any more.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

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
    QIODevice &Device();
    // Puts the new file in place. False, the old file untouched, when the open, any write, the
    // flush of the last buffered bytes or the rename failed, or when Cancel was called.
    bool Commit();
    // The replacement is dropped at Commit or destruction; the old file stays.
    void Cancel();
    bool IsOpen() const;
    QString ErrorString() const;
    // Before Open: the new file gets exactly these permissions, not the old file's.
    void SetPermissions(unsigned mode);

    // For tests: save as on a file system without nameless files, and call `created` with the copy's
    // name between its creation and its lock (where another program's clean-up could meet it).
    void TestNamedCopy(std::function<void(const QByteArray &copy)> created = {});

    class TempFile;

private:
    QString fileName_;
    QByteArray dir_;
    QByteArray finalPath_;  // the file that is replaced: the target, or where its link leads
    QByteArray copyPrefix_; // the folder and the start of every copy's name
    QByteArray tempPath_;   // the copy's name, while it has one
    std::unique_ptr<TempFile> file_;
    bool failed_ = false;
    bool done_ = false;
    int mode_ = -1; // -1: the old file's, or the usual ones for a new file
    QString error_;
    struct {
        bool named = false;
        std::function<void(const QByteArray &copy)> created;
    } trial_;
    void Fail(const QString &why);
    void Drop();
    int CreateNamed(unsigned mode, int fd = -1);
};

// Replaces `fileName` by `bytes` through SafeSave; `error` gets the reason on failure.
bool SaveFileSafely(const QString &fileName, QByteArrayView bytes, QString *error = nullptr);
