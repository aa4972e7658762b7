#pragma once
// The load-progress window shown while a trend file is read: a percent meter and Abort.
#include <QDialog>

class QProgressBar;
class QPushButton;

class TLoadTrendWindow : public QDialog {
    Q_OBJECT
public:
    explicit TLoadTrendWindow(QWidget *parent = nullptr);
    ~TLoadTrendWindow() override;

    QProgressBar *LoadBar = nullptr;
    QPushButton *Abort = nullptr;

    void SetProgress(int percent);

protected:
    void showEvent(QShowEvent *event) override;
};

// The window made at start-up.
extern TLoadTrendWindow *LoadTrendWindow;

// Shows the load window without making it modal (made on first use when start-up made none), as
// a window of `owner` (by default the modal window on top), so that its Abort takes input.
void ShowTrendLoadWindow(QWidget *owner = nullptr);
// Restores the default mouse cursor and closes the load window.
void HideTrendLoadWindow();
