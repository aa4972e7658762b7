#pragma once
// Data controls bound to parameter records through the record's list number in their "Tag":
// filling them from program memory, committing the ones the user changed, the range check on
// leaving an edit field and the key filters. The group windows and the quick setup share them.
#include <QObject>
#include <QString>
#include <functional>
#include <set>

class QComboBox;
class QLineEdit;
class QWidget;
struct ParamRec;

// What an edit field takes from the keyboard, and the rows of a dropped-down list.
constexpr int FieldTypedCharacters = 6;
constexpr int FieldListRows = 8;

// "A005": the group letter and the number with three digits.
QString FieldCode(const ParamRec &r);

// The list number in a control's "Tag"; 0 when it has none.
int TagOf(const QObject *control);
// The record behind a data control; a control not bound ends the program with `unboundMessage`.
ParamRec &BoundRecord(const QObject *control, const QString &unboundMessage);

// The print dialog, then the window as it looks on the screen, as large as the page allows.
// `hidden` (a button bar) is left out of the picture. A printer error is told to the user.
void PrintWindowImage(QWidget &window, QWidget *hidden = nullptr);

class TParamFields : public QObject {
    Q_OBJECT
public:
    // `dropsBackspace` says whether a list drops the backspace key; it is asked at each key.
    TParamFields(QObject *parent, std::function<bool(QComboBox *)> dropsBackspace);

    // Takes a data control in: its key filter, its range check on leaving and the tracking of
    // what the user changed.
    void AddEdit(QLineEdit *edit);
    void AddList(QComboBox *list);

    // Filling from program memory. A record the selection does not hold shows "-" disabled.
    void FillEdit(QLineEdit *Control);
    void FillCombo(QComboBox *Control);
    // Committing what the user changed since the last fill; true when program memory took a new
    // value. A field not left yet gets its range check here.
    bool CommitEdit(QLineEdit *Control);
    bool CommitCombo(QComboBox *Control);
    // Clamps a field's text into its record's range and writes it with the record's decimals.
    void CheckRange(QLineEdit *Sender);
    // Whether a key typed into an edit field gets through: digits, "-", "." and backspace.
    static bool KeyLock(const QString &Key);

    bool Edited(QWidget *control) const { return edited_.count(control) > 0; }
    void SetEdited(QWidget *control) { edited_.insert(control); }
    void ClearEdited() { edited_.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QComboBox *)> dropsBackspace_;
    std::set<QWidget *> edited_; // data controls the user changed since the last fill
};
