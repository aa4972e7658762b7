/*
 * Binds line edits and combo boxes to parameter records through an integer "Tag" property that
 * indexes ParamList, and shows each record's value for the current control mode (ControlMode & 3).
 * AddEdit and AddList install the event filter and the signal handlers that mark a control in
 * edited_ when the user changes it. CommitEdit and CommitCombo write back only controls marked
 * that way, and only when the value differs from the stored one. The filter limits keystrokes,
 * caps typed length at FieldTypedCharacters, runs CheckRange when focus moves to another control,
 * and can swallow backspace in lists. PrintWindowImage prints a grab of a window scaled to the
 * page.
 */
#include "params/paramfields.h"

#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/fatal.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace {
// Decimals a field is filled with: 4, 3, 2, 1, 0 for scales 10000, 1000, 100, 10, 1.
int FillDecimals(float scale) {
    // Scale 2000 gives 4, exactly 1000 gives 3, 100 or 500 give 2, 5 or 10 give 1, and 1 or 0.5
    // give 0.
    if (scale > 1000)
        return 4;
    if (scale == 1000)
        return 3;
    if (scale > 10 && scale < 1000)
        return 2;
    if (scale > 1 && scale <= 10)
        return 1;
    return 0;
}

// Decimals of the range check: the same for every scale in use.
int RangeDecimals(float scale) {
    // Scale 100 gives 2 here as in FillDecimals, but a scale of 5 gives 0 here against 1 there,
    // and 2000 gives 0 here against 4.
    if (scale == 10000)
        return 4;
    if (scale == 1000)
        return 3;
    if (scale >= 100 && scale < 1000)
        return 2;
    if (scale == 10)
        return 1;
    return 0;
}

QString FormatValue(float value, int decimals) {
    const double v = value == 0 ? 0.0 : static_cast<double>(value); // no "-0.0"
    // The text is cut to 10 characters after formatting, so 123456789.5 with one decimal shows as
    // "123456789.".
    return QString::number(v, 'f', decimals).left(10);
}

// A typed text as a number: empty reads as 0; anything but an optional leading minus, digits and
// at most one point is malformed and gives nothing.
std::optional<float> ReadTyped(const QString &typed) {
    // Surrounding blanks are ignored, so "  " counts as empty and reads as 0.
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return 0.0f;
    // "-12.5" passes with 3 digits and 1 point. "1-2" fails because the minus is not first, "."
    // fails with no digits, and "1.2.3" fails with two points. Non-ASCII digits are refused by the
    // unicode() < 128 test.
    int digits = 0, points = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (!(c == QLatin1Char('-') && i == 0))
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    // The clamp keeps the double inside float range, so the narrowing cast cannot overflow.
    return static_cast<float>(std::clamp(d, -double(FLT_MAX), double(FLT_MAX)));
}

// The value a field's text stands for, kept within the record's range; a malformed text is the
// minimum.
float FieldValue(const ParamRec &r, const QString &text) {
    // With Min 0 and Max 50: "75" gives 50, "-3" gives 0, and "abc" gives 0 through the Min
    // fallback. An empty text reads 0 and is then raised to Min if Min is above 0.
    float v = ReadTyped(text).value_or(r.Min);
    if (v > r.Max)
        v = r.Max;
    else if (v < r.Min)
        v = r.Min;
    return v;
}

bool AdvancedLocked(const ParamRec &r) {
    // Records with an advanced level above 0 stay read-only while the advanced-parameters option
    // is off.
    return r.AdvancedLevel > 0 && !OptAdvancedParameters;
}
} // namespace

QString FieldCode(const ParamRec &r) {
    // The width of 3 is a minimum: Group 'A' with Number 5 gives "A005", and Number 1234 gives
    // "A1234".
    return QString(QLatin1Char(r.Group)) + QStringLiteral("%1").arg(r.Number, 3, 10, QLatin1Char('0'));
}

int TagOf(const QObject *control) {
    // A missing "Tag" property gives an invalid QVariant, which converts to 0, the same as a null
    // control.
    return control ? control->property("Tag").toInt() : 0;
}

ParamRec &BoundRecord(const QObject *control, const QString &unboundMessage) {
    const int tag = TagOf(control);
    // ParamList is indexed from 1. A tag outside 1..ParamCount, or an empty slot, raises
    // FatalError with the caller's message.
    if (tag < 1 || tag > ParamCount || !ParamList[static_cast<std::size_t>(tag)])
        FatalError(unboundMessage, MsgKind::Warning, MsgButtons::Yes);
    return *ParamList[static_cast<std::size_t>(tag)];
}

