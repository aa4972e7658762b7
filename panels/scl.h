#pragma once
// The signal scaling dialog: a custom full-scale level per monitor slot and whether the slot's
// meters use it. The levels are kept in the settings; the Active flags last until the program
// ends.
#include "model/records.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Slots 1..6 (index 0 unused).
extern std::array<double, 7> MonitorScaleLevel;
extern std::array<bool, 7> MonitorScaleActive;
extern int ScaleDialogSlot;
extern SmallInt ScaleDialogMode; // 0: the dialog edits the monitor slots

constexpr double ScaleLevelMax = 2000;
constexpr double ScaleLevelMin = 1;

// The start values: level 100 and inactive in every slot, slot 1.
void InitSignalScaling();
// Reads MSCALE1..MSCALE6; a text that is no number leaves the level as it is, one out of
// range is taken to the nearer end of 1..2000.
void ReadMonitorScaleLevels();

class TSCALE : public QDialog {
    Q_OBJECT
public:
    explicit TSCALE(QWidget *parent = nullptr);
    ~TSCALE() override;

    QLineEdit *MaxL = nullptr;
    QCheckBox *CB1 = nullptr;
    QPushButton *OKBTN = nullptr;
    QPushButton *CANCEL = nullptr;
    QLabel *Comment = nullptr;

    void FormShow();
    void MaxLExit();
    void BitBtn1Click(); // Accept
    void BitBtn2Click(); // Cancel

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
};

extern TSCALE *SCALE;

// The scaling buttons of the monitor panel: edit `slot` (1..6) in the dialog, shown modally.
// Returns the dialog's result.
int ShowSignalScaling(int slot);
