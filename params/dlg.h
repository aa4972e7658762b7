#pragma once
// The terminal dialog of the visual setup: what a terminal is, its electrical use and what the
// drive's parameter for it is programmed to in program memory. With it, the table of the drive's
// user terminals that the visual setup's buttons and drawings follow.
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;

// One user terminal.
struct TerminalDef {
    QString Button;      // the button's name: "S1", "P10V"
    QString Caption;     // what the drive's strip calls it: "S1", "+10V"
    QString Text;        // "Digital Input S1"
    char Group = 0;      // the parameter behind it; 0 for none (the power terminals)
    int Number = 0;      //
    QString Description; // lines separated by carriage returns
    QString Keyword;     // the overview's search text of "Change setting"
    bool HasParameter() const { return Group != 0; }
};

// Every terminal, in the order S1 .. S6, R1A, R1B, R1C, R2A, R2B, AIN, FMP, P10V, P24V, COM.
const std::vector<TerminalDef> &Terminals();
// The terminal of a button name; nullptr for none.
const TerminalDef *FindTerminal(const QString &button);

// The dialog was left with "Change setting" rather than "Close".
extern bool TerminalChangeRequested;

// A value with 4, 3, 2, 1 decimals for a scale of exactly 10000, 1000, 100, 10, else none;
// at most 10 characters.
QString FormatTerminalValue(float Value, float Scale);
// "A050= " and the program-memory setting of the parameter, ended by a carriage return; the code
// followed by " N/A " when no record present in the control mode matches.
QString ParamProgrammedForText(char Group, char SubGroup, int Number);

class TDlg1 : public QDialog {
    Q_OBJECT
public:
    explicit TDlg1(QWidget *parent = nullptr);
    ~TDlg1() override;

    QLabel *TERMINALTEXT = nullptr;
    QLabel *TERMINALDESCRIPTION = nullptr;
    QLabel *TERMINALPROGRAMMEDFOR = nullptr;
    QPushButton *F3OK = nullptr;      // "&Close", also Escape and the close box
    QPushButton *PRGBUTTON = nullptr; // "&Change setting "

    // The three texts as the program keeps them; lines are separated by carriage returns.
    void SetTerminal(const QString &text, const QString &description, const QString &programmedFor);

    void FormCreate();
    void FormShow();
    void OKCLOSE();
    void PRGBUTTONClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TDlg1 *Dlg1;
