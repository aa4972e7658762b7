// What a help page may make the help window read: files of its own folder, and regular ones only.
#include "platform/helpwindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void Write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class HelpFiles : public ::testing::Test {
protected:
    // The help folder gets a real picture, a named pipe (reading it blocks until a writer
    // appears), a symlink to the endless /dev/zero, and a symlink to secret.htm outside.
    // outside.png and secret.htm sit in the parent. planted.htm names each of these, plus an
    // absolute stylesheet path.
    void SetUp() override {
        folder = dir.filePath(QStringLiteral("help"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/ok.png")));
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("outside.png"))));
        Write(dir.filePath(QStringLiteral("secret.htm")), "<p>secret</p>");
        ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.png")).constData(), 0600), 0);
        ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(folder + QStringLiteral("/zero.png")).constData()),
                  0);
        ASSERT_EQ(symlink(QFile::encodeName(dir.filePath(QStringLiteral("secret.htm"))).constData(),
                          QFile::encodeName(folder + QStringLiteral("/link.htm")).constData()),
                  0);
        Write(folder + QStringLiteral("/contents.htm"), "<p>Contents</p>");
        Write(folder + QStringLiteral("/planted.htm"),
              "<html><head><link rel=\"stylesheet\" href=\"/etc/passwd\"></head><body>"
              "<img src=\"/dev/zero\"><img src=\"fifo.png\"><img src=\"zero.png\">"
              "<img src=\"../outside.png\"><img src=\"ok.png\"><p>planted</p></body></html>");
    }
    QTemporaryDir dir;
    QString folder;
};
} // namespace

// Showing the window and grabbing it forces layout and painting, so every resource the page names
// is actually requested. ShowPage must still return, without blocking on the pipe or reading
// /dev/zero without end.
TEST_F(HelpFiles, APageReadsOnlyRegularFilesOfItsOwnFolder) {
    THelpWindow w;
    w.resize(600, 400);
    ASSERT_TRUE(w.ShowPage(folder, QStringLiteral("planted.htm"))); // neither hangs nor reads a device
    w.show();
    w.grab();
    EXPECT_TRUE(w.Browser->toPlainText().contains(QStringLiteral("planted")));
    QTextDocument *doc = w.Browser->document();
    // What the page named, as the window read it: nothing for what lies elsewhere or is no file.
    auto read = [doc](QTextDocument::ResourceType type, const char *name) {
        const QVariant v = doc->resource(type, QUrl(QLatin1String(name)));
        if (v.typeId() == QMetaType::QPixmap) // what a picture becomes once read
            return v.value<QPixmap>().isNull() ? QByteArray() : QByteArray("picture");
        if (v.typeId() == QMetaType::QImage)
            return v.value<QImage>().isNull() ? QByteArray() : QByteArray("picture");
        return v.toByteArray();
    };
    // Each refused name must read as nothing: an absolute device path, a pipe, a symlink to a
    // device, and a path climbing out of the folder.
    for (const char *refused : {"/dev/zero", "fifo.png", "zero.png", "../outside.png"})
        EXPECT_TRUE(read(QTextDocument::ImageResource, refused).isEmpty()) << refused;
    EXPECT_TRUE(read(QTextDocument::StyleSheetResource, "/etc/passwd").isEmpty());
    EXPECT_FALSE(read(QTextDocument::ImageResource, "ok.png").isEmpty()) << "its own pictures still show";
}

// link.htm lies inside the folder but resolves to a file outside it, so ShowPage refuses it. The
// page and text already shown stay as they were. HelpFilePath gives an empty path for the symlink
// and the pipe, and a path only for the regular file.
TEST_F(HelpFiles, APageThatLinksOutOfTheFolderIsRefused) {
    THelpWindow w;
    ASSERT_TRUE(w.ShowPage(folder, QStringLiteral("contents.htm")));
    EXPECT_FALSE(w.ShowPage(folder, QStringLiteral("link.htm")));
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("contents.htm"));
    EXPECT_FALSE(w.Browser->toPlainText().contains(QStringLiteral("secret")));
    EXPECT_TRUE(HelpFilePath(folder, QUrl::fromLocalFile(folder + QStringLiteral("/link.htm"))).isEmpty());
    EXPECT_TRUE(HelpFilePath(folder, QUrl::fromLocalFile(folder + QStringLiteral("/fifo.png"))).isEmpty());
    EXPECT_FALSE(HelpFilePath(folder, QUrl::fromLocalFile(folder + QStringLiteral("/ok.png"))).isEmpty());
}
