#include "platform/messages.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {
QtMessages g_real;
IMessages *g_current = nullptr;

QMessageBox::StandardButtons ToButtons(MsgButtons b) {
    using SB = QMessageBox;
    switch (b) {
    case MsgButtons::OK:
        return SB::Ok;
    case MsgButtons::YesNo:
        return SB::Yes | SB::No;
    case MsgButtons::OKCancel:
        return SB::Ok | SB::Cancel;
    case MsgButtons::YesCancel:
        return SB::Yes | SB::Cancel;
    case MsgButtons::YesAbort:
        return SB::Yes | SB::Abort;
    case MsgButtons::YesNoAbort:
        return SB::Yes | SB::No | SB::Abort;
    case MsgButtons::YesNoCancel:
        return SB::Yes | SB::No | SB::Cancel;
    case MsgButtons::OKAbort:
        return SB::Ok | SB::Abort;
    case MsgButtons::Yes:
        return SB::Yes;
    case MsgButtons::RetryAbort:
        return SB::Retry | SB::Abort;
    case MsgButtons::RetryAbortIgnore:
        return SB::Retry | SB::Abort | SB::Ignore;
    }
    return SB::Ok;
}

MsgResult FromButton(int b) {
    switch (b) {
    case QMessageBox::Ok:
        return MsgResult::OK;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Abort:
        return MsgResult::Abort;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    case QMessageBox::Ignore:
        return MsgResult::Ignore;
    default:
        return MsgResult::None;
    }
}

// What closing the box by its title bar or Esc means for each button set.
QMessageBox::StandardButton EscapeButton(MsgButtons b) {
    switch (b) {
    case MsgButtons::YesNo:
        return QMessageBox::No;
    case MsgButtons::OKCancel:
    case MsgButtons::YesCancel:
    case MsgButtons::YesNoCancel:
        return QMessageBox::Cancel;
    case MsgButtons::YesAbort:
    case MsgButtons::YesNoAbort:
    case MsgButtons::OKAbort:
    case MsgButtons::RetryAbort:
    case MsgButtons::RetryAbortIgnore:
        return QMessageBox::Abort;
    case MsgButtons::Yes:
        return QMessageBox::Yes;
    case MsgButtons::OK:
        return QMessageBox::Ok;
    }
    return QMessageBox::Ok;
}
} // namespace

IMessages &Messages() {
    return g_current ? *g_current : g_real;
}
void SetMessages(IMessages *m) {
    g_current = m;
}

MsgResult MessageDlg(const QString &text, MsgKind kind, MsgButtons buttons) {
    return Messages().Show(kind, text, buttons);
}
void ShowMessage(const QString &text) {
    Messages().Show(MsgKind::Plain, text, MsgButtons::OK);
}
void ShowWarning(const QString &text) {
    Messages().Show(MsgKind::Warning, text, MsgButtons::OK);
}
void ShowError(const QString &text) {
    Messages().Show(MsgKind::Error, text, MsgButtons::OK);
}

MsgResult QtMessages::Show(MsgKind kind, const QString &text, MsgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title = QApplication::applicationName();
    switch (kind) {
    case MsgKind::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case MsgKind::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case MsgKind::Information:
        icon = QMessageBox::Information;
        title = QStringLiteral("Information");
        break;
    case MsgKind::Confirmation:
        icon = QMessageBox::Question;
        title = QStringLiteral("Confirm");
        break;
    case MsgKind::Plain:
        break;
    }
    // The program's texts break lines with a carriage return, which a label does not.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon, title, shown, ToButtons(buttons), QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // texts name files, drives and parameters from outside
    box.setEscapeButton(EscapeButton(buttons));
    return FromButton(box.exec());
}

QString QtMessages::OpenFileName(const QString &caption, const QString &dir, const QString &filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, dir, filter);
}

QString QtMessages::SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                                 const QString &defaultSuffix) {
    QFileDialog dlg(QApplication::activeWindow(), caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Every caller asks its own "already exists" question, after it has settled the extension.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

bool QtMessages::PrintDialog(QPrinter &printer) {
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
}

int QtMessages::RunDialog(QDialog &dialog, const QString &, const QString &) {
    return dialog.exec();
}
