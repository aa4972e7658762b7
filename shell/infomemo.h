#pragma once
// The free-text memo of the project and report information dialogs: it holds at most a fixed
// number of characters, and anything typed or pasted beyond them is dropped.
#include <QPlainTextEdit>

class TInfoMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TInfoMemo(int maxChars, QWidget *parent = nullptr);
    int MaxChars() const { return maxChars_; }

private:
    int maxChars_;
};
