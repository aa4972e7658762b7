#pragma once
// Binds the parameter records to the controls of the two parameter group windows, and resolves the
// range placeholder codes that flash files leave in place of rating-dependent values.
//
// Each parameter number has four controls named from the group letter, the three-digit number and
// a suffix: `A005` (data control), `A005TR` (transmit button), `A005Label` (title), `A005Ext`
// (unit). Names are matched without regard to case. The data control and the button carry the
// record's list number in their "Tag" property; the labels get their "text".
#include "model/records.h"

#include <QString>

class QObject;
class QWidget;

// The two group windows; installed by the main window once they exist. Without them the binding
// sets no control.
void SetGroupWindows(QWidget *advanced, QWidget *basic);

// A window that makes its parameters' controls only when they are first needed; looking one up
// for the binding makes them.
class IMadeOnFirstNeed {
public:
    virtual void MakeControls() = 0;

protected:
    ~IMadeOnFirstNeed() = default;
};

// The code text built by the last ParameterCode call: "A005 ", or empty for a record present in
// no control mode. At most 6 characters.
extern QString GroupCodeText;
void ParameterCode(int ListNo);

// Bind list number `ListNo` (group letter, sub-group character, number within the group) to one
// kind of control. A number beyond the window's range, or a control missing from it, ends the
// program.
void SetGroupEditTag(char Group, char SubGroup, int Number, int ListNo);
void SetGroupButtonTag(char Group, char SubGroup, int Number, int ListNo);
void SetGroupCaption(char Group, char SubGroup, int Number, int ListNo);
void SetGroupUnitCaption(char Group, char SubGroup, int Number, int ListNo);

// Binds every record of the group and sub-group, then resolves the placeholders of the whole table.
// A record that no window has a place for (advanced above 179 or of another sub-group, basic above
// 16) is skipped with an event-log line.
void BindParameterGroup(char Group, char SubGroup);
// Whether a group window has a place for the record's number (records of other groups: true).
bool GroupWindowHoldsRecord(const ParamRec &r);

// Replaces the placeholder codes of one record's defaults, minimum and maximum by values from the
// drive ratings; values that are no code stay.
void ResolveRangePlaceholders(ParamRec &rec);
void ResolveAllRangePlaceholders();

// Whether advanced or basic number `Number` has controls on its window.
bool AdvancedNumberHasControls(int Number);

// The child of `window` named `name`, the name matched without regard to case; nullptr when none.
// A window that makes its controls on first need makes them first.
QObject *FindGroupControl(QWidget *window, const QString &name);
