/*
 * Builds the keypad's list of monitor signals and turns a raw reading into display text.
 * CollectKeypadSignals scans MonitorList for records of one group and the given subgroups that the
 * keypad offers and the drive has, and keeps their entry texts and 1-based row numbers.
 * FormatKeypadMonitorValue then takes such a row with a raw word, picks decimals by the signal
 * kind, converts the word and stores the value back in the record.
 */
#include "panels/panelmonitor.h"

#include "model/signalkind.h"
#include "model/vardrive.h"
#include "panels/monitormeters.h"
#include "platform/fatal.h"
#include "platform/instruments.h"

// A record numbered 0 shows its name only; group 'P', number 5, name "Speed" gives "P05 Speed";
// both are cut to 54 characters.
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
        if (!SignalDisplayOffers(SignalDisplay::Keypad, r->EditType) || !RecordPresent(*r))
            continue;
        // The table fills up only after a row passes every filter, so the first further match
        // stops the scan.
        if (t.Count >= KeypadMaxSignalRows)
            break;
        ++t.Count;
        // Rows is 1-based: the first match goes into Rows[1], and Count ends equal to the number
        // of entries.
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
        // A zero scale raises a warning, but formatting goes on.
        if (rec.Scale == 0)
            FatalError(QStringLiteral("Parameter table entry error !, NO. %1").arg(Row), MsgKind::Warning,
                       MsgButtons::OK);
    }
    SignalRefs refs;
    // A refScale of 0 falls back to DisplayFreqDivisor.
    refs.FreqDivisor = refScale > 0 ? refScale : DisplayFreqDivisor;
    refs.MaxFrequency = maxFrequency;
    refs.RatedCurrent = DriveRatedCurrent;
    switch (kind) {
    case SignalRatedCurrentCounts:
        out.Decimals = DecimalsOfScale(rec.Scale, true);
        break;
    case SignalFrequency:
    case SignalRefFrequencyShare:
    case SignalPercent8192:
        out.Decimals = 2;
        break;
    case SignalRawCount:
    case SignalDiagnosticWord:
        out.Decimals = 0;
        break;
    case SignalPlain:
    case SignalCurrent:
    case SignalPlainFlash:
    case SignalVoltage:
    case SignalPlain8:
        out.Decimals = DecimalsOfScale(rec.Scale);
        break;
    default:
        return out; // no display shows it
    }
    const std::optional<double> value = SignalValueFromRaw(rec, Raw, refs);
    if (!value) {
        out.Text = QStringLiteral("-");
        return out;
    }
    // The hex text is taken from the raw word, and only once the conversion succeeded.
    if (kind == SignalDiagnosticWord) {
        out.Text = WordToHex(Raw);
        return out;
    }
    out.Value = *value;
    // The slot written is picked by the low two bits of ControlMode.
    rec.ModeValues[size_t(ControlMode & 3)] = float(out.Value);
    out.Text = FormatFixed(out.Value, out.Decimals).left(20);
    return out;
}
