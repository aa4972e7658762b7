/*
 * An application-wide event filter keeps the standard editing keys (copy, cut, paste, select all,
 * undo, redo) for text widgets. During ShortcutOverride, when KeptForText says the key belongs to
 * the focused text, the filter accepts the event, so Qt delivers it as a key press instead of
 * firing a window shortcut. KeptForText can also be called on its own to ask the same question.
 */
#include "platform/editkeys.h"

#include "platform/memoview.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
// Spin boxes count because they contain a line edit; combo boxes count only when editable.
bool IsText(const QWidget *w) {
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(w);
    return combo && combo->isEditable();
}

bool IsEditingKey(const QKeyEvent &k) {
    for (QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                          QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo})
        if (k.matches(key))
            return true;
    return false;
}

class EditingKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Only ShortcutOverride events on widgets are looked at; everything else passes through
        // untouched.
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        if (!KeptForText(static_cast<QWidget *>(watched), *static_cast<QKeyEvent *>(event)))
            return false;
        // Accepted here, the key goes to the text as a key press and no shortcut sees it.
        event->accept();
        return true;
    }
};
} // namespace

bool KeptForText(const QWidget *w, const QKeyEvent &key) {
    if (!w || !IsText(w) || !IsEditingKey(key))
        return false;
    // A list whose window copies it as a whole passes its copy key on.
    const auto *memo = qobject_cast<const TMemoView *>(w);
    // For a TMemoView with PassCopyKey set, only copy goes on to the shortcuts; its other editing
    // keys stay with the text.
    return !(memo && memo->PassCopyKey && key.matches(QKeySequence::Copy));
}

void InstallEditingKeys() {
    QCoreApplication *app = QCoreApplication::instance();
    const QString name = QStringLiteral("EditingKeys");
    // Without an application nothing is installed, and a filter already found by its object name
    // makes later calls do nothing; the filter is owned by the application.
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new EditingKeys(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}
