/*
 * Defines the basic group window: B000 to B016 on two pages. Every row is a list except B005 to
 * B008, which are edit fields. Each row's transmit button goes through the plain single transmit,
 * and Transmit Group covers numbers 0 to 99.
 */
#include "params/grp_b.h"

#include "model/vardrive.h"

#include <QToolButton>

TGroupB0 *GroupB0 = nullptr;

const std::vector<GroupPageDef> &TGroupB0::Pages() {
    static const std::vector<GroupPageDef> pages = {
        {QStringLiteral("Basic Parameters I"), {{0, 4, true}, {5, 8, false}, {9, 12, true}}},
        {QStringLiteral("Basic Parameters II"), {{13, 16, true}}},
    };
    return pages;
}

TGroupB0::TGroupB0(QWidget *parent) : TGroupWindow('B', BasicHighlightNumber, Pages(), parent) {
    setObjectName(QStringLiteral("GroupB0"));
}

// Every list of the window drops the backspace key.
TGroupB0::~TGroupB0() {
    if (GroupB0 == this)
        GroupB0 = nullptr;
}

bool TGroupB0::ListDropsBackspace(int) const {
    return true;
}

void TGroupB0::TransmitButtonClicked(QToolButton *button) {
    B000TRClick(button);
}

void TGroupB0::B000TRClick(QAbstractButton *Sender) {
    SingleTransmit(Sender);
}

void TGroupB0::TRANSMITClick() {
    TransmitNumbers(0, 99);
}
