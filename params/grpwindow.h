#pragma once
// What the two parameter group windows share: pages generated from a table of parameter numbers,
// filling from and committing to program memory, the range check and key filters of the fields,
// Ok and Cancel, page navigation, print, help, the red title of a marked parameter, and the
// transmits to the drive.
#include "link/scheduler.h"
#include "model/groupbind.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TPageControl;
class QToolButton;
class TParamFields;
struct ParamRec;

// One page of a group window: its caption and its parameters in number order.
struct GroupPageDef {
    QString caption;
    struct Run {
        int first, last;
        bool list; // drop-down lists, else edit fields
    };
    std::vector<Run> runs;
};

// The four controls of one parameter number.
struct GroupParamControls {
    int number = 0;
    int page = 0; // tab index
    bool list = false;
    QLabel *title = nullptr;
    QWidget *data = nullptr; // QLineEdit or QComboBox
    QLabel *unit = nullptr;
    QToolButton *transmit = nullptr;
};

// The parameters' rows of controls are made on first need, as a window made at start-up and not
// shown yet has no use for them: when the window is shown, measured for a layout or a picture, bound
// or asked for its controls. The rows then stand where they would have stood had they been made with
// their pages, in the stacking order and in the focus chain.
class TGroupWindow : public QDialog, public IMadeOnFirstNeed {
    Q_OBJECT
public:
    // `highlight` is the window's marked number (AdvancedHighlightNumber or BasicHighlightNumber).
    TGroupWindow(char group, int &highlight, const std::vector<GroupPageDef> &pages, QWidget *parent);
    ~TGroupWindow() override;

    char Group() const { return group_; }
    TPageControl *ParameterTabs = nullptr;
    // The bottom panel.
    QPushButton *Print_Button = nullptr;
    QPushButton *Help_Button = nullptr;
    QPushButton *F3OK = nullptr;
    QPushButton *ESCCANCEL = nullptr;
    QPushButton *Transmit = nullptr;

    // Every parameter's controls, in number order.
    const std::vector<GroupParamControls> &Params() const;
    const GroupParamControls *ControlsOf(int number) const;
    // The first control of a page that takes the keyboard; nullptr when none does.
    QWidget *FirstControlOfPage(int page) const;
    // Makes the rows of controls if they are not made yet.
    void MakeControls() override;
    void setVisible(bool visible) override;
    // The page's first and last number; false for no such page.
    bool PageRange(int page, int &lo, int &hi) const;

    // Mode 0 fills every data control from program memory, Mode 1 commits the ones the user changed.
    void set_fields(int Mode);
    void INITIALIZE_PRM(QWidget *Control, int Mode);
    void INITIALIZE_EDIT(QLineEdit *Control, int Mode);
    void INITIALIZE_COMBO(QComboBox *Control, int Mode);
    // Clamps a field's text into its record's range (on leaving the field).
    void CheckRange(QLineEdit *Sender);
    // Whether a key typed into an edit field gets through.
    bool KEYLOCK(QLineEdit *Sender, const QString &Key) const;

    void FormShow();
    void FormClose();
    void F3OKClick();
    void ESCCANCELClick();
    void Next_PageClick();
    void Prev_PageClick();
    void Print_ButtonClick();
    void Help_ButtonClick();
    void ResetLabelHighlight();

    // ---- Transmits: what the window shows goes to the drive; program memory stays as it was.
    // Prepares a single transmit; false when the user chose to stay offline.
    bool BeginSingleTransmit(LineTurn &turn, QAbstractButton *Button);
    void EndSingleTransmit(QAbstractButton *Button);
    // One parameter, the record of the button's Tag.
    void SingleTransmit(QAbstractButton *Sender);
    // The motor rated current, keeping the drive's no-load current below it.
    void RatedCurrentTransmit(QAbstractButton *Sender);
    // Transmit Group and Transmit Page: every parameter of the window's group numbered `lo` to `hi`;
    // `send` false sends nothing (no page selected).
    void TransmitNumbers(int lo, int hi, bool send = true);
    // Each transmit reaches the line through its scheduler.
    void WhenLineFree(std::function<void(LineTurn &)> transmit);
    void SingleTransmitNow(LineTurn &turn, QAbstractButton *Sender);
    void RatedCurrentTransmitNow(LineTurn &turn, QAbstractButton *Sender);
    void TransmitNumbersNow(LineTurn &turn, int lo, int hi, bool send);
    // Where the transmits ask for the line.
    void SetScheduler(LinkScheduler *scheduler) { scheduler_ = scheduler; }

    // Transmit Group.
    virtual void TRANSMITClick() = 0;

protected:
    // Lists whose key filter drops the backspace key.
    virtual bool ListDropsBackspace(int number) const = 0;
    // Called for a click on a parameter's transmit button.
    virtual void TransmitButtonClicked(QToolButton *button) = 0;
    // A further button of the bottom panel, after Transmit Group.
    QPushButton *AddBottomButton(const QString &text, const QString &hint, const QString &name);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

private:
    // Held from the start to the end of a single transmit.
    std::optional<LineTurn::Transfer> transmitting_;
    QPointer<LinkScheduler> scheduler_;
    // A page's parts that are made with the window; its rows come later.
    struct PageParts {
        QWidget *page = nullptr;
        QGridLayout *grid = nullptr;
        QWidget *panel = nullptr;
    };

    void BuildPage(int index, const GroupPageDef &def);
    void BuildRows(int index);
    QWidget *BuildPagePanel(QWidget *page);
    void BuildBottomPanel();
    // Puts each page's rows before its panel in the focus chain, as made with the page.
    void RestoreFocusOrder();

    char group_;
    int &highlight_;
    std::vector<GroupPageDef> pages_;
    std::vector<PageParts> parts_;
    bool rowsMade_ = false;
    std::vector<GroupParamControls> params_;
    TParamFields *fields_ = nullptr; // filling, committing, range check and key filters
    QLabel *highlighted_ = nullptr;  // the title painted red
    QWidget *bottomPanel_ = nullptr;
};

// Shows the main window's network toolbar in network mode and hides it for a single drive.
extern std::function<void()> GroupNetworkBarsHook;