void PrintWindowImage(QWidget &window, QWidget *hidden) {
    QPrinter printer(QPrinter::HighResolution);
    // When PrintDialogFor returns false, nothing is grabbed or printed.
    if (!PrintDialogFor(printer, window.windowTitle()))
        return;
    const bool wasVisible = hidden && hidden->isVisible();
    // The bar is hidden and the layout activated so that the rest of the window reflows into its
    // space before the grab. Both are undone right after, so the screen keeps the bar.
    if (wasVisible) {
        hidden->hide();
        if (window.layout())
            window.layout()->activate();
    }
    const QPixmap shot = window.grab();
    if (wasVisible) {
        hidden->show();
        if (window.layout())
            window.layout()->activate();
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessage(QStringLiteral("The selected printer is currently unavailable."));
        return;
    }
    const QRect page = painter.viewport();
    QSize size = shot.size();
    // The grab keeps its aspect ratio and is drawn as large as the printer viewport allows,
    // anchored at the top-left corner.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), shot);
    if (!painter.end())
        ShowMessage(QStringLiteral("The selected printer is currently unavailable."));
}

TParamFields::TParamFields(QObject *parent, std::function<bool(QComboBox *)> dropsBackspace)
    : QObject(parent), dropsBackspace_(std::move(dropsBackspace)) {}

void TParamFields::AddEdit(QLineEdit *edit) {
    edit->installEventFilter(this);
    // textEdited fires only on user edits, not on setText, so filling a field does not mark it
    // edited, and the setText below does not re-enter this handler.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
        edited_.insert(edit);
        // Pasted or dropped text gets what typing gets: only the characters a number is made of,
        // and no more of them than can be typed.
        QString kept;
        for (const QChar c : text)
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                c == QLatin1Char('.'))
                kept += c;
        // Pasting "12a34567" keeps "1234567" and then cuts it to "123456".
        kept.truncate(FieldTypedCharacters);
        if (kept != text) {
            // The cursor is pulled back to the end when the kept text is shorter than its old
            // position.
            const int cursor = std::min<int>(edit->cursorPosition(), int(kept.size()));
            edit->setText(kept);
            edit->setCursorPosition(cursor);
        }
    });
}

void TParamFields::AddList(QComboBox *list) {
    list->setMaxVisibleItems(FieldListRows);
    list->installEventFilter(this);
    // activated fires only on a user choice, not on setCurrentIndex, so FillCombo does not mark
    // the list edited.
    connect(list, &QComboBox::activated, this, [this, list] { edited_.insert(list); });
}

void TParamFields::FillEdit(QLineEdit *Control) {
    const ParamRec &r = BoundRecord(Control, QStringLiteral("LIST TAG NUMBER = 0"));
    // Absent or hidden records show a disabled "-" that CommitEdit will never write back.
    if (!RecordPresent(r) || r.Hidden) {
        Control->setEnabled(false);
        Control->setText(QStringLiteral("-"));
        return;
    }
    Control->setEnabled(true);
    Control->setText(FormatValue(r.ModeValues[ControlMode & 3], FillDecimals(r.Scale)));
    Control->update();
    // The lock is applied after filling, so a locked field still shows its value.
    if (AdvancedLocked(r))
        Control->setEnabled(false);
}

void TParamFields::FillCombo(QComboBox *Control) {
    const ParamRec &r = BoundRecord(Control, QStringLiteral("TAG NUMBER = 0"));
    const int tag = TagOf(Control);
    const int mode = ControlMode & 3;
    // Only edit type 1 (a list) may be bound to a combo box.
    if (r.EditType != 1)
        FatalError(QStringLiteral("Parameter not of List Type! = NO : %1 TAG NO : %1").arg(tag),
                   MsgKind::Warning, MsgButtons::Yes);
    Control->clear();
    if (!RecordPresent(r)) {
        Control->setEnabled(false);
        Control->addItem(QStringLiteral("-"));
        Control->setCurrentIndex(0);
        return;
    }
    Control->setEnabled(true);
    // Choices are numbered from 1 up to ChoiceCount, capped at MaxChoiceSlots. Only those flagged
    // for the current mode are added, each carrying its ChoiceValue as item data.
    for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i)
        if (r.ChoiceModes[static_cast<std::size_t>(i)][mode])
            Control->addItem(r.ChoiceTexts[static_cast<std::size_t>(i)], ChoiceValue(r, i));
    if (Control->count() == 0) {
        // Only a flash file's list can leave a mode without a text; the window goes on without it.
        Control->setEnabled(false);
        Control->addItem(QStringLiteral("-"));
        Control->setCurrentIndex(0);
        AddToEventLog(QStringLiteral("Parameter %1 %2 has no list item for the control mode, not shown")
                          .arg(FieldCode(r), r.Name));
        return;
    }
    // The stored float is rounded before comparison, so 2.0 matches a choice value of 2.
    const long long value = std::llround(static_cast<double>(r.ModeValues[mode]));
    bool known = false;
    // The check runs over all choices, not only those of this mode. A value whose text belongs to
    // another mode raises no warning but matches no item.
    for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i)
        known = known || ChoiceValue(r, i) == value;
    if (!known)
        MessageDlg(QStringLiteral("PARAMETER SETTING DISABLED : %1%2-%3")
                       .arg(QLatin1Char(r.Group))
                       .arg(QLatin1Char(r.SubGroup))
                       .arg(r.Number),
                   MsgKind::Warning, MsgButtons::OK);
    // Index 0 is selected when no item matches; when several match, the last one wins.
    int selected = 0;
    for (int k = 0; k < Control->count(); ++k)
        if (Control->itemData(k).toInt() == value)
            selected = k;
    Control->setCurrentIndex(selected);
    if (AdvancedLocked(r))
        Control->setEnabled(false);
    Control->setMaxVisibleItems(FieldListRows);
}

