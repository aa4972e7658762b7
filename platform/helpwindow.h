#pragma once
// The program's help viewer: the pages of a help folder in a text browser, with the contents
// beside them, Back and Forward, and links between the pages. Addresses outside the folder open
// in the desktop's browser, and only when they are https.
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QTextBrowser;
class QToolButton;
class QUrl;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    QListWidget *ContentsList = nullptr;
    QTextBrowser *Browser = nullptr;
    QToolButton *ContentsButton = nullptr;
    QToolButton *BackButton = nullptr;
    QToolButton *ForwardButton = nullptr;

    // Shows `page` ("QuickSetup.htm") of `folder`; false when the folder has no such page.
    bool ShowPage(const QString &folder, const QString &page);
    // The page shown, as a file name ("QuickSetup.htm"); empty before the first.
    QString CurrentPage() const;

    static constexpr const char *ContentsPage = "contents.htm";

private:
    void LoadContents();
    void AnchorClicked(const QUrl &url);
    void SourceChanged(const QUrl &url);
    QString folder_;
};

// The help folder: "help" in the program folder, else in the per-user data folder (the folder
// name and the page names matched without regard to case); empty when neither has one.
QString FindHelpFolder(const QString &programDir, const QString &userDataDir);
// The real path of the file `url` names when it is a regular file inside `folder` once every link
// is followed; empty otherwise. The help window reads nothing else.
QString HelpFilePath(const QString &folder, const QUrl &url);
// The file name of `page` in `folder`, matched without regard to case; empty when there is none.
QString FindHelpPage(const QString &folder, const QString &page);
