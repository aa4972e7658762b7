#pragma once
// The sign of a lost link in a live window. It shows from the first failed read until a read
// succeeds; meanwhile the window's last values stay, dimmed, so that they do not pass for current.
// Its room is kept while it is hidden: nothing else in the window moves when it comes and goes.
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include <vector>

class LinkScheduler;

class LostLinkSign : public QLabel {
    Q_OBJECT
public:
    explicit LostLinkSign(QWidget *parent);

    // A widget that shows what was read from the drive: dimmed while the link is lost.
    void AddReading(QWidget *widget);
    void SetLost(bool lost);
    bool Lost() const { return lost_; }
    // Whether `widget` is shown dimmed.
    static bool Dimmed(const QWidget *widget);

private:
    bool lost_ = false;
    std::vector<QPointer<QWidget>> readings_;
};

// While it lives, every failed reply check on `line`'s port shows the sign at once, before the read
// has given up (a read with the communication error window waits there for the user).
class LostLinkWatch {
public:
    LostLinkWatch(LostLinkSign &sign, const LinkScheduler &line);
    ~LostLinkWatch();
    LostLinkWatch(const LostLinkWatch &) = delete;
    LostLinkWatch &operator=(const LostLinkWatch &) = delete;

private:
    QMetaObject::Connection connection_;
};
