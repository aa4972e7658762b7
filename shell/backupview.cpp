/*
 * Shows a modal Yes/No prompt offering a backup of the parameters and reports the answer through
 * the global BackupAccepted. AskForBackup builds the dialog, lets FormShow clear the flag and
 * focus Yes, runs the dialog and returns the flag, which only YESClick sets.
 */
#include "shell/backupview.h"

#include "model/vardrive.h"
#include "platform/glyphs.h"
#include "platform/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

bool BackupAccepted = false;

TBackupView::TBackupView(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BackupView"));
    setWindowTitle(QStringLiteral("Backup Parameters"));
    setModal(true);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));

    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    // A 48 by 48 rendering of the save glyph, aligned to the top of its column.
    Picture->setPixmap(GlyphIcon(Glyph::SaveFile).pixmap(48, 48));
    Picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Label1 = new QLabel(
        QStringLiteral("Would you like to make a backup copy of the Parameters before continuing?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = new QLabel(QStringLiteral("A backup can help you recover parameters in case of system failure"),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);

    YES = new QPushButton(QStringLiteral("&Yes"), this);
    YES->setObjectName(QStringLiteral("YES"));
    NO = new QPushButton(QStringLiteral("&No"), this);
    NO->setObjectName(QStringLiteral("NO"));
    // Yes is the default button, so Enter answers yes.
    YES->setDefault(true);
    connect(YES, &QPushButton::clicked, this, &TBackupView::YESClick);
    connect(NO, &QPushButton::clicked, this, &TBackupView::NOClick);

    auto *text = new QVBoxLayout;
    text->addWidget(Label1);
    text->addWidget(Label2);
    text->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(Picture);
    top->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(YES);
    buttons->addWidget(NO);
    auto *box = new QVBoxLayout(this);
    box->addLayout(top, 1);
    box->addLayout(buttons);
    setTabOrder(YES, NO);
    resize(420, 170);
    ScaleForm(this, 96);
}

void TBackupView::FormShow() {
    // Cleared here so that an answer from an earlier prompt never carries over when this one is
    // closed without Yes.
    BackupAccepted = false;
    YES->setFocus();
}

void TBackupView::YESClick() {
    BackupAccepted = true;
    accept();
}

// Esc comes here as well.
void TBackupView::NOClick() {
    // Leaves BackupAccepted false, as FormShow set it.
    reject();
}

bool AskForBackup(QWidget *parent) {
    TBackupView view(parent);
    view.FormShow();
    Messages().RunDialog(view, QStringLiteral("BackupView"), view.Label1->text());
    // Read after the modal run ends; any way of closing other than Yes gives false.
    return BackupAccepted;
}
