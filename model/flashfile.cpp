/*
 * Loads flash files, which are text files of bracketed sections that define parameter and monitor
 * records, their drop-down lists, default values and serial reference settings, and scans folders
 * for them. ClassifyFlashLine tracks the current section in CurrentFlashSection and parses a
 * definition or default line into a FlashDefinition. FlashReader makes one pass through the shared
 * DataTextFile: it reads each list block itself right after a drop-down definition, validates each
 * definition, and with apply on writes it into the matching ParamList or MonitorList records.
 * LoadFlashFile resets the serial and file state, runs the reader, and when applying resolves
 * range placeholders. ScanFlashFiles loads each file with apply off and registers its firmware
 * number and name; ApplySelectedFlashFile loads the selected file for real.
 */
#include "model/flashfile.h"

#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/groupbind.h"
#include "platform/messages.h"

#include <QDir>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

// The name from the last flash file read, cut to 35 characters; a load with apply off, as during
// the scan, sets it too.
QString FlashName;

// ClassifyFlashLine reads and changes this. LoadFlashFile sets it to None before and after each
// pass, so a new file never starts inside the last one's section.
FlashSection CurrentFlashSection = FlashSection::None;

namespace {
using Section = FlashSection;

struct HeaderRow {
    const char *text;
    Section section;
};
// Matched against the upper-cased line, except in the name, parameters and monitor sections, where
// case is kept; there a header is only recognised in capitals.
constexpr HeaderRow kHeaders[] = {
    {"[FLASH FILE INFORMATION]", Section::Info}, {"[FLASH NAME]", Section::Name},
    {"[FLASH NO.]", Section::FirmwareNo},        {"[SERIAL ADDRESS]", Section::Serial},
    {"[CASE TITLE]", Section::CaseTitle},        {"[DEFAULT PARAMETERS]", Section::Defaults},
    {"[FLASH PARAMETERS]", Section::Parameters}, {"[FLASH MONITOR]", Section::Monitor},
};

struct Symbol {
    const char *word;
    int code;
};
// Words that stand for rating-dependent values; the records keep their codes until the
// placeholders are resolved.
constexpr Symbol kDefaultSymbols[] = {
    {"MININPV", -1000000}, {"MAXINPV", -1000001},  {"DCBUSLVN", 1000001},  {"MINDCBUS", -1000002},
    {"MAXDCBUS", 1000002}, {"MAXINPV08", 1000000}, {"INVRC01", -999999},   {"INVRC02", -999998},
    {"INVRC03", -999997},  {"INVRC04", -999996},   {"INVRCI4+5", -999995}, {"INVRC06", -999994},
    {"INVRC07", -999993},  {"INVRC08", -999992},   {"INVRC09", -999991},   {"INVRC10", -999990},
};
// Min and Max have tables of their own, and one word can carry a different code in each: MINDCBUS
// has one code here and another among the defaults.
constexpr Symbol kMinSymbols[] = {
    {"MININPV", -1000000}, {"MINDCBUS", -1000001}, {"INVRC01", -999999}, {"INVRC02", -999998},
    {"INVRC03", -999997},  {"INVRC04", -999996},   {"INVRC05", -999995}, {"INVRC06", -999994},
    {"INVRC07", -999993},  {"INVRC08", -999992},   {"INVRC09", -999991}, {"INVRC10", -999990},
};
constexpr Symbol kMaxSymbols[] = {
    {"MAXINPV", 1000000}, {"MAXDCBUS", 1000001}, {"INVRC10", 999999}, {"INVRC11", 999998},
    {"INVRC12", 999997},  {"INVRC13", 999996},   {"INVRC14", 999995}, {"INVRC15", 999994},
    {"INVRC16", 999993},  {"INVRC17", 999992},   {"INVRC18", 999991}, {"INVRC19", 999990},
    {"INVRC20", 999989},
};
// The scale symbol; no scale check admits it.
constexpr int kScaleSymbolCode = 999100;

// Field counts of a definition line, a default line and a list item line; SplitFields refuses a
// line with more or fewer fields.
constexpr int kDefinitionFields = 18;
constexpr int kDefaultFields = 5;
constexpr int kItemFields = 5;
constexpr int kMaxFlashChoices = MaxChoiceSlots;
// Records get every firmware position from this number up to 255: from 7 for parameters and from 5
// for monitor signals.
constexpr int kParamFirstFirmware = 7;
constexpr int kSignalFirstFirmware = 5;

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A plain decimal ("-12.5", "400"): converted here, exactly as the general conversion would, which
// costs far more and runs for every number of every flash file at start-up.
bool ParsePlainDecimal(const QString &t, double &out) {
    // The cap of 30 characters keeps the copy within buf. Accepted are digits, at most one '.' and
    // a '-' only at the start: "-12.5" and "400" pass, "-" has no digit and "+5" or "1e3" go to
    // the general conversion.
    if (t.isEmpty() || t.size() > 30)
        return false;
    char buf[32];
    qsizetype n = 0;
    bool digits = false, point = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else if (!(c == '-' && i == 0))
            return false;
        buf[n++] = char(c);
    }
    if (!digits)
        return false;
    // std::from_chars does not depend on the locale, and the whole buffer must be used, so nothing
    // may trail the number.
    const auto r = std::from_chars(buf, buf + n, out);
    return r.ec == std::errc() && r.ptr == buf + n;
}

