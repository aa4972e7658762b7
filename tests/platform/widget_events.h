#pragma once
// Mouse and key events sent straight to a widget, and a wait that keeps the event loop running.
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

inline void SendMouse(QWidget &w, QEvent::Type type, Qt::MouseButton button, QPointF pos) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button == Qt::NoButton ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

inline void Click(QWidget &w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonPress, button, pos);
    SendMouse(w, QEvent::MouseButtonRelease, button, pos);
}

inline void Drag(QWidget &w, QPointF from, QPointF to, Qt::MouseButton button) {
    SendMouse(w, QEvent::MouseButtonPress, button, from);
    QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    SendMouse(w, QEvent::MouseButtonRelease, button, to);
}

inline void SendKey(QWidget &w, int key, const QString &text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &release);
}

// Runs the event loop for `ms` milliseconds; the timers of the widgets fire meanwhile.
inline void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
