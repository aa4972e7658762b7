#include "shell/infomemo.h"

#include <QSignalBlocker>
#include <QTextCursor>

TInfoMemo::TInfoMemo(int maxChars, QWidget *parent) : QPlainTextEdit(parent), maxChars_(maxChars) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        if (text.size() <= maxChars_)
            return;
        const QSignalBlocker block(this);
        setPlainText(text.left(maxChars_));
        moveCursor(QTextCursor::End);
    });
}