bool ParseNumber(const QString &field, double &out) {
    // Leading and trailing blanks are trimmed first, so " 400 " passes the fast path.
    const QString t = TrimSpaces(field);
    double plain = 0;
    if (ParsePlainDecimal(t, plain)) {
        out = plain;
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A value a record cannot hold is no number either.
    if (!ok || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return false;
    out = v;
    return true;
}

// Integral values only: "3.0" gives 3, while "3.5" or anything outside min..max is refused.
bool ParseWhole(const QString &field, double min, double max, int &out) {
    double v = 0;
    if (!ParseNumber(field, v) || v != std::floor(v) || v < min || v > max)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Definition lines keep their case, so a symbol is only known in capitals.
template <std::size_t N> bool ParseValue(const QString &field, const Symbol (&symbols)[N], float &out) {
    // Symbol codes are stored as floats. All of them are below 2^24, so each one is held exactly
    // and can be compared again later.
    const QString word = TrimSpaces(field);
    for (const Symbol &s : symbols)
        if (word == QLatin1String(s.word)) {
            out = static_cast<float>(s.code);
            return true;
        }
    double v = 0;
    if (!ParseNumber(field, v))
        return false;
    out = static_cast<float>(v);
    return true;
}

bool StartsWithLetter(const QString &field, char letter) {
    const QString t = TrimSpaces(field);
    // Compares in either case after trimming: "v" and "Valid" both count for 'V', while an empty
    // field counts as no.
    return !t.isEmpty() && t[0].toUpper() == QLatin1Char(letter);
}

SplitResult SplitFields(const QString &line, int count, int width, bool needEnd, QStringList &fields) {
    // Fields are cut out of the line whole: the scan at start-up splits every line of every flash file.
    fields.clear();
    fields.reserve(count + 1);
    // Only the text before the first ';' is split, so commas after it start no new field.
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    const bool ended = semicolon >= 0;
    const QStringView body = QStringView(line).left(ended ? semicolon : line.size());
    for (qsizetype start = 0;;) {
        const qsizetype comma = body.indexOf(QLatin1Char(','), start);
        const qsizetype stop = comma < 0 ? body.size() : comma;
        // Each field is cut to `width` characters before any trimming, so leading blanks count
        // toward the width.
        fields.append(body.mid(start, stop - start).left(width).toString());
        if (comma < 0)
            break;
        start = comma + 1;
    }
    // Too many fields is reported before too few. A blank last field counts as too few:
    // "A0-01,1,2,3,;" has five fields and is still TooFew.
    if (fields.size() > count)
        return SplitResult::TooMany;
    if (fields.size() < count || TrimSpaces(fields.last()).isEmpty())
        return SplitResult::TooFew;
    // Only list items, which split with needEnd set, must end with a ';'.
    if (needEnd && !ended)
        return SplitResult::NoEnd;
    return SplitResult::Ok;
}

// "A0-05": a group letter of `letters`, a sub-group digit, "-" and a two-digit number.
bool ParseCode(const QString &t, const char *letters, FlashDefinition &w) {
    // "a0-05" gives group 'A', SubGroup '0', Number 5 and label "A0-05". A character outside
    // Latin-1 turns into 0 and is refused.
    if (t.size() < 5 || !IsDigit(t[1]) || t[2] != QLatin1Char('-') || !IsDigit(t[3]) || !IsDigit(t[4]))
        return false;
    const char group = t[0].toUpper().toLatin1();
    if (group == 0 || !std::strchr(letters, group))
        return false;
    w.Group = group;
    w.SubGroup = t[1].toLatin1();
    w.Number = t.mid(3, 2).toInt();
    w.Label = QString(QLatin1Char(w.Group)) + QLatin1Char(w.SubGroup) + QLatin1Char('-') + t.mid(3, 2);
    return true;
}

// Splits a line that starts with a code; the first field must hold the code alone. The kind of a
// line that fails, or nothing.
std::optional<FlashLineKind>
SplitAfterCode(const QString &t, SplitResult (*split)(const QString &, QStringList &), QStringList &f) {
    const SplitResult r = split(t, f);
    if (r != SplitResult::Ok)
        return r == SplitResult::TooMany ? FlashLineKind::TooManyFields : FlashLineKind::TooFewFields;
    // ParseCode only looked at the first five characters, so "A0-05X,..." is refused here as
    // unknown.
    if (TrimSpaces(f[0]).size() != 5)
        return FlashLineKind::Unknown;
    return std::nullopt;
}

FlashLineKind ClassifyDefinition(const QString &t, FlashDefinition &w, bool signal) {
    if (signal) {
        // Monitor signals must be U1-01 through U1-44.
        if (!ParseCode(t, "U", w) || w.SubGroup != '1' || w.Number < 1 || w.Number > 44)
            return FlashLineKind::Unknown;
    } else if (!ParseCode(t, "ABCDEFHLOP", w)) {
        return FlashLineKind::Unknown;
    }
    QStringList f;
    if (const auto bad = SplitAfterCode(t, SplitDefinitionFields, f))
        return *bad;
    // The fields are: 0 the code, 1 the name, 2 the unit, 3 a tag of 0..65535, 4 to 7 one default
    // per mode, 8 the minimum, 9 the maximum, 10 the scale, 11 to 14 presence per mode, 15 the
    // type and 16 whether it may change during a run.
    w.Name = CutText(TrimSpaces(f[1]), 50);
    w.Unit = CutText(TrimSpaces(f[2]), 10);
    if (!ParseWhole(f[3], 0, 65535, w.Tag))
        return FlashLineKind::Unknown;
    for (int m = 0; m < 4; ++m)
        if (!ParseValue(f[4 + m], kDefaultSymbols, w.Defaults[m]))
            return FlashLineKind::Unknown;
    if (!ParseValue(f[8], kMinSymbols, w.Min) || !ParseValue(f[9], kMaxSymbols, w.Max))
        return FlashLineKind::Unknown;
    if (TrimSpaces(f[10]) == QLatin1String("INVRSTEP")) {
        w.Scale = kScaleSymbolCode;
    } else {
        double scale = 0;
        if (!ParseNumber(f[10], scale))
            return FlashLineKind::Unknown;
        w.Scale = static_cast<float>(scale);
    }
    for (int m = 0; m < 4; ++m)
        w.Present[m] = StartsWithLetter(f[11 + m], 'V');
    // A type that is no whole number is refused as an unknown type.
    if (!ParseWhole(f[15], 0, 255, w.Type))
        w.Type = -1;
    w.ChangeableInRun = StartsWithLetter(f[16], 'R');
    return signal ? FlashLineKind::SignalDefinition : FlashLineKind::Definition;
}

FlashLineKind ClassifyDefault(const QString &t, FlashDefinition &w) {
    if (!ParseCode(t, "ABCDEFHLOP", w))
        return FlashLineKind::Unknown;
    QStringList f;
    if (const auto bad = SplitAfterCode(t, SplitDefaultFields, f))
        return *bad;
    // Unlike definitions, default lines take no symbols: each of the four values must be a plain
    // whole number.
    for (int m = 0; m < 4; ++m) {
        double v = 0;
        if (!ParseNumber(f[1 + m], v) || v != std::floor(v))
            return FlashLineKind::Unknown;
        w.Defaults[m] = static_cast<float>(v);
    }
    return FlashLineKind::DefaultLine;
}

bool IsAllowedScale(float s) {
    // Exact float comparison, so 100.5 or 0.1 are refused.
    return s == 1 || s == 10 || s == 100 || s == 1000 || s == 10000;
}

FirmwareBits PositionsFrom(int first) {
    FirmwareBits bits;
    for (int i = first; i < 256; ++i)
        bits.set(static_cast<std::size_t>(i));
    return bits;
}

template <std::size_t N>
ParamRec *FindRecord(std::array<std::unique_ptr<ParamRec>, N> &list, int count, const FlashDefinition &w) {
    // Bounded by both `count` and the array size, and slot 0 is skipped; the first record matching
    // group, sub-group and number is returned.
    for (int i = 1; i <= count && i < static_cast<int>(N); ++i) {
        ParamRec *r = list[static_cast<std::size_t>(i)].get();
        if (r && r->Group == w.Group && r->SubGroup == w.SubGroup && r->Number == w.Number)
            return r;
    }
    return nullptr;
}

struct ListItem {
    QString text;
    int value = 0;
    ChoiceModeFlags modes{};
};

// One pass over a flash file. Every failure shows its message and ends the pass.
class FlashReader {
public:
    // A non-zero `apply` writes what is read into the records; with zero the file is only checked.
    FlashReader(const QString &fileName, decltype(ParamList) &params, int apply)
        : file_(fileName), params_(params), apply_(apply != 0) {}

    bool Run();

private:
    // Every message starts with the file name and ends the pass, because callers return its false
    // at once.
    bool Fail(const QString &text) {
        ShowError(file_ + text);
        return false;
    }
    QString InLine(const char *text) const {
        return QString::fromLatin1(text) + QString::number(lineNo_) +
               QStringLiteral(", flash file not loaded!");
    }
    bool Next(QString &line, bool &eof);
    bool OnLine(const QString &raw);
    bool OnSerialLine(const QString &t, const QString &upper);
    bool Validate(const FlashDefinition &w, const ParamRec *existing, bool signal);
    bool ReadList(const FlashDefinition &w, std::vector<ListItem> &items);
    bool OnDefinition(const FlashDefinition &w);
    bool OnSignalDefinition(const FlashDefinition &w);
    bool OnDefaultLine(const FlashDefinition &w);
    bool AtEnd();

    QString file_;
    decltype(ParamList) &params_;
    bool apply_;
    int lineNo_ = 0;
    bool nameSeen_ = false;
    bool rangeMark_ = false;
    bool registersMark_ = false;
};

bool FlashReader::Next(QString &line, bool &eof) {
    // A true return with eof set means the file has ended; a false return means the failure has
    // already been reported.
    eof = DataTextFile.Eof();
    if (eof)
        return true;
    const bool read = DataTextFile.ReadLine(line);
    ++lineNo_;
    // Too long, or CR-only line ends: the file is refused at the line, not as an I/O error nor
    // as one that lacks its name.
    if (DataTextFile.LineMalformed())
        return Fail(InLine(" Unknown Parameter line : "));
    if (!read) {
        CheckIOResult(1);
        return false;
    }
    return true;
}

bool FlashReader::Run() {
    QString raw;
    bool eof = false;
    // Lines are handled strictly in order, because ReadList takes the lines that follow a
    // drop-down definition itself.
    for (;;) {
        if (!Next(raw, eof))
            return false;
        if (eof)
            return AtEnd();
        if (!OnLine(raw))
            return false;
    }
}

bool FlashReader::OnLine(const QString &raw) {
    FlashDefinition w;
    // The trimmed line keeps its case for the name, firmware and serial handling.
    const QString t = TrimSpaces(raw);
    switch (ClassifyFlashLine(raw, w)) {
    case FlashLineKind::ParametersHeader: {
        bool ok = true;
        // ClassifyFlashLine has already opened the parameters section. Both messages can appear,
        // and either one stops the pass.
        if (!FileFirmwareSeen)
            ok = Fail(
                QStringLiteral(" Firmware Version Information must be set before parameter section!, flash "
                               "file not loaded!"));
        if (!nameSeen_)
            ok = Fail(
                QStringLiteral(" FLASH NAME Information must be set before parameter section!, flash file "
                               "not loaded!"));
        return ok;
    }
    case FlashLineKind::Name:
        // Case is kept; with several name lines the last one wins.
        FlashName = CutText(t, 35);
        nameSeen_ = true;
        return true;
    case FlashLineKind::Firmware:
        // Classification already made sure of one to six digits no higher than 65535, so toInt
        // cannot fail here.
        FileFirmwareNo = static_cast<Word>(RemoveSpaces(t).toInt());
        FileFirmwareSeen = true;
        return true;
    case FlashLineKind::BadFirmware:
        return Fail(QStringLiteral(" FLASH NO. line Error, flash file not loaded!"));
    case FlashLineKind::Serial:
        return OnSerialLine(t, t.toUpper());
    case FlashLineKind::Definition:
        return OnDefinition(w);
    case FlashLineKind::SignalDefinition:
        return OnSignalDefinition(w);
    case FlashLineKind::DefaultLine:
        return OnDefaultLine(w);
    case FlashLineKind::TooManyFields:
        return Fail(QStringLiteral(" To many variables in Parameter line ") + QString::number(lineNo_) +
                    QStringLiteral(" Error, flash file not loaded!"));
    case FlashLineKind::TooFewFields:
        return Fail(QStringLiteral(" To few variables in Parameter line ") + QString::number(lineNo_) +
                    QStringLiteral(" Error, flash file not loaded!"));
    case FlashLineKind::Unknown:
        return Fail(QStringLiteral(" Unknown Parameter line : ") + QString::number(lineNo_) +
                    QStringLiteral(", flash file not loaded!"));
    case FlashLineKind::Header:
    case FlashLineKind::Ignored:
    case FlashLineKind::SpecialLine:
        return true;
    }
    return true;
}

bool FlashReader::OnSerialLine(const QString &t, const QString &upper) {
    // The two mode keywords are matched in capitals, so any case in the file works.
    if (upper == QLatin1String("AUTO INIT MODE")) {
        SerialAutoInit = true;
        return true;
    }
    if (upper == QLatin1String("NO AUTO INIT MODE")) {
        SerialAutoInit = false;
        return true;
    }
    if (t.isEmpty())
        return true;
    // The first character picks the setting, and the rest is its value: "H5000" sets SerialRefMax
    // to 5000 and marks the range as given.
    const QChar key = t[0];
    const QString value = t.mid(1);
    // A number of at most `width` characters into `target`; whether it was one sets the mark.
    const auto number = [&value](int width, int min, int max, auto &target, bool &mark) {
        int v = 0;
        mark = value.size() <= width && ParseWhole(value, min, max, v);
        if (mark)
            target = static_cast<std::remove_reference_t<decltype(target)>>(v);
    };
    // Only 'E' is matched in upper case alone; the unit keeps its first five characters. Keys that
    // are not known are skipped without a message.
    if (key == QLatin1Char('E'))
        SerialRefUnit = value.left(5);
    else if (key.toUpper() == QLatin1Char('H'))
        number(6, 0, 65535, SerialRefMax, rangeMark_);
    else if (key.toUpper() == QLatin1Char('L'))
        number(6, 0, 65535, SerialRefMin, rangeMark_);
    else if (key.toUpper() == QLatin1Char('P'))
        number(5, 0, 65535, SerialRefStep, rangeMark_);
    else if (key.toUpper() == QLatin1Char('R'))
        number(5, -32768, 32767, SerialRefRegister, registersMark_);
    else if (key.toUpper() == QLatin1Char('S'))
        number(5, -32768, 32767, SerialSeqRegister, registersMark_);
    return true;
}

bool FlashReader::Validate(const FlashDefinition &w, const ParamRec *existing, bool signal) {
    // An existing parameter may not switch between drop-down list and plain value. Signals pass no
    // record, so this is not checked for them.
    if (!signal && existing) {
        if (existing->EditType == 1 && w.Type != 1)
            return Fail(InLine(" Parameter is a Drop Down List in line : "));
        if (existing->EditType != 1 && w.Type == 1)
            return Fail(InLine(" Parameter is not a Drop Down List in line : "));
    }
    if (w.Min > w.Max)
        return Fail(InLine(" Range check Error in line : "));
    // The scale must be one of the five allowed ones, and every one of the four defaults must lie
    // within Min..Max; symbol codes are compared as the numbers they are stored as.
    bool defaultsIn = IsAllowedScale(w.Scale);
    for (const float d : w.Defaults)
        defaultsIn = defaultsIn && d >= w.Min && d <= w.Max;
    if (!defaultsIn)
        return Fail(InLine(" Default value not in range in Line : "));
    const int t = w.Type;
    // Parameters know types 0 and 1 only; signals also know 3 to 8 and 12.
    const bool known = signal ? (t == 0 || t == 1 || (t >= 3 && t <= 8) || t == 12) : (t == 0 || t == 1);
    if (!known)
        return Fail(InLine(" Unknown Type specified in Line : "));
    return true;
}

bool FlashReader::ReadList(const FlashDefinition &w, std::vector<ListItem> &items) {
    const QString list = QStringLiteral(" : LIST ") + w.Label;
    QString raw;
    bool eof = false;
    if (!Next(raw, eof))
        return false;
    if (eof)
        return Fail(QStringLiteral(" Unexpected end of flash file! flash file not loaded"));
    // The line right after a drop-down definition must be exactly "[LIST START]" after trimming,
    // in capitals.
    if (TrimSpaces(raw) != QLatin1String("[LIST START]"))
        return Fail(QStringLiteral(" LIST HEADER DOES NOT MATCH") + list +
                    QStringLiteral(" flash file not loaded!"));
    // Items are checked against the rounded limits: Min 0.4 and Max 5.6 admit the values 0 to 6.
    const double low = std::round(w.Min);
    const double high = std::round(w.Max);
    // Starting at -1 lets the first item have the value 0.
    int last = -1;
    for (;;) {
        if (!Next(raw, eof))
            return false;
        if (eof)
            return Fail(QStringLiteral(" Unexpected end of flash file! flash file not loaded!"));
        const QString t = TrimSpaces(raw);
        if (t == QLatin1String("[LIST END]"))
            break;
        if (t.size() < 3)
            return Fail(QStringLiteral(" LIST ITEM ERROR") + list +
                        QStringLiteral("! Flash file not loaded!"));
        // ChoiceTextValue gives a negative number when the item carries no value; the third
        // character must be '-' or ':'.
        const int value = ChoiceTextValue(t, true);
        if (value < 0 || (t[2] != QLatin1Char('-') && t[2] != QLatin1Char(':')))
            return Fail(QStringLiteral(" LIST ITEM IDENTIFICATION ERROR") + list +
                        QStringLiteral("! flash file not loaded!"));
        QStringList f;
        if (SplitListItemFields(t, f) != SplitResult::Ok)
            return Fail(QStringLiteral(" LIST ITEM ERROR") + list + QLatin1Char('!'));
        // Values must rise strictly, so a repeated value is refused as well.
        if (value <= last)
            return Fail(QStringLiteral(" LIST ERROR, NOT IN ASCENDING ORDER!") + list +
                        QStringLiteral("! Flash file not loaded!"));
        if (value < low || value > high)
            return Fail(QStringLiteral(" LIST ERROR, LIST ITEM NOT IN SPECIFIED RANGE!") + list +
                        QStringLiteral("! Flash file not loaded!"));
        if (static_cast<int>(items.size()) >= kMaxFlashChoices)
            return Fail(QStringLiteral(" MAX. NUMBER OF ITEMS EXCEEDED") + list +
                        QStringLiteral("! flash file not loaded!"));
        ListItem item;
        // The item text is the first field cut to 60 characters; fields 1 to 4 enable the item per
        // mode.
        item.text = CutText(f[0], 60);
        item.value = value;
        for (int m = 0; m < 4; ++m)
            item.modes[m] = StartsWithLetter(f[1 + m], 'V');
        items.push_back(item);
        last = value;
    }
    if (items.empty())
        return Fail(QStringLiteral(" LIST CONTAINS NO ITEMS") + list +
                    QStringLiteral(" flash file not loaded!"));
    return true;
}

void ReplaceDefinedFields(ParamRec &r, const FlashDefinition &w, int firstFirmware) {
    // Overwrites every field a definition carries; ActiveDefault takes the default of the current
    // ControlMode column. The choice fields are left to the caller.
    r.Group = w.Group;
    r.SubGroup = w.SubGroup;
    r.Number = static_cast<Word>(w.Number);
    r.Tag = static_cast<Word>(w.Tag);
    r.Name = w.Name;
    r.Unit = w.Unit;
    r.ModeValues = w.Defaults;
    r.Min = w.Min;
    r.Max = w.Max;
    r.Scale = w.Scale;
    r.ModePresent = w.Present;
    r.EditType = static_cast<Byte>(w.Type);
    r.ChangeableInRun = w.ChangeableInRun;
    r.FirmwareSet = PositionsFrom(firstFirmware);
    r.ActiveDefault = w.Defaults[ControlMode & 3];
}

bool FlashReader::OnDefinition(const FlashDefinition &w) {
    // The record may be missing; validation and the list block are still handled first, so the
    // list lines are read and checked before the unknown-parameter message.
    ParamRec *rec = FindRecord(params_, ParamCount, w);
    if (!Validate(w, rec, false))
        return false;
    std::vector<ListItem> items;
    if (w.Type == 1) {
        if (!ReadList(w, items))
            return false;
        // Some mode's default must equal an item enabled for that mode. Defaults {2,2,2,2} with
        // item 0 enabled everywhere and item 2 enabled only in mode 3 pass through mode 3.
        bool found = false;
        for (int m = 0; m < 4 && !found; ++m)
            for (const ListItem &item : items)
                if (item.modes[m] && item.value == w.Defaults[m])
                    found = true;
        if (!found)
            return Fail(QStringLiteral(" DEFAULT VALUE NOT IN LIST : LIST ") + w.Label + QLatin1Char('!'));
    }
    if (!rec)
        return Fail(QStringLiteral(" UNKNOWN PARAMETER : LIST ") + w.Label +
                    QStringLiteral("! flash file not loaded!"));
    // With apply off the record stays as it was, so the start-up scan changes no record.
    if (!apply_)
        return true;
    ReplaceDefinedFields(*rec, w, kParamFirstFirmware);
    if (w.Type == 1) {
        // Every slot is cleared before filling, so a list shorter than the last one leaves no
        // items behind.
        for (int i = 1; i <= MaxChoiceSlots; ++i) {
            rec->ChoiceTexts[static_cast<std::size_t>(i)].clear();
            rec->ChoiceModes[static_cast<std::size_t>(i)] = {};
        }
        int i = 0;
        for (const ListItem &item : items) {
            ++i;
            rec->ChoiceTexts[static_cast<std::size_t>(i)] = item.text;
            rec->ChoiceModes[static_cast<std::size_t>(i)] = item.modes;
        }
        rec->ChoiceCount = i;
        rec->ChoiceHex = true;
    }
    return true;
}

bool FlashReader::OnSignalDefinition(const FlashDefinition &w) {
    if (!Validate(w, nullptr, true))
        return false;
    // The line has still been validated, so a bad type-1 signal line is refused, while a good one
    // changes nothing.
    if (w.Type == 1)
        return true; // raw counts are not offered for flash signals
    ParamRec *rec = FindRecord(MonitorList, MonitorCount, w);
    if (!rec)
        return Fail(QStringLiteral(" UNKNOWN MONITOR PARAMETER : LIST ") + w.Label +
                    QStringLiteral("! flash file not loaded!"));
    if (apply_)
        ReplaceDefinedFields(*rec, w, kSignalFirstFirmware);
    return true;
}

bool FlashReader::OnDefaultLine(const FlashDefinition &w) {
    // Every parameter record with this code is collected; a code that no record carries is skipped
    // without a message.
    std::vector<ParamRec *> records;
    for (int i = 1; i <= ParamCount; ++i) {
        ParamRec *r = params_[static_cast<std::size_t>(i)].get();
        if (r && r->Group == w.Group && r->SubGroup == w.SubGroup && r->Number == w.Number)
            records.push_back(r);
    }
    // Defaults of group P are not checked against the records' ranges.
    if (w.Group != 'P')
        for (const ParamRec *r : records)
            for (const float d : w.Defaults)
                if (d < r->Min || d > r->Max)
                    return Fail(InLine(" Default value not in range in Line : "));
    if (apply_)
        for (ParamRec *r : records) {
            // All four mode defaults are replaced, and the active default follows the current
            // ControlMode.
            r->ModeValues = w.Defaults;
            r->ActiveDefault = w.Defaults[ControlMode & 3];
        }
    return true;
}

bool FlashReader::AtEnd() {
    // Checked only at the end of the file, so a file without these sections fails only after all
    // its lines have been read.
    if (!nameSeen_)
        return Fail(QStringLiteral(" FLASH NAME INFORMATION MISSING! flash file not loaded!"));
    if (!FileFirmwareSeen)
        return Fail(QStringLiteral(" Firmware Version MISSING! flash file not loaded!"));
    // Checked only when the last range line parsed. "H100" with "L200" fails max < min; a step of
    // 50 fails, while the default step of 100 passes when no 'P' line is given.
    if (rangeMark_) {
        const char *fault = nullptr;
        if (SerialRefMax < SerialRefMin)
            fault = "Serial max < Serial min!";
        else if (SerialRefStep == 0)
            fault = "Serial ref. step = 0!";
        else if (!IsAllowedScale(SerialRefStep))
            fault = "Serial ref. step wrong 1,10,100,1000,10000!";
        if (fault)
            return Fail(QString::fromLatin1(fault) + QStringLiteral(" flash file not loaded!"));
    }
    // The marks are published only when the whole file was read without failure.
    SerialRegistersSet = registersMark_;
    SerialRefRangeSet = rangeMark_;
    return true;
}
} // namespace

// Each field is limited to 50 characters; only list items must end with ';'.
SplitResult SplitDefinitionFields(const QString &line, QStringList &fields) {
    return SplitFields(line, kDefinitionFields, 50, false, fields);
}

SplitResult SplitDefaultFields(const QString &line, QStringList &fields) {
    return SplitFields(line, kDefaultFields, 50, false, fields);
}

SplitResult SplitListItemFields(const QString &line, QStringList &fields) {
    return SplitFields(line, kItemFields, 50, true, fields);
}

FlashLineKind ClassifyFlashLine(const QString &Line, FlashDefinition &work) {
    const QString t = TrimSpaces(Line);
    const Section current = CurrentFlashSection;
    // In these three sections the line's case is kept, so there a header must be written in
    // capitals.
    const bool caseKept =
        current == Section::Name || current == Section::Parameters || current == Section::Monitor;
    const QString compared = caseKept ? t : t.toUpper();
    // Headers are tried before the section's own rules, so a header line can never be taken as
    // data.
    for (const HeaderRow &h : kHeaders)
        if (compared == QLatin1String(h.text)) {
            CurrentFlashSection = h.section;
            return h.section == Section::Parameters ? FlashLineKind::ParametersHeader : FlashLineKind::Header;
        }
    switch (current) {
    case Section::None:
    case Section::Info:
    case Section::CaseTitle:
        // Lines before the first header and in the information and case title sections are
        // skipped.
        return FlashLineKind::Ignored;
    case Section::Name:
        return t.isEmpty() ? FlashLineKind::Ignored : FlashLineKind::Name;
    // Blanks are removed first; one to six digits no higher than 65535 pass, as in "1 30" read as
    // 130.
    case Section::FirmwareNo: {
        if (t.isEmpty())
            return FlashLineKind::Ignored;
        const QString digits = RemoveSpaces(t);
        int n = 0;
        bool allDigits = !digits.isEmpty() && digits.size() < 7;
        for (const QChar c : digits)
            allDigits = allDigits && IsDigit(c);
        if (!allDigits || !ParseWhole(digits, 0, 65535, n))
            return FlashLineKind::BadFirmware;
        return FlashLineKind::Firmware;
    }
    case Section::Serial:
        return FlashLineKind::Serial;
    case Section::Defaults:
        // Lines of 13 characters or fewer are skipped: "A0-01,1,2,3,4" has 13 and is ignored,
        // while "A0-01,10,2,3,4" is classified.
        return t.size() <= 13 ? FlashLineKind::Ignored : ClassifyDefault(t, work);
    case Section::Parameters:
        // Lines of 11 characters or fewer are skipped; the two special lines match only in exactly
        // this form.
        if (t.size() <= 11)
            return FlashLineKind::Ignored;
        if (t == QLatin1String("MOTOR 2 SELECT") || t == QLatin1String("1040 SOFTWARE"))
            return FlashLineKind::SpecialLine;
        return ClassifyDefinition(t, work, false);
    case Section::Monitor:
        return t.isEmpty() ? FlashLineKind::Ignored : ClassifyDefinition(t, work, true);
    }
    return FlashLineKind::Ignored;
}

bool LoadFlashFile(const QString &FileName, decltype(ParamList) &Params, int Apply) {
    // The serial settings start from fixed values: sequence register 0, reference register 1, no
    // auto-init, unit "Hz", range 0..0 and step 100. A file's serial lines change them.
    SerialSeqRegister = 0;
    SerialRefRegister = 1;
    SerialAutoInit = false;
    SerialRegistersSet = false;
    SerialRefRangeSet = false;
    SerialRefUnit = QStringLiteral("Hz");
    SerialRefMax = 0;
    SerialRefMin = 0;
    SerialRefStep = 100;
    FileFirmwareNo = 0;
    FileControlMode = 99;
    CurrentFlashSection = Section::None;
    ClearSectionFlags();
    FileDriveTypeSeen = FileFirmwareSeen = ControlModeSeen = false;
    FileLoadAborted = false;

    // A name that FindProgramFile does not find is reported the same way as a file that cannot be
    // opened.
    const QString path = FindProgramFile(FileName);
    if (path.isEmpty() || !DataTextFile.Reset(path)) {
        CheckIOResult(1);
        return false;
    }
    // The reader is given the name rather than the path, so messages show the name as the caller
    // gave it.
    FlashReader reader(FileName, Params, Apply);
    const bool ok = reader.Run();
    // Closed and reset after every pass, successful or not, so the next load starts with no
    // section open.
    DataTextFile.Close();
    CurrentFlashSection = Section::None;
    if (!ok)
        return false;
    // A check-only load puts back the default unit "Hz"; the other serial values the file set
    // stay.
    if (Apply == 0) {
        SerialRefUnit = QStringLiteral("Hz");
        return true;
    }
    // Nothing downstream is to see a placeholder: resolve them as soon as the file is in.
    ResolveAllRangePlaceholders();
    for (int i = 1; i <= MonitorCount; ++i)
        if (ParamRec *r = MonitorList[static_cast<std::size_t>(i)].get())
            ResolveRangePlaceholders(*r);
    return true;
}

QString FlashFileName(int firmwareNo) {
    // 130 gives "0130.K7F"; a number of five digits is not cut.
    return QStringLiteral("%1.K7F").arg(firmwareNo, 4, 10, QLatin1Char('0'));
}

int ScanFlashFiles() {
    int added = 0;
    QStringList seen;
    // ProgramDir is scanned before UserDataDir, and names are compared in upper case, so a name
    // already met in the first folder is not looked at again in the second.
    for (const QString &folder : {ProgramDir, UserDataDir}) {
        if (folder.isEmpty())
            continue;
        const QStringList entries = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString &entry : entries) {
            const QString upper = entry.toUpper();
            if (!upper.endsWith(QLatin1String(".K7F")) || seen.contains(upper))
                continue;
            seen << upper;
            if (!LoadFlashFile(entry, ParamList, 0))
                continue;
            // A file counts only when its name matches its own firmware number, for example
            // "0130.K7F" holding firmware 130, and only for numbers from 127 up.
            if (upper != FlashFileName(FileFirmwareNo) || FileFirmwareNo < 127)
                continue;
            // A full list refuses the entry with its message; the files after it would be refused
            // as well, so the program goes on with the entries it has.
            if (!DefineFirmware(static_cast<Word>(FirmwareCount + 1), FileFirmwareNo,
                                QString::number(FileFirmwareNo / 100.0, 'f', 2) + QLatin1Char(' ') +
                                    FlashName))
                return added;
            ++added;
        }
    }
    return added;
}

bool ApplySelectedFlashFile() {
    // Standard firmware entries need no flash file.
    if (FirmwareIndex <= LastStandardFirmware)
        return true;
    if (LoadFlashFile(FlashFileName(FirmwareNo), ParamList, 1))
        return true;
    ShowWarning(QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!"));
    return false;
}
