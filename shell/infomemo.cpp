/*
 * A plain-text memo that limits what the user types or pastes to maxChars_ characters. The current
 * selection counts as free room because it will be replaced. Each printable key or Enter is
 * checked against that room, and pasted text is cut to fit.
 */
#include "shell/infomemo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

TInfoMemo::TInfoMemo(int maxChars, QWidget *parent) : QPlainTextEdit(parent), maxChars_(maxChars) {}

int TInfoMemo::Room() const {
    const QTextCursor c = textCursor();
    const int selected = c.selectionEnd() - c.selectionStart();
    // For example, with a limit of 100 and 98 characters of which 3 are selected, the room is 100
    // - 95 = 5.
    return maxChars_ - (toPlainText().size() - selected);
}

void TInfoMemo::keyPressEvent(QKeyEvent *event) {
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = newLine ? QStringLiteral("\n") : event->text();
    const bool adds = newLine || (!text.isEmpty() && text.at(0).isPrint());
    // Ctrl chords pass untouched, so copy, undo and similar keys still work at the limit.
    if (adds && !(event->modifiers() & Qt::ControlModifier) && int(text.size()) > Room()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TInfoMemo::insertFromMimeData(const QMimeData *source) {
    if (!source || !source->hasText())
        return;
    const int room = Room();
    if (room <= 0)
        return;
    QString text = source->text();
    // Line ends are made single \n first, so a pasted CRLF uses one character of room.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    textCursor().insertText(text.left(room));
    ensureCursorVisible();
}
