#pragma once
// The progress message window: a small stay-on-top note that a report export is under way.
#include <QDialog>

class QLabel;

class TWinV2 : public QDialog {
    Q_OBJECT
public:
    explicit TWinV2(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;  // the action ("Action:" until a caller puts its text there)
    QLabel *Comment = nullptr; // "-"

    // Shows `action` in place of "Action:", centred on the screen, painted before it returns.
    void ShowProgress(const QString &action);

protected:
    void showEvent(QShowEvent *event) override;
};

// The one instance: the window made at start-up, or, without one, a window made at the first use
// and kept until the program ends.
TWinV2 &WinV2();
void SetStartupWinV2(TWinV2 *window);