bool TParamFields::CommitEdit(QLineEdit *Control) {
    ParamRec &r = BoundRecord(Control, QStringLiteral("LIST TAG NUMBER = 0"));
    // A field that shows "-" stays disabled: there is nothing in it to edit.
    if (RecordPresent(r) && !r.Hidden)
        Control->setEnabled(!AdvancedLocked(r));
    if (!RecordPresent(r) || !Edited(Control))
        return false;
    // The text is normalized and shown first, so the field shows exactly what is stored.
    CheckRange(Control);
    const float v = FieldValue(r, Control->text());
    float &stored = r.ModeValues[ControlMode & 3];
    // Equal values return false, so true always means program memory changed.
    if (v == stored)
        return false;
    stored = v;
    return true;
}

bool TParamFields::CommitCombo(QComboBox *Control) {
    ParamRec &r = BoundRecord(Control, QStringLiteral("TAG NUMBER = 0"));
    // The "-" placeholder carries no item data, so placeholder lists stay disabled.
    if (RecordPresent(r) && Control->itemData(0).isValid())
        Control->setEnabled(!AdvancedLocked(r));
    Control->setMaxVisibleItems(FieldListRows);
    // A list the user did not pick from keeps its value, even one the mode does not offer.
    if (!RecordPresent(r) || !Edited(Control) || Control->currentIndex() < 0 ||
        !Control->currentData().isValid())
        return false;
    // Item data holds the integer ChoiceValue, stored back as a float.
    const float v = static_cast<float>(Control->currentData().toInt());
    float &stored = r.ModeValues[ControlMode & 3];
    if (v == stored)
        return false;
    stored = v;
    return true;
}

void TParamFields::CheckRange(QLineEdit *Sender) {
    const int tag = TagOf(Sender);
    // Unbound fields are left as they are here, unlike BoundRecord.
    if (tag < 1 || tag > ParamCount || !ParamList[static_cast<std::size_t>(tag)])
        return;
    const ParamRec &r = *ParamList[static_cast<std::size_t>(tag)];
    // With scale 100, Min 0 and Max 50, typing "75" becomes "50.00".
    Sender->setText(FormatValue(FieldValue(r, Sender->text()), RangeDecimals(r.Scale)));
    Sender->update();
}

bool TParamFields::KeyLock(const QString &Key) {
    // Keys such as arrows or Home produce no text.
    if (Key.isEmpty())
        return true; // no character: a navigation key
    const QChar c = Key.at(0);
    if (c == QLatin1Char('\b') || c == QLatin1Char('-') || c == QLatin1Char('.'))
        return true;
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return true;
    // Tab, Enter and Escape belong to the window; other control characters are editing shortcuts.
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

bool TParamFields::eventFilter(QObject *watched, QEvent *event) {
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Returning true swallows the key before the line edit sees it.
            if (!KeyLock(key->text()))
                return true;
            const QChar c = key->text().isEmpty() ? QChar() : key->text().at(0);
            const bool typed = c.unicode() >= 0x20 && c.unicode() != 0x7f;
            // A printable key is blocked once six characters would remain after the selection is
            // replaced. "123456" with nothing selected blocks it; the same text with "34" selected
            // lets it through.
            if (typed && edit->text().size() - edit->selectedText().size() >= FieldTypedCharacters)
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field for another control of the window, not the window losing the focus.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && Edited(edit))
                CheckRange(edit);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(watched)) {
        // Backspace is dropped only when a predicate was given and it answers true for this list.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace && dropsBackspace_ &&
            dropsBackspace_(combo))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
