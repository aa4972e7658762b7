#pragma once
// A combo box whose drop-down is a tree: the text shows the entry picked last.
#include <QComboBox>

class QFrame;
class QTreeWidget;
class QTreeWidgetItem;

class TTreeCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TTreeCombo(QWidget *parent = nullptr);
    ~TTreeCombo() override;

    QTreeWidget *Tree() const { return tree_; }
    QString Text() const;
    void SetText(const QString &text);
    // The entry picked last; nullptr when none is.
    QTreeWidgetItem *Selected() const;
    void SetDropDownWidth(int pixels) { dropDownWidth_ = pixels; }
    // Takes `item` of the tree as the picked entry, as a click in the drop-down does.
    void Pick(QTreeWidgetItem *item);

    void showPopup() override;
    void hidePopup() override;

signals:
    void Picked(QTreeWidgetItem *item);

private:
    QFrame *popup_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    int dropDownWidth_ = 250;
};
