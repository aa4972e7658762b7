#pragma once
// The sign of a lost link in a live window. It shows from the first failed read until a read
// succeeds; meanwhile the window's last values stay, dimmed, so that they do not pass for current.
// Its room is kept while it is hidden: nothing else in the window moves when it comes and goes.
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include <utility>
#include <vector>

class LinkScheduler;

class LostLinkSign : public QLabel {
    Q_OBJECT
public:
    explicit LostLinkSign(QWidget *parent);

    // A widget that shows what was read from the drive: dimmed while the link is lost. Widgets
    // of one `display` are read together, and dim on that read's failure alone (ReadFailed).
    void AddReading(QWidget *widget, int display = 0);
    // The whole window: the sign, and every display dimmed, or neither.
    void SetLost(bool lost);
    bool Lost() const { return lost_; }
    // One display's read: a failure shows the sign and dims that display until its own next
    // good read; a good read takes the sign away.
    void ReadFailed(int display);
    void ReadSucceeded(int display);
    // Whether `widget` is shown dimmed.
    static bool Dimmed(const QWidget *widget);

    // What the sign and the displays show, to be put back.
    struct State {
        bool lost = false;
        bool all = false;
        std::vector<int> failed;
    };
    State Saved() const { return {lost_, all_, failed_}; }
    void Restore(const State &state);

private:
    void Repaint();

    bool lost_ = false;       // the sign shown
    bool all_ = false;        // every display dimmed
    std::vector<int> failed_; // the displays whose last read failed
    std::vector<std::pair<QPointer<QWidget>, int>> readings_;
};

// While it lives, every failed reply check on `line`'s port shows the sign at once, before the read
// has given up (a read with the communication error window waits there for the user).
class LostLinkWatch {
public:
    // A failed check dims the whole window, or only `display` when one is given.
    LostLinkWatch(LostLinkSign &sign, const LinkScheduler &line, int display = -1);
    ~LostLinkWatch();
    LostLinkWatch(const LostLinkWatch &) = delete;
    LostLinkWatch &operator=(const LostLinkWatch &) = delete;

private:
    QMetaObject::Connection connection_;
};
