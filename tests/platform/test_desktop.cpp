// Whether the desktop has a PDF viewer, found the way desktops register them.
#include "platform/desktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The parent folder is created first: section(…, 0, -2) drops the last part of the path. A failed
// ASSERT ends only this helper, not the test.
void Write(const QString &path, const QByteArray &text) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Points the desktop's folders at empty temporary ones for the length of a test.
class DesktopFolders : public ::testing::Test {
protected:
    // The four XDG variables are saved, then pointed at subfolders of the temporary root. Those
    // folders do not exist until Write makes them, so each test starts with no registrations.
    // qgetenv gives a null array for an unset variable, which TearDown uses to unset it again
    // instead of setting it empty.
    void SetUp() override {
        for (const char *v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            saved[v] = qgetenv(v);
        qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (root.path() + QStringLiteral("/sysdata")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (root.path() + QStringLiteral("/sysconfig")).toLocal8Bit());
    }
    void TearDown() override {
        for (const auto &[name, value] : saved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    }
    QTemporaryDir root;
    std::map<const char *, QByteArray> saved;
};
} // namespace

// Only an exact application/pdf registration counts: "application/pdfx" in MimeType does not, and
// neither does an entry under Removed Associations. The viewer.desktop file is then removed, and a
// Default Applications entry alone is enough, even though it names a file that does not exist.
TEST_F(DesktopFolders, PdfViewerIsFoundByItsRegistration) {
    EXPECT_FALSE(PdfViewerInstalled());
    Write(root.path() + QStringLiteral("/sysdata/applications/editor.desktop"),
          "[Desktop Entry]\nName=Editor\nMimeType=text/plain;application/pdfx;\n");
    Write(root.path() + QStringLiteral("/config/mimeapps.list"),
          "[Removed Associations]\napplication/pdf=viewer.desktop;\n[Default "
          "Applications]\ntext/plain=e.desktop\n");
    EXPECT_FALSE(PdfViewerInstalled()) << "other types and removed associations do not count";

    Write(root.path() + QStringLiteral("/sysdata/applications/viewer.desktop"),
          "[Desktop Entry]\nName=Viewer\nMimeType=image/png;application/pdf;\n");
    EXPECT_TRUE(PdfViewerInstalled());
    QFile::remove(root.path() + QStringLiteral("/sysdata/applications/viewer.desktop"));
    Write(root.path() + QStringLiteral("/config/mimeapps.list"),
          "[Default Applications]\napplication/pdf=v.desktop\n");
    EXPECT_TRUE(PdfViewerInstalled());
}

// SetPdfViewerQuery replaces the desktop lookup with the given function, and the test clears it
// with nullptr. OpenDesktopUrl returns what the hook returns, here false, and the hook sees
// exactly one address.
TEST(Desktop, TestsSeeTheQuestionAndTheAddressesInsteadOfTheDesktop) {
    SetPdfViewerQuery([] { return true; });
    EXPECT_TRUE(PdfViewerInstalled());
    SetPdfViewerQuery(nullptr);
    QList<QUrl> seen;
    SetOpenUrlHook([&seen](const QUrl &u) {
        seen << u;
        return false;
    });
    EXPECT_FALSE(OpenDesktopUrl(QUrl(QStringLiteral("https://k7.test/"))));
    EXPECT_EQ(seen.size(), 1);
    SetOpenUrlHook(nullptr);
}
