/*
 * Forces labels to plain text, and escapes tool tips that Qt would otherwise take for rich text.
 */
#include "platform/plaintext.h"

#include <QLabel>
#include <QTextDocument>

QLabel *PlainLabel(QLabel *label) {
    if (label)
        label->setTextFormat(Qt::PlainText);
    return label;
}

QString PlainToolTip(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
