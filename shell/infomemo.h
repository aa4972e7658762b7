#pragma once
// The free-text memo of the project and report information dialogs: the user can type or paste
// at most a fixed number of characters; what goes beyond them is dropped. Text the program puts in
// is taken whole.
#include <QPlainTextEdit>

class TInfoMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TInfoMemo(int maxChars, QWidget *parent = nullptr);
    int MaxChars() const { return maxChars_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How many characters the user may still add in place of the selection.
    int Room() const;
    int maxChars_;
};
