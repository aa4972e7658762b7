#pragma once
// What the frames of the live windows (status window, monitor panel, trend recorder) share.
#include <QDialog>
#include <QMainWindow>
#include <QMetaObject>
#include <QString>

class LinkScheduler;

// The bar manager that holds a live window's menus and tool bars, filling the whole dialog; the
// window's body becomes its central widget.
QMainWindow *MakeLiveWindowBars(QDialog &window);

// A live window's caption, "K7 <name> : ONLINE" or "K7 <name> : OFFLINE" as the program is. While
// it follows, it says OFFLINE as soon as the port closes (a device pulled out, a port that could
// not be opened again), whether or not the window reads at that moment.
class LiveCaption {
public:
    LiveCaption(QWidget &window, QString name);
    ~LiveCaption();
    LiveCaption(const LiveCaption &) = delete;
    LiveCaption &operator=(const LiveCaption &) = delete;

    // The caption as the program is now (CommOnline).
    void Update();
    // From the window's show to its close, the port of `line`; nullptr: no longer.
    void Follow(const LinkScheduler *line);
    // The OFFLINE answer of the window's Start: "<name> Start Command is only available ONLINE!"
    // and how to get there.
    QString OfflineStartText() const;

private:
    QWidget &window_;
    QString name_;
    QMetaObject::Connection closing_;
};
