#pragma once
// The advanced parameter window: the parameters of group A that have controls, on 16 pages.
#include "params/grpwindow.h"

class TGroupA0 : public TGroupWindow {
    Q_OBJECT
public:
    explicit TGroupA0(QWidget *parent = nullptr);
    ~TGroupA0() override;

    QPushButton *BitBtn63 = nullptr; // Transmit Page

    // The pages of the window, as the table in code gives them.
    static const std::vector<GroupPageDef> &Pages();

    // Every "Transmit single parameter" button but A002's.
    void A000TRClick(QAbstractButton *Sender);
    // A002's: the motor rated current.
    void A002TRClick(QAbstractButton *Sender);
    void TRANSMITClick() override;
    // Transmit Page: the numbers of the active page.
    void BitBtn63Click();

protected:
    bool ListDropsBackspace(int number) const override;
    void TransmitButtonClicked(QToolButton *button) override;
};

extern TGroupA0 *GroupA0;
