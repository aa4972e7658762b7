/*
 * Builds a combo box whose single item holds the shown text, while a popup frame holds a tree that
 * stands in for the usual list. A click or activation in the tree goes through Pick, which selects
 * the entry, copies its first column into item 0 and emits Picked; then the popup closes.
 * showPopup sizes the frame to the tree's visible rows and places it below the box, or above it
 * when the screen's bottom would cut it off.
 */
#include "platform/treecombo.h"

#include <QFrame>
#include <QHeaderView>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TTreeCombo::TTreeCombo(QWidget *parent) : QComboBox(parent) {
    // Item 0 is the only item: Text and SetText read and write it, so the box shows whatever was
    // picked last.
    addItem(QString());
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(popup_);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tree_);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        Pick(item);
        hidePopup();
    });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        Pick(item);
        hidePopup();
    });
}

TTreeCombo::~TTreeCombo() = default;

QString TTreeCombo::Text() const {
    return itemText(0);
}

void TTreeCombo::SetText(const QString &text) {
    setItemText(0, text);
}

QTreeWidgetItem *TTreeCombo::Selected() const {
    const QList<QTreeWidgetItem *> items = tree_->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TTreeCombo::Pick(QTreeWidgetItem *item) {
    if (!item)
        return;
    tree_->setCurrentItem(item);
    item->setSelected(true);
    SetText(item->text(0));
    emit Picked(item);
}

void TTreeCombo::showPopup() {
    const int width = qMax(dropDownWidth_, this->width());
    int height = 24;
    // Starts at 24 and adds each visible row's height, or 18 for a row with no height on screen;
    // e.g. ten rows of 20 give 224, then kept within 60 to 320.
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::NotHidden); *it; ++it)
        height += tree_->visualItemRect(*it).height() > 0 ? tree_->visualItemRect(*it).height() : 18;
    height = qBound(60, height, 320);
    QPoint below = mapToGlobal(QPoint(0, this->height()));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (below.y() + height > area.bottom())
            below.setY(mapToGlobal(QPoint(0, 0)).y() - height);
        below.setX(qMin(below.x(), area.right() - width));
    }
    popup_->setGeometry(QRect(below, QSize(width, height)));
    popup_->show();
    tree_->setFocus();
}

void TTreeCombo::hidePopup() {
    popup_->hide();
    QComboBox::hidePopup();
}
