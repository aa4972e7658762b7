#pragma once
// The basic parameter window: B000 to B016 on two pages.
#include "params/grpwindow.h"

class TGroupB0 : public TGroupWindow {
    Q_OBJECT
public:
    explicit TGroupB0(QWidget *parent = nullptr);
    ~TGroupB0() override;

    static const std::vector<GroupPageDef> &Pages();

    // Every "Transmit single parameter" button of the window.
    void B000TRClick(QAbstractButton *Sender);
    void TRANSMITClick() override;

protected:
    bool ListDropsBackspace(int number) const override;
    void TransmitButtonClicked(QToolButton *button) override;
};

extern TGroupB0 *GroupB0;
