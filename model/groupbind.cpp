#include "model/groupbind.h"

#include "model/vardrive.h"
#include "platform/fatal.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <cmath>

QString GroupCodeText;

namespace {
QPointer<QWidget> g_advanced;
QPointer<QWidget> g_basic;

// Advanced numbers that have controls; the others are reserved slots or never shown.
constexpr int kAdvancedRanges[][2] = {{0, 7},   {10, 20}, {23, 35},   {39, 46},   {50, 68},   {71, 78},
                                      {81, 88}, {91, 99}, {103, 108}, {111, 137}, {140, 159}, {168, 172}};
constexpr int kAdvancedLast = 179;
constexpr int kBasicLast = 16;

enum class Control { Edit, Button, Title, Unit };

QString ControlName(char group, int number, Control kind) {
    QString name = QString(QLatin1Char(group)) + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    switch (kind) {
    case Control::Edit:
        break;
    case Control::Button:
        name += QStringLiteral("TR");
        break;
    case Control::Title:
        name += QStringLiteral("Label");
        break;
    case Control::Unit:
        name += QStringLiteral("Ext");
        break;
    }
    return name;
}

struct SetterMessages {
    const char *advancedGroup;  // group A, sub-group not 0
    const char *advancedNumber; // group A, number above 179 (nullptr: the list-number message)
    const char *basicNumber;    // group B, number above 16
};

SetterMessages MessagesOf(Control kind) {
    switch (kind) {
    case Control::Edit:
        return {"TAG NUMBER ADVANCED GROUP NOT FOUND!", nullptr, "TAG NUMBER GROUP BASIC FIELD NOT FOUND!"};
    case Control::Button:
        return {"TAG NUMBER ADVANCED GROUP NOT FOUND!", "TAG NUMBER ADVANCED GROUP TR-BUTTON NOT FOUND!",
                "TAG NUMBER GROUP BASIC TR-BUTTON NOT FOUND!"};
    case Control::Title:
        return {"TAG NUMBER ADVANCED GROUP TITLE NOT FOUND!", "TAG NUMBER ADVANCED GROUP TITLE NOT FOUND!",
                "TAG NUMBER BASIC GROUP TITLE NOT FOUND!"};
    case Control::Unit:
        return {"TAG NUMBER ADVANCED GROUP TAG NOT FOUND!", "TAG NUMBER ADVANCED GROUP TAG NOT FOUND!",
                "TAG NUMBER BASIC GROUP UNIT NOT FOUND!"};
    }
    return {};
}

[[noreturn]] void NumberError(char group, Control kind, int listNo) {
    const SetterMessages m = MessagesOf(kind);
    if (group == 'B')
        FatalError(QString::fromLatin1(m.basicNumber));
    if (!m.advancedNumber)
        FatalError(QStringLiteral("TAG NUMBER ") + QString::number(listNo) +
                   QStringLiteral(" FIELD NOT FOUND!"));
    FatalError(QString::fromLatin1(m.advancedNumber));
}

// The control of one kind for a record, after the selection rule that every setter shares; nullptr
// when the rule says to do nothing.
QObject *SelectControl(char group, char subGroup, int number, int listNo, Control kind) {
    QWidget *window = nullptr;
    if (group == 'A') {
        if (subGroup != '0')
            FatalError(QString::fromLatin1(MessagesOf(kind).advancedGroup));
        if (number < 0 || number > kAdvancedLast)
            NumberError(group, kind, listNo);
        if (!AdvancedNumberHasControls(number))
            return nullptr;
        window = g_advanced;
    } else if (group == 'B') {
        if (subGroup != '0')
            return nullptr;
        if (number < 0 || number > kBasicLast)
            NumberError(group, kind, listNo);
        window = g_basic;
    } else {
        return nullptr;
    }
    if (!window)
        return nullptr;
    QObject *control = FindGroupControl(window, ControlName(group, number, kind));
    // A window that lacks a control its number should have is a defect of the window.
    if (!control)
        NumberError(group, kind, listNo);
    return control;
}

const ParamRec *Record(int listNo) {
    if (listNo < 1 || listNo > ParamCount)
        return nullptr;
    return ParamList[static_cast<std::size_t>(listNo)].get();
}
} // namespace

void SetGroupWindows(QWidget *advanced, QWidget *basic) {
    g_advanced = advanced;
    g_basic = basic;
}

bool AdvancedNumberHasControls(int Number) {
    for (const auto &range : kAdvancedRanges)
        if (Number >= range[0] && Number <= range[1])
            return true;
    return false;
}

