#pragma once
// What the keypad's own source files share; no other code includes this.
#include "model/vardrive.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace keypadparts {

inline QString Address() {
    return QString::number(StationAddress);
}

// A key stays disabled while its command runs. Qt hands the keyboard of a control it disables to
// the next one (a Space meant for FWD/REV would then reset the drive), so the keyboard waits on a
// control that takes no keys, and comes back to the key afterwards unless the user moved it.
class KeyBusy {
public:
    KeyBusy(QWidget *key, QWidget *sink) : key_(key), sink_(sink) {
        held_ = key->window()->focusWidget() == key;
        if (held_)
            sink->setFocus(Qt::OtherFocusReason);
        key->setEnabled(false);
    }
    ~KeyBusy() {
        key_->setEnabled(true);
        if (held_ && key_->window()->focusWidget() == sink_)
            key_->setFocus(Qt::OtherFocusReason);
    }
    KeyBusy(const KeyBusy &) = delete;
    KeyBusy &operator=(const KeyBusy &) = delete;

private:
    QWidget *key_;
    QWidget *sink_;
    bool held_ = false;
};

inline bool KnobKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

inline QColor Dimmed(const QColor &c) {
    // Most of the way to grey: still readable, plainly not live.
    return QColor((c.red() + 3 * 110) / 4, (c.green() + 3 * 110) / 4, (c.blue() + 3 * 110) / 4);
}

} // namespace keypadparts
