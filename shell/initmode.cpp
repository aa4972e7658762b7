/*
 * One modal dialog with two uses, chosen by InitModeDefaultClass. In one, it picks the default
 * voltage class, which Accept writes to the settings store. In the other, it confirms a drive
 * initialisation: Initialize leaves the chosen motor frequency in InitModeKind and clears
 * InitModeCancelled. Results travel through these globals, not through the dialog's return value.
 * ShowInitMode relies on INITMODE, so the first instance must be constructed before it is called,
 * and FormShow resets the texts, buttons and cancelled flag each time the dialog is shown.
 */
#include "shell/initmode.h"

#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Callers set this before ShowInitMode, and FormShow reads it on each showing.
bool InitModeDefaultClass = false;
bool InitModeCancelled = true;
int InitModeKind = -1;
TINITMODE *INITMODE = nullptr;

TINITMODE::TINITMODE(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("INITMODE"));
    resize(340, 170);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Motor_50Hz = new QRadioButton(this);
    Motor_50Hz->setObjectName(QStringLiteral("Motor_50Hz"));
    Motor_60Hz = new QRadioButton(this);
    Motor_60Hz->setObjectName(QStringLiteral("Motor_60Hz"));
    F3OK = new QPushButton(QStringLiteral("&Initialize"), this);
    F3OK->setObjectName(QStringLiteral("F3OK"));
    ESCCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    ESCCANCEL->setObjectName(QStringLiteral("ESCCANCEL"));
    Accept = new QPushButton(QStringLiteral("&Accept"), this);
    Accept->setObjectName(QStringLiteral("Accept"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(F3OK);
    buttons->addWidget(ESCCANCEL);
    buttons->addWidget(Accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Motor_50Hz);
    layout->addWidget(Motor_60Hz);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(F3OK, &QPushButton::clicked, this, &TINITMODE::F3OKClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TINITMODE::ESCCANCELClick);
    connect(Accept, &QPushButton::clicked, this, &TINITMODE::AcceptClick);
    // Only the first instance registers itself; a later one leaves INITMODE alone.
    if (!INITMODE)
        INITMODE = this;
}

TINITMODE::~TINITMODE() {
    // Clears the global only when it points at this instance, so destroying a second instance
    // keeps the first one reachable.
    if (INITMODE == this)
        INITMODE = nullptr;
}

void TINITMODE::FormShow() {
    // Reset on each showing, so Cancel, Escape and Accept all leave it true; only F3OKClick clears
    // it.
    InitModeCancelled = true;
    if (InitModeDefaultClass) {
        setWindowTitle(QStringLiteral("Select Default Class"));
        Motor_50Hz->setText(QStringLiteral("50Hz, 220/440V Class"));
        Motor_60Hz->setText(QStringLiteral("60Hz, 230/460V Class"));
        Label1->setText(
            QStringLiteral("All program default values will be set according to the voltage class."));
    } else {
        setWindowTitle(QStringLiteral("Initialize Drive"));
        Motor_50Hz->setText(QStringLiteral("50Hz Motor Operation"));
        Motor_60Hz->setText(QStringLiteral("60Hz Motor Operation"));
        Label1->setText(QStringLiteral("All drive parameters will be set to factory default."));
    }
    (OptClass50Hz ? Motor_50Hz : Motor_60Hz)->setChecked(true);
    F3OK->setVisible(!InitModeDefaultClass);
    ESCCANCEL->setVisible(!InitModeDefaultClass);
    Accept->setVisible(InitModeDefaultClass);
    (InitModeDefaultClass ? Accept : F3OK)->setDefault(true);
}

void TINITMODE::F3OKClick() {
    // The caller reads this after the dialog closes, together with InitModeCancelled.
    InitModeKind = Motor_50Hz->isChecked() ? 0 : 1;
    InitModeCancelled = false;
    accept();
}

void TINITMODE::ESCCANCELClick() {
    reject();
}

// The option itself follows the stored class when Program Setup next reads the settings.
void TINITMODE::AcceptClick() {
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    // A checked 50 Hz button stores true and a checked 60 Hz button stores false.
    store.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L24"), Motor_50Hz->isChecked());
    FlushSettings(store, QStringLiteral("program setup"));
    // Accepts without touching InitModeCancelled, which FormShow left true.
    accept();
}

void ShowInitMode() {
    // Before the dialog exists this does nothing, and callers see the flags unchanged.
    if (!INITMODE)
        return;
    // FormShow must run first, so that the title handed to RunDialog is the one for the current
    // mode.
    INITMODE->FormShow();
    Messages().RunDialog(*INITMODE, QStringLiteral("INITMODE"), INITMODE->windowTitle());
}
