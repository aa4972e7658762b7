/*
 * Asks, in a modal dialog that stays on top, whether a drive is connected, and hands the answer
 * back through globals. A caller fills ConnectedText and ConnectedNote. FormShow copies them into
 * the labels and resets ConnectedAnswer, and the Yes and No buttons set it to 2 or 1. The dialog
 * registers itself in ConnectedWindow when it is made and clears that pointer when it is
 * destroyed, so AskDriveConnected shows something only while an instance exists.
 */
#include "shell/connected.h"

#include "model/vardrive.h"
#include "platform/glyphs.h"
#include "platform/messages.h"
#include "platform/plaintext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString ConnectedText;
QString ConnectedNote;
int ConnectedAnswer = 0;
TConnectedWindow *ConnectedWindow = nullptr;

QString DriveConnectedQuestion() {
    return QStringLiteral(
        "Is your drive connected to this computer?\r\rMake sure the following has been "
        "done:\r\r* Serial Cable connected to the drive\r* Main power supply connected and "
        "turned ON (L1,L2,N or L1,L2,L3)\r* Serial parameters A163 - A167 setup correctly?");
}

namespace {
// Message texts use CR for a line break.
QString Lines(const QString &text) {
    QString t = text;
    // Replaces every CR with LF, so a text written for message boxes also breaks in a label; the
    // question's double CR becomes an empty line between paragraphs.
    return t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

TConnectedWindow::TConnectedWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConnectedWindow"));
    setWindowTitle(QStringLiteral("Motor Protection Connected?"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));

    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setPixmap(GlyphIcon(Glyph::SerialPort).pixmap(48, 48));
    Picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The fixed width keeps the icon column steady while the text column takes the rest of the
    // width.
    Picture->setFixedWidth(64);
    Comment = new QLabel(this);
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setWordWrap(true);
    Comment->setTextFormat(Qt::PlainText);
    Comment->setMinimumWidth(380);
    NoteLabel = new QLabel(QStringLiteral("Note:"), this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    Comment2 = PlainLabel(new QLabel(this));
    Comment2->setObjectName(QStringLiteral("Comment2"));
    Comment2->setWordWrap(true);
    // The note row starts hidden. FormShow fills Comment2 but does not show it.
    NoteLabel->hide();
    Comment2->hide();

    YES = new QPushButton(QStringLiteral("&Yes"), this);
    YES->setObjectName(QStringLiteral("YES"));
    YES->setToolTip(QStringLiteral("Continue and start scanning..."));
    NO = new QPushButton(QStringLiteral("&No"), this);
    NO->setObjectName(QStringLiteral("NO"));
    NO->setToolTip(QStringLiteral("No, continue to selection window"));
    YES->setDefault(true);
    connect(YES, &QPushButton::clicked, this, &TConnectedWindow::YESClick);
    connect(NO, &QPushButton::clicked, this, &TConnectedWindow::NOClick);

    auto *text = new QVBoxLayout;
    text->addWidget(Comment);
    auto *note = new QHBoxLayout;
    note->addWidget(NoteLabel);
    note->addWidget(Comment2, 1);
    text->addLayout(note);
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
    resize(480, 300);
    ScaleForm(this, 96);
    ConnectedWindow = this;
}

TConnectedWindow::~TConnectedWindow() {
    // Only the registered window clears the pointer; an instance made later has already replaced
    // it, and its pointer must survive.
    if (ConnectedWindow == this)
        ConnectedWindow = nullptr;
}

void TConnectedWindow::FormShow() {
    ConnectedAnswer = 0;
    Comment->setText(Lines(ConnectedText));
    Comment2->setText(Lines(ConnectedNote));
    // Grows the dialog to fit the new text but never shrinks it: a 480 by 300 window with a 500 by
    // 280 hint becomes 500 by 300.
    resize(size().expandedTo(sizeHint()));
    YES->setFocus();
}

void TConnectedWindow::YESClick() {
    ConnectedAnswer = 2;
    accept();
}

void TConnectedWindow::NOClick() {
    ConnectedAnswer = 1;
    reject();
}

int AskDriveConnected() {
    ConnectedText = DriveConnectedQuestion();
    ConnectedNote = QStringLiteral("-");
    ConnectedAnswer = 0;
    // With no registered window, nothing is shown and 0, meaning no answer, is returned.
    if (!ConnectedWindow)
        return ConnectedAnswer;
    ConnectedWindow->FormShow();
    // The question goes to RunDialog together with the window's name; the answer is read from the
    // global after the modal run ends.
    Messages().RunDialog(*ConnectedWindow, QStringLiteral("ConnectedWindow"), ConnectedText);
    return ConnectedAnswer;
}
