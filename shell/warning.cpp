/*
 * Shows a stay-on-top safety warning with a red title bar, a wrapped message, a "Do not display"
 * box and a Close button. The constructor registers the window in Warning, and ShowKeypadWarning
 * runs it through Messages().RunDialog. Each show sets the box from OptOperatorWarning. Close
 * writes the box to the settings store under PRG\L28. done, which every way of closing reaches,
 * copies the box into OptOperatorWarning for the session.
 */
#include "shell/warning.h"

#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TWarning *Warning = nullptr;

TWarning::TWarning(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Warning"));
    setWindowTitle(QString());
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 10);
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("RedBar"));
    bar->setFixedHeight(34);
    bar->setStyleSheet(QStringLiteral("#RedBar { background: #c80000; }"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("Warning"), bar);
    title->setObjectName(QStringLiteral("Title"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 13pt;"));
    barLayout->addWidget(title);
    root->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 16, 0);
    body->setSpacing(12);
    auto *text =
        new QLabel(QStringLiteral("Make sure it is safe to control the drive(s) with this program."), this);
    text->setObjectName(QStringLiteral("Text"));
    text->setWordWrap(true);
    body->addWidget(text);
    DontShow = new QCheckBox(QStringLiteral("Do not display this warning"), this);
    DontShow->setObjectName(QStringLiteral("DontShow"));
    DontShow->setToolTip(QStringLiteral("Check to hide dialog next time."));
    body->addWidget(DontShow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("Close window"));
    CloseBtn->setDefault(true);
    buttons->addWidget(CloseBtn);
    body->addLayout(buttons);
    root->addLayout(body);
    connect(CloseBtn, &QPushButton::clicked, this, &TWarning::CloseBtnClick);
    resize(380, 160);
    Warning = this;
}

TWarning::~TWarning() {
    // Clears the global only while it still points here, so another TWarning that registered later
    // is left alone.
    if (Warning == this)
        Warning = nullptr;
}

void TWarning::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Runs after the base show, so the box is set from the option on every show.
    FormShow();
}

void TWarning::FormShow() {
    // A checked box means hide, so it is the inverse of the option.
    DontShow->setChecked(!OptOperatorWarning);
}

// Only Close writes the box to the settings; Esc or the title bar's close reach done alone and
// change only this session.
void TWarning::CloseBtnClick() {
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    store.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L28"), !DontShow->isChecked());
    FlushSettings(store, QStringLiteral("program setup"));
    accept();
}

void TWarning::done(int result) {
    // However the window closes, the box decides whether it shows next time in this session.
    OptOperatorWarning = !DontShow->isChecked();
    QDialog::done(result);
}

void ShowKeypadWarning() {
    // When no warning window exists, nothing is shown and the call returns at once.
    if (Warning)
        Messages().RunDialog(*Warning, QStringLiteral("Warning"), QStringLiteral("Warning"));
}