QObject *FindGroupControl(QWidget *window, const QString &name) {
    if (!window)
        return nullptr;
    if (auto *lazy = dynamic_cast<IMadeOnFirstNeed *>(window))
        lazy->MakeControls();
    const QList<QObject *> children = window->findChildren<QObject *>();
    for (QObject *child : children)
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

void ParameterCode(int ListNo) {
    GroupCodeText.clear();
    const ParamRec *r = Record(ListNo);
    if (!r || !(r->ModePresent[0] || r->ModePresent[1] || r->ModePresent[2] || r->ModePresent[3]))
        return;
    GroupCodeText = CutText(
        QString(QLatin1Char(r->Group)) + QStringLiteral("%1 ").arg(r->Number, 3, 10, QLatin1Char('0')), 6);
}

void SetGroupEditTag(char Group, char SubGroup, int Number, int ListNo) {
    if (QObject *c = SelectControl(Group, SubGroup, Number, ListNo, Control::Edit))
        c->setProperty("Tag", ListNo);
}

void SetGroupButtonTag(char Group, char SubGroup, int Number, int ListNo) {
    if (QObject *c = SelectControl(Group, SubGroup, Number, ListNo, Control::Button))
        c->setProperty("Tag", ListNo);
}

void SetGroupCaption(char Group, char SubGroup, int Number, int ListNo) {
    QObject *c = SelectControl(Group, SubGroup, Number, ListNo, Control::Title);
    if (!c)
        return;
    ParameterCode(ListNo);
    const ParamRec *r = Record(ListNo);
    c->setProperty("text", CutText(GroupCodeText + (r ? r->Name : QString()), 56));
}

void SetGroupUnitCaption(char Group, char SubGroup, int Number, int ListNo) {
    QObject *c = SelectControl(Group, SubGroup, Number, ListNo, Control::Unit);
    if (!c)
        return;
    const ParamRec *r = Record(ListNo);
    c->setProperty("text", r ? r->Unit : QString());
}

bool GroupWindowHoldsRecord(const ParamRec &r) {
    if (r.Group == 'A')
        return r.SubGroup == '0' && r.Number <= kAdvancedLast;
    if (r.Group == 'B')
        return r.SubGroup != '0' || r.Number <= kBasicLast;
    return true;
}

void BindParameterGroup(char Group, char SubGroup) {
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = Record(i);
        if (!r || r->Group != Group || r->SubGroup != SubGroup)
            continue;
        // Only a flash file can bring such a record; it still takes part in transfers and files.
        if (!GroupWindowHoldsRecord(*r)) {
            AddToEventLog(QStringLiteral("Parameter %1%2 %3 has no place in the parameter window, not shown")
                              .arg(QLatin1Char(r->Group))
                              .arg(r->Number, 3, 10, QLatin1Char('0'))
                              .arg(r->Name));
            continue;
        }
        SetGroupEditTag(r->Group, r->SubGroup, r->Number, i);
        SetGroupButtonTag(r->Group, r->SubGroup, r->Number, i);
        SetGroupCaption(r->Group, r->SubGroup, r->Number, i);
        SetGroupUnitCaption(r->Group, r->SubGroup, r->Number, i);
    }
    ResolveAllRangePlaceholders();
}

// ---- Range placeholders

namespace {
using Extended = long double;

// -999999 .. -999990: a tenth to the whole of the drive's rated current; defaults and minimums.
bool CurrentShare(long long code, Extended &out) {
    if (code < -999999 || code > -999990)
        return false;
    out = Extended(code + 1000000) / 10 * DriveRatedCurrent;
    return true;
}

// A value that depends on the ratings, by code and by the field it stands in.
bool DefaultFor(long long code, Extended &out) {
    switch (code) {
    case -1000000:
        out = RatedVoltageMin;
        return true;
    case -1000001:
        out = RatedVoltageMax;
        return true;
    case -1000002:
        out = DCBusMinimum;
        return true;
    case 1000000:
        out = Extended(0.8L) * RatedVoltageMax;
        return true;
    case 1000001:
        out = 0;
        return true;
    case 1000002:
        out = DCBusMaximum;
        return true;
    default:
        return CurrentShare(code, out);
    }
}

bool MinFor(long long code, Extended &out) {
    switch (code) {
    case -1000000:
        out = RatedVoltageMin;
        return true;
    case -1000001:
        out = DCBusMinimum;
        return true;
    default:
        return CurrentShare(code, out);
    }
}

bool MaxFor(long long code, Extended &out) {
    const Extended current = DriveRatedCurrent;
    switch (code) {
    case 1000000:
        out = RatedVoltageMax;
        return true;
    case 1000001:
        out = DCBusMaximum;
        return true;
    case 999999:
        out = current;
        return true;
    case 999989:
        out = 2 * current;
        return true;
    default:
        break;
    }
    if (code >= 999990 && code <= 999998) {
        out = (1 + Extended(999999 - code) / 10) * current;
        return true;
    }
    return false;
}

// True when `field` held a code and now holds its value.
bool Resolve(float &field, bool (*lookup)(long long, Extended &)) {
    // Codes lie far inside the range of an integer; anything beyond is a plain value.
    if (!std::isfinite(field) || std::fabs(field) > 2e6f)
        return false;
    Extended value;
    if (!lookup(std::llround(field), value))
        return false;
    field = static_cast<float>(value);
    return true;
}

// A default taken from the ratings is held as the drive holds it, at the record's scale, so that
// the value read back from the drive equals it; left as it is where that would leave the range.
void ResolveDefault(float &field, const ParamRec &rec) {
    if (!Resolve(field, DefaultFor) || !(rec.Scale > 0))
        return;
    const float held = static_cast<float>(std::nearbyint(double(field) * double(rec.Scale))) / rec.Scale;
    if (held >= rec.Min && held <= rec.Max)
        field = held;
}
} // namespace

void ResolveRangePlaceholders(ParamRec &rec) {
    Resolve(rec.Min, MinFor);
    Resolve(rec.Max, MaxFor);
    for (float &v : rec.ModeValues)
        ResolveDefault(v, rec);
    // The reference of the modified-parameters view follows its column.
    ResolveDefault(rec.ActiveDefault, rec);
}

void ResolveAllRangePlaceholders() {
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamRec *r = ParamList[static_cast<std::size_t>(i)].get())
            ResolveRangePlaceholders(*r);
}
