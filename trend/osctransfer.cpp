/*
 * Builds a modal dialog with three buttons that asks whether to open the last recording, open a
 * trend file from disk, or do nothing, and each button closes it with its Choice value through
 * done(). ShowTrendFileDialog creates the dialog on its first call and keeps it in the global
 * pointer, which the destructor clears only when it points at that same dialog. The dialog is run
 * through the message service, and any result other than LastRecording or FromDisk, such as
 * closing the window, comes back as Cancelled.
 */
#include "trend/osctransfer.h"

#include "platform/messages.h"
#include "platform/services.h"

#include <QHBoxLayout>
#include <QPushButton>

TOSCTRANSFER *OSCTRANSFER = nullptr;

TOSCTRANSFER::TOSCTRANSFER(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OSCTRANSFER"));
    setWindowTitle(QStringLiteral("Trend File"));
    auto *layout = new QHBoxLayout(this);
    auto button = [this, layout](const char *name, const QString &text, const QString &hint, int result) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // With auto-default off, a focused button does not take over the Enter key, so Enter
        // presses only the button made default below.
        b->setAutoDefault(false);
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    OpenFromDisk = button("OpenFromDisk", QStringLiteral("&Open Trend file from disk"),
                          QStringLiteral("Open Trend File from Disk"), FromDisk);
    LastRecordingButton = button("LastRecording", QStringLiteral("Last recording"),
                                 QStringLiteral("Open last recording."), LastRecording);
    CancelButton =
        button("Cancel", QStringLiteral("&Cancel"), QStringLiteral("Cancel operation."), Cancelled);
    OpenFromDisk->setDefault(true);
}

TOSCTRANSFER::~TOSCTRANSFER() {
    if (OSCTRANSFER == this)
        OSCTRANSFER = nullptr;
}

int ShowTrendFileDialog() {
    if (!OSCTRANSFER)
        OSCTRANSFER = new TOSCTRANSFER(Services().DialogParent());
    const int result =
        Messages().RunDialog(*OSCTRANSFER, QStringLiteral("OSCTRANSFER"), OSCTRANSFER->windowTitle());
    return result == TOSCTRANSFER::LastRecording || result == TOSCTRANSFER::FromDisk
               ? result
               : TOSCTRANSFER::Cancelled;
}
