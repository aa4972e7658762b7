#pragma once
// The drive's fault numbers as its own short codes and an English description. The active
// fault (register 289) and the fault log (registers 136 to 138) number the same faults apart,
// so each has its table.
#include "model/records.h"

#include <QString>

// Results of the last look-up; several short codes end in blanks that belong to them ("OV ").
extern QString FaultCodeText;
extern QString FaultDescriptionText;

// A number outside the table gives "---" and "Error"; 0 gives "---" and "None".
void DecodeActiveFault(Word Code);
void DecodeFaultLogCode(Word Code);
