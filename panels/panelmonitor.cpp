#include "panels/panelmonitor.h"

#include "model/vardrive.h"
#include "panels/monitormeters.h"
#include "platform/fatal.h"
#include "platform/instruments.h"

#include <cmath>

namespace {
bool OfferedKind(Byte kind) {
    switch (kind) {
    case 0:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        return true;
    default:
        return false;
    }
}
} // namespace

QString KeypadSignalEntryText(const ParamRec &rec) {
    if (rec.Number == 0)
        return rec.Name.left(54);
    return (QString(QLatin1Char(rec.Group)) + QStringLiteral("%1 ").arg(rec.Number, 2, 10, QLatin1Char('0')) +
            rec.Name)
        .left(54);
}

KeypadSignalTable CollectKeypadSignals(char Group, const QString &SubGroups) {
    KeypadSignalTable t;
    for (int i = 1; i <= MonitorCount && i <= MaxMonitorSignals; ++i) {
        const ParamRec *r = MonitorList[size_t(i)].get();
        if (!r || r->Group != Group || !SubGroups.contains(QLatin1Char(r->SubGroup)))
            continue;
        if (!OfferedKind(r->EditType) || !RecordPresent(*r))
            continue;
        if (t.Count >= KeypadMaxSignalRows)
            break;
        ++t.Count;
        t.Rows[size_t(t.Count)] = Word(i);
        t.Entries << KeypadSignalEntryText(*r);
    }
    return t;
}

KeypadMonitorValue FormatKeypadMonitorValue(int Row, Word Raw, double maxFrequency, Word refScale) {
    KeypadMonitorValue out;
    if (Row < 1 || Row > MonitorCount || !MonitorList[size_t(Row)])
        return out;
    ParamRec &rec = *MonitorList[size_t(Row)];
    const Byte kind = rec.EditType;
    if (kind == 0 || (kind >= 3 && kind <= 10)) {
        if (rec.Scale == 0)
            FatalError(QStringLiteral("Parameter table entry error !, NO. %1").arg(Row), MsgKind::Warning,
                       MsgButtons::OK);
    }
    const bool negative = Raw >= 32768 && rec.Min < 0;
    const double w = negative ? double(Raw) - 65536.0 : double(Raw);
    bool noReference = false;
    switch (kind) {
    case 0:
    case 3:
    case 5:
    case 6:
    case 8:
        out.Value = w / rec.Scale;
        out.Decimals = DecimalsOfScale(rec.Scale);
        break;
    case 7:
        if (DriveRatedCurrent > 0)
            out.Value = w / (8192.0 / DriveRatedCurrent);
        else
            noReference = true;
        out.Decimals = DecimalsOfScale(rec.Scale, true);
        break;
    case 4:
        out.Value = std::fabs(w) / (refScale > 0 ? refScale : 100);
        out.Decimals = 2;
        break;
    case 9:
        if (maxFrequency > 0)
            out.Value = double(Raw) / maxFrequency;
        else
            noReference = true;
        out.Decimals = 2;
        break;
    case 10:
        out.Value = w / 8192.0 * 100.0;
        out.Decimals = 2;
        break;
    case 1:
        out.Value = w;
        out.Decimals = 0;
        break;
    case 12:
        out.Text = WordToHex(Raw);
        return out;
    default:
        return out;
    }
    if (noReference) {
        out.Text = QStringLiteral("-");
        return out;
    }
    rec.ModeValues[size_t(ControlMode & 3)] = float(out.Value);
    out.Text = FormatFixed(out.Value, out.Decimals).left(20);
    return out;
}
