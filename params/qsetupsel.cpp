/*
 * A modal dialog asks whether the quick setup runs offline or online and reports the answer
 * through the global QuickSetupMode: 0 for cancel, 1 for offline, 2 for online. The dialog also
 * closes with accept or reject to match. Each non-spontaneous show calls FormShow, which resets
 * the mode to 0 and enables ONLINE only when SetupHooks.GoOnline is set. Escape and window close
 * both go through reject to CancelClick, so the mode is 0 whenever the dialog is not accepted.
 */
#include "params/qsetupsel.h"

#include "model/vardrive.h"
#include "params/setuphooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// The caller reads this after the dialog returns; it keeps its value until the next show or click.
int QuickSetupMode = 0;

TQSetupSelection::TQSetupSelection(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("QSetupSelection"));
    setWindowTitle(QStringLiteral("Quick Setup Selection"));
    setModal(true);
    ScaleForm(this, 96);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 12);
    col->setSpacing(10);
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("Title"));
    QFont f = Title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    Title->setFont(f);
    col->addWidget(Title);
    Explanation = new QLabel(
        QStringLiteral("The quick setup leads you in six steps through the most important drive settings: "
                       "the application, the run/stop and frequency command, the frequency limits and ramp "
                       "times, the digital inputs and the preset frequencies.\n\n"
                       "OFFLINE prepares the settings without a drive: you choose the drive model first and "
                       "can save the settings to a file.\n"
                       "ONLINE connects to the drive, so that the settings can be written to it."),
        this);
    Explanation->setObjectName(QStringLiteral("Explanation"));
    Explanation->setWordWrap(true);
    // The stretch factor of 1 lets the explanation take any extra height, keeping the buttons at
    // the bottom.
    col->addWidget(Explanation, 1);

    auto *row = new QHBoxLayout;
    OFFLINE = new QPushButton(QStringLiteral("OFFLINE"), this);
    OFFLINE->setObjectName(QStringLiteral("OFFLINE"));
    OFFLINE->setToolTip(QStringLiteral("Create quick setup file offline"));
    ONLINE = new QPushButton(QStringLiteral("ONLINE"), this);
    ONLINE->setObjectName(QStringLiteral("ONLINE"));
    ONLINE->setToolTip(QStringLiteral("Setup Drive Online"));
    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setToolTip(QStringLiteral("Exit Quick Setup Selection"));
    for (QPushButton *b : {OFFLINE, ONLINE}) {
        // The two choice buttons are made one and a half times their natural height and share the
        // row width.
        b->setMinimumHeight(b->sizeHint().height() * 3 / 2);
        row->addWidget(b, 1);
    }
    row->addSpacing(12);
    row->addWidget(Cancel);
    col->addLayout(row);
    connect(OFFLINE, &QPushButton::clicked, this, &TQSetupSelection::OFFLINEClick);
    connect(ONLINE, &QPushButton::clicked, this, &TQSetupSelection::ONLINEClick);
    connect(Cancel, &QPushButton::clicked, this, &TQSetupSelection::CancelClick);
    setTabOrder(OFFLINE, ONLINE);
    setTabOrder(ONLINE, Cancel);
    resize(460, 260);
}

void TQSetupSelection::showEvent(QShowEvent *event) {
    // Spontaneous shows, such as the window system restoring the dialog, do not reset the mode or
    // the title.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TQSetupSelection::FormShow() {
    QuickSetupMode = 0;
    Title->setText(QStringLiteral("Welcome to the K7 configuration wizard"));
    // Going online is the main window's command; without it only the offline road is open.
    ONLINE->setEnabled(static_cast<bool>(SetupHooks.GoOnline));
}

void TQSetupSelection::OFFLINEClick() {
    QuickSetupMode = 1;
    accept();
}

void TQSetupSelection::ONLINEClick() {
    QuickSetupMode = 2;
    accept();
}

void TQSetupSelection::CancelClick() {
    QuickSetupMode = 0;
    // QDialog::reject is called directly because reject is overridden to call CancelClick; calling
    // the override would recurse.
    QDialog::reject();
}

// Escape and the close request both reach here, so they end like the Cancel button with mode 0.
void TQSetupSelection::reject() {
    CancelClick();
}
