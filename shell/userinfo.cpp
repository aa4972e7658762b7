#include "shell/userinfo.h"

#include "model/filedrive.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "shell/filecmds.h"
#include "shell/infomemo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

bool ProjectInfoViewOnly = false;
TUserInformation *UserInformation = nullptr;

namespace {
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text, const QString &hint) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

std::optional<ProjectSections> AskBeforeSaving() {
    if (!UserInformation)
        return std::nullopt;
    ShowProjectInformationDialog();
    if (UserInfoCancelled)
        return std::nullopt;
    ProjectSections p;
    p.Name = ProjectName;
    p.UserName = ProjectUserName;
    int last = 0;
    for (int i = 1; i <= MaxInfoLines; ++i)
        if (!ProjectInfoLines[size_t(i)].isEmpty())
            last = i;
    for (int i = 1; i <= last; ++i)
        p.InfoLines << ProjectInfoLines[size_t(i)];
    return p;
}
} // namespace

TUserInformation::TUserInformation(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UserInformation"));
    setWindowTitle(QStringLiteral("Project Information"));
    setModal(true);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));

    ProjectName = new QLineEdit(this);
    ProjectName->setObjectName(QStringLiteral("ProjectName"));
    username = new QLineEdit(this);
    username->setObjectName(QStringLiteral("username"));
    USERBLOCK = new TInfoMemo(MaxText, this);
    USERBLOCK->setObjectName(QStringLiteral("USERBLOCK"));
    // One memo line is one information line of the file.
    USERBLOCK->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setStyleHint(QFont::Monospace);
    USERBLOCK->setFont(fixed);
    auto *nameLabel = new QLabel(QStringLiteral("Project Name"), this);
    auto *userLabel = new QLabel(QStringLiteral("User Name"), this);
    auto *infoLabel = new QLabel(QStringLiteral("Information"), this);
    nameLabel->setBuddy(ProjectName);
    userLabel->setBuddy(username);
    infoLabel->setBuddy(USERBLOCK);

    F3OK = MakeButton(this, "F3OK", QStringLiteral("&Accept"), QStringLiteral("Accept user information"));
    ESCCANCEL = MakeButton(this, "ESCCANCEL", QStringLiteral("&Cancel"), QStringLiteral("Discard changes"));
    CloseB =
        MakeButton(this, "CloseB", QStringLiteral("&Close"), QStringLiteral("Close user information screen"));
    connect(F3OK, &QPushButton::clicked, this, &TUserInformation::F3OKClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TUserInformation::ESCCANCELClick);
    connect(CloseB, &QPushButton::clicked, this, &TUserInformation::CloseBClick);

    auto *fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(ProjectName, 0, 1);
    fields->addWidget(userLabel, 1, 0);
    fields->addWidget(username, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(F3OK);
    buttons->addWidget(ESCCANCEL);
    buttons->addWidget(CloseB);
    auto *box = new QVBoxLayout(this);
    box->addLayout(fields);
    box->addWidget(infoLabel);
    box->addWidget(USERBLOCK, 1);
    box->addLayout(buttons);
    setTabOrder(ProjectName, username);
    setTabOrder(username, USERBLOCK);
    setTabOrder(USERBLOCK, F3OK);
    setTabOrder(F3OK, ESCCANCEL);
    setTabOrder(ESCCANCEL, CloseB);
    resize(560, 420);
    ScaleForm(this, 96);

    UserInformation = this;
    ProjectInfoDialogHook = AskBeforeSaving;
}

TUserInformation::~TUserInformation() {
    if (UserInformation != this)
        return;
    UserInformation = nullptr;
    ProjectInfoDialogHook = nullptr;
}

void TUserInformation::ShowProjectInformation() {
    int last = 0;
    for (int i = 1; i <= MaxInfoLines; ++i)
        if (!ProjectInfoLines[size_t(i)].isEmpty())
            last = i;
    QStringList lines;
    for (int i = 1; i <= last; ++i)
        lines << ProjectInfoLines[size_t(i)];
    USERBLOCK->setPlainText(lines.join(QLatin1Char('\n')));
    USERBLOCK->moveCursor(QTextCursor::Start);
    ProjectName->setText(::ProjectName);
    username->setText(ProjectUserName);
}

void TUserInformation::StoreProjectInformation() {
    for (QString &line : ProjectInfoLines)
        line.clear();
    QTextBlock block = USERBLOCK->document()->firstBlock();
    for (int n = 1; n <= MaxInfoLines && block.isValid(); ++n, block = block.next())
        ProjectInfoLines[size_t(n)] = block.text().left(80);
    ::ProjectName = ProjectName->text().left(60);
    ProjectUserName = username->text().left(60);
}

void TUserInformation::FormShow() {
    UserInfoCancelled = true;
    ShowProjectInformation();
    F3OK->setVisible(!ProjectInfoViewOnly);
    ESCCANCEL->setVisible(!ProjectInfoViewOnly);
    CloseB->setVisible(ProjectInfoViewOnly);
    (ProjectInfoViewOnly ? CloseB : F3OK)->setDefault(true);
    setWindowTitle(QStringLiteral("Project Information"));
    ProjectName->setFocus();
}

void TUserInformation::F3OKClick() {
    UserInfoCancelled = false;
    StoreProjectInformation();
    accept();
}

void TUserInformation::CloseBClick() {
    F3OKClick();
}

void TUserInformation::ESCCANCELClick() {
    UserInfoCancelled = true;
    QDialog::reject();
}

void TUserInformation::reject() {
    ESCCANCELClick();
}

void ShowProjectInformationDialog() {
    if (!UserInformation) {
        UserInfoCancelled = true;
        return;
    }
    UserInformation->FormShow();
    Messages().RunDialog(*UserInformation, QStringLiteral("UserInformation"), UserInformation->windowTitle());
}
