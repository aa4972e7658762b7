#pragma once
// The trend recorder's three small dialogs: the trace colours, the custom sample rate and the
// trigger settings.
#include "model/records.h"

#include <QDialog>
#include <QPointer>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TColorCircle;
class TOscilloscope;

// The six trace colours. A colour changed here is in force at once, on the chart and in the
// settings; Accept also gives it to the trend window's own circles.
class TSIGCOLOR : public QDialog {
    Q_OBJECT
public:
    explicit TSIGCOLOR(QWidget *parent = nullptr);
    ~TSIGCOLOR() override;

    // The trend window whose colours are edited; the one made at start-up when none is set.
    QPointer<TOscilloscope> Scope;

    std::array<TColorCircle *, 7> SIGCOLOR{}; // 1..6
    std::array<QPushButton *, 7> BitBtn{};    // the "Change" buttons 1..6
    QPushButton *OKBTN = nullptr;
    QPushButton *CANCEL = nullptr;

    void FormShow();
    void BitBtnClick(int n);
    void OKBTNClick();
    void CANCELClick();

private:
    TOscilloscope *TrendWindow() const;
    QString key_;
};

// The custom sample rate: one out of n samples is stored.
class TSMP : public QDialog {
    Q_OBJECT
public:
    explicit TSMP(QWidget *parent = nullptr);
    ~TSMP() override;

    // Kept from one instance to the next for as long as the program runs.
    static Word SampleDialogValue;

    QLineEdit *SAMPLER = nullptr;
    QPushButton *OKBTN = nullptr;

    void FormShow();
    void SAMPLERExit();
    void OKBTNClick();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TakeEditNumber();
};

// The trigger settings; the trend window's own trigger controls are the ones in use.
class TTRG : public QDialog {
    Q_OBJECT
public:
    explicit TTRG(QWidget *parent = nullptr);
    ~TTRG() override;

    QComboBox *Triggerchannel = nullptr;
    QComboBox *Edge = nullptr;
    QLineEdit *TRIGGERLEV = nullptr;
    QCheckBox *Singleshot = nullptr;
    QPushButton *OKBTN = nullptr;

    int TriggerChannel = 0;
    double TriggerLevel = 0;
    bool TriggerFalling = false;

    void TRIGGERLEVExit();
    void OKBTNClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The dialogs made at start-up.
extern TSIGCOLOR *SIGCOLOR;
extern TSMP *SMP;
extern TTRG *TRG;
