/*
 * Tests binding parameter records to the controls of group windows. The fixture builds fake
 * advanced and basic windows of named edit, button, title and unit controls, registers them with
 * SetGroupWindows, and checks that BindParameterGroup sets tags, titles and units and skips or
 * logs records without a place. It also checks that the setters report fatal messages, caught by
 * FatalTextOf, and that ResolveRangePlaceholders turns coded defaults and limits into values from
 * the drive ratings. Tests edit the shared ParamList records in place, so InitControlTables runs
 * before and after each test.
 */
#include "model/ctltable.h"
#include "model/groupbind.h"
#include "model/vardrive.h"
#include "tests/support/fatal_catcher.h"

#include "tests/support/fake_services.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cmath>

#include <gtest/gtest.h>
#include <memory>

namespace {
// A stand-in for a group window: the four named controls of every number that has them, the
// title label spelled as the windows spell it.
std::unique_ptr<QWidget> GroupForm(char group) {
    auto form = std::make_unique<QWidget>();
    // Numbers are inclusive: 0 to 179 for the advanced window, 0 to 16 for the basic one.
    const int last = group == 'A' ? 179 : 16;
    for (int n = 0; n <= last; ++n) {
        // Advanced numbers for which AdvancedNumberHasControls is false get no controls, so those
        // numbers can be used to test silent skipping.
        if (group == 'A' && !AdvancedNumberHasControls(n))
            continue;
        // The code is the group letter plus a three-digit zero-padded number, so 'A' and 5 give
        // "A005".
        const QString code =
            QString(QLatin1Char(group)) + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        (new QLineEdit(form.get()))->setObjectName(code);
        (new QPushButton(form.get()))->setObjectName(code + QStringLiteral("TR"));
        (new QLabel(form.get()))
            ->setObjectName(code +
                            (group == 'A' && n >= 59 ? QStringLiteral("label") : QStringLiteral("Label")));
        (new QLabel(form.get()))->setObjectName(code + QStringLiteral("Ext"));
    }
    // Every control has the form as its Qt parent, so destroying the returned pointer frees them
    // all.
    return form;
}

// Searches ParamList from index 1 through ParamCount inclusive and throws when nothing matches, so
// a wrong lookup fails the test instead of yielding a bad reference.
ParamRec &Param(char group, int number) {
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamList[i]->Group == group && ParamList[i]->Number == number)
            return *ParamList[i];
    throw std::runtime_error("no such parameter");
}

// An absent control reads as "<missing>", which shows up in the failure message.
QString Text(QWidget *form, const char *name) {
    QObject *c = FindGroupControl(form, QString::fromLatin1(name));
    return c ? c->property("text").toString() : QStringLiteral("<missing>");
}
// -1 means the control is absent or carries no Tag, which is how tests detect that it was never
// bound.
int Tag(QWidget *form, const char *name) {
    QObject *c = FindGroupControl(form, QString::fromLatin1(name));
    return c && c->property("Tag").isValid() ? c->property("Tag").toInt() : -1;
}
} // namespace

// The member windows are built before SetUp runs, so SetGroupWindows receives live forms.
class GroupBinding : public ::testing::Test {
protected:
    void SetUp() override {
        InitControlTables();
        SetGroupWindows(advanced.get(), basic.get());
    }
    void TearDown() override {
        // The windows are unregistered before the members destroy them, so no registered pointer
        // outlives its form.
        SetGroupWindows(nullptr, nullptr);
        InitControlTables();
    }
    std::unique_ptr<QWidget> advanced = GroupForm('A');
    std::unique_ptr<QWidget> basic = GroupForm('B');
};

TEST_F(GroupBinding, ControlsGetListNumbersTitlesAndUnits) {
    BindParameterGroup('A', '0');
    const ParamRec &voltage = Param('A', 1);
    EXPECT_EQ(Tag(advanced.get(), "A001"), voltage.ListNo);
    // The lowercase name still finds the control created as "A001TR".
    EXPECT_EQ(Tag(advanced.get(), "a001tr"), voltage.ListNo);
    EXPECT_EQ(Text(advanced.get(), "A001Label"), QStringLiteral("A001 Motor Rated Voltage"));
    EXPECT_EQ(Text(advanced.get(), "A001Ext"), QStringLiteral("Vac"));
    EXPECT_EQ(Text(advanced.get(), "A062label"), QStringLiteral("A062 ") + Param('A', 62).Name);
    EXPECT_EQ(Text(advanced.get(), "A050Ext"), QString()) << "list parameters have no unit";
    // Binding group A leaves the basic window untagged.
    EXPECT_EQ(Tag(basic.get(), "B004"), -1) << "the basic window is bound by its own call";

    BindParameterGroup('B', '0');
    EXPECT_EQ(Tag(basic.get(), "B004"), Param('B', 4).ListNo);
    EXPECT_EQ(Tag(basic.get(), "B016TR"), 17);
    EXPECT_EQ(Text(basic.get(), "B004Label"), QStringLiteral("B004 Frequency Source"));
}

// A record present in no mode gets its bare name as its title, and ParameterCode on it leaves
// GroupCodeText empty.
TEST_F(GroupBinding, TitleOfARecordInNoModeIsItsNameAlone) {
    ParamRec &r = Param('A', 5);
    r.ModePresent = {false, false, false, false};
    r.Name = QString(50, QLatin1Char('n'));
    Param('A', 4).Name = QString(50, QLatin1Char('m'));
    BindParameterGroup('A', '0');
    EXPECT_EQ(Text(advanced.get(), "A005Label"), QString(50, QLatin1Char('n')));
    // "A004 " plus the 50-character name makes 55 characters.
    EXPECT_EQ(Text(advanced.get(), "A004Label").size(), 55) << "code and name fit below 56";
    ParameterCode(r.ListNo);
    EXPECT_TRUE(GroupCodeText.isEmpty());
}

TEST_F(GroupBinding, NumbersWithoutControlsAndRecordsNoWindowHoldsAreSkipped) {
    LogServices services;
    QStringList &log = services.EventLog;
    ParamRec &r = Param('A', 177);
    // 8 is one of the advanced numbers without controls, so binding must neither fail nor log.
    r.Number = 8;
    EXPECT_TRUE(FatalTextOf([] { BindParameterGroup('A', '0'); }).isEmpty());
    EXPECT_TRUE(log.isEmpty()) << "a number without controls is skipped silently";

    // Numbers beyond either window: skipped, named once in the event log, the others still bound.
    r.Number = 180;
    ParamRec &basic17 = Param('B', 16);
    basic17.Number = 17;
    EXPECT_TRUE(FatalTextOf([] {
                    BindParameterGroup('A', '0');
                    BindParameterGroup('B', '0');
                }).isEmpty());
    EXPECT_EQ(
        log,
        (QStringList{
            QStringLiteral("Parameter A180 %1 has no place in the parameter window, not shown").arg(r.Name),
            QStringLiteral("Parameter B017 %1 has no place in the parameter window, not shown")
                .arg(basic17.Name)}));
    EXPECT_EQ(Tag(advanced.get(), "A001"), Param('A', 1).ListNo);
    EXPECT_EQ(Tag(basic.get(), "B015"), Param('B', 15).ListNo);
    // After the renumbering no record carries B016, so its edit keeps no tag.
    EXPECT_EQ(Tag(basic.get(), "B016"), -1);
}

TEST_F(GroupBinding, SetterMessages) {
    struct Case {
        void (*setter)(char, char, int, int);
        char group;
        char subGroup;
        int number;
        const char *message; // empty: nothing happens
    };
    // Each setter is called with the value 42, which appears in the message for the missing A180
    // edit. Subgroup '1' is fatal for group A but silent for group B.
    const Case cases[] = {
        {SetGroupEditTag, 'A', '1', 5, "TAG NUMBER ADVANCED GROUP NOT FOUND!"},
        {SetGroupEditTag, 'A', '0', 180, "TAG NUMBER 42 FIELD NOT FOUND!"},
        {SetGroupEditTag, 'B', '0', 17, "TAG NUMBER GROUP BASIC FIELD NOT FOUND!"},
        {SetGroupButtonTag, 'A', '1', 5, "TAG NUMBER ADVANCED GROUP NOT FOUND!"},
        {SetGroupButtonTag, 'A', '0', 180, "TAG NUMBER ADVANCED GROUP TR-BUTTON NOT FOUND!"},
        {SetGroupButtonTag, 'B', '0', 17, "TAG NUMBER GROUP BASIC TR-BUTTON NOT FOUND!"},
        {SetGroupCaption, 'A', '1', 5, "TAG NUMBER ADVANCED GROUP TITLE NOT FOUND!"},
        {SetGroupCaption, 'A', '0', 180, "TAG NUMBER ADVANCED GROUP TITLE NOT FOUND!"},
        {SetGroupCaption, 'B', '0', 17, "TAG NUMBER BASIC GROUP TITLE NOT FOUND!"},
        {SetGroupUnitCaption, 'A', '1', 5, "TAG NUMBER ADVANCED GROUP TAG NOT FOUND!"},
        {SetGroupUnitCaption, 'A', '0', 180, "TAG NUMBER ADVANCED GROUP TAG NOT FOUND!"},
        {SetGroupUnitCaption, 'B', '0', 17, "TAG NUMBER BASIC GROUP UNIT NOT FOUND!"},
        {SetGroupEditTag, 'B', '1', 17, ""},
        {SetGroupEditTag, 'C', '0', 500, ""},
        {SetGroupEditTag, 'A', '0', 165, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(FatalTextOf([&] { c.setter(c.group, c.subGroup, c.number, 42); }),
                  QString::fromLatin1(c.message));
    }
}

TEST_F(GroupBinding, AControlMissingFromTheWindowEndsTheProgram) {
    // Deleting the child removes it from the form, so binding reaches A010 and finds no button.
    delete FindGroupControl(advanced.get(), QStringLiteral("A010TR"));
    EXPECT_EQ(FatalTextOf([] { BindParameterGroup('A', '0'); }),
              QStringLiteral("TAG NUMBER ADVANCED GROUP TR-BUTTON NOT FOUND!"));
}

// Negative million codes resolve from the voltage and DC bus limits. Codes from -999999 to -999990
// give 0.1 to 1.0 of the rated current and set both the default and the minimum. Codes from 999999
// to 999989 give 1.0 to 2.0 times the rated current as the maximum. 999988 and 60 stay as they
// are. 999999.4f rounds in float to a non-integer near 999999 and still resolves like 999999.
TEST_F(GroupBinding, PlaceholdersAreResolvedByTheirField) {
    const float current = DriveRatedCurrent;
    struct Case {
        float code;
        float asDefault, asMin, asMax; // NAN: the code stays
    };
    // NaN marks a field that must still hold the code exactly; the loop below checks those fields
    // with exact equality.
    const float keep = NAN;
    const Case cases[] = {
        {-1000000, RatedVoltageMin, RatedVoltageMin, keep},
        {-1000001, RatedVoltageMax, DCBusMinimum, keep},
        {-1000002, DCBusMinimum, keep, keep},
        {1000000, 0.8f * RatedVoltageMax, keep, RatedVoltageMax},
        {1000001, 0, keep, DCBusMaximum},
        {1000002, DCBusMaximum, keep, keep},
        {-999999, 0.1f * current, 0.1f * current, keep},
        {-999995, 0.5f * current, 0.5f * current, keep},
        {-999991, 0.9f * current, 0.9f * current, keep},
        {-999990, current, current, keep},
        {999999, keep, keep, current},
        {999999.4f, keep, keep, current},
        {999998, keep, keep, 1.1f * current},
        {999990, keep, keep, 1.9f * current},
        {999989, keep, keep, 2.0f * current},
        {999988, keep, keep, keep},
        {60, keep, keep, keep},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ParamRec r;
        r.ModeValues = {c.code, c.code, c.code, c.code};
        r.Min = r.Max = c.code;
        ResolveRangePlaceholders(r);
        const auto expect = [&](float got, float want) {
            if (std::isnan(want))
                EXPECT_EQ(got, c.code);
            else
                EXPECT_FLOAT_EQ(got, want);
        };
        for (const float v : r.ModeValues)
            expect(v, c.asDefault);
        expect(r.Min, c.asMin);
        expect(r.Max, c.asMax);
    }
}

TEST_F(GroupBinding, RatingDefaultsAreHeldAtTheRecordsScale) {
    // A share of the rated current that is no whole number of the record's steps is held as the
    // drive's word reads back; a value off the range stays as it came.
    DriveRatedCurrent = 1.6f;
    ParamRec r;
    r.Scale = 10;
    r.Min = 0;
    r.Max = 999999; // the rated current
    r.ModeValues = {-999997, -999997, -999990, -999997};
    r.ActiveDefault = -999997;
    ResolveRangePlaceholders(r);
    // -999997 is 0.3 of the rated current: 0.3 × 1.6 = 0.48, and at scale 10 that rounds to 5
    // steps, which is 0.5.
    EXPECT_EQ(r.ModeValues[0], float(5) / 10) << "0.3 x 1.6 A = 0.48 A, held as 0.5 A";
    EXPECT_EQ(r.ActiveDefault, r.ModeValues[0]);
    EXPECT_EQ(r.ModeValues[2], float(16) / 10);
    EXPECT_FLOAT_EQ(r.Max, 1.6f);

    ParamRec edge;
    edge.Scale = 10;
    edge.Min = 0;
    edge.Max = 0.48f;
    edge.ModeValues = {-999997, -999997, -999997, -999997};
    ResolveRangePlaceholders(edge);
    // Here the maximum is 0.48, so the rounded 0.5 would exceed it and the unrounded 0.48 is kept.
    EXPECT_FLOAT_EQ(edge.ModeValues[0], 0.48f) << "0.5 would lie above the maximum";
}

TEST_F(GroupBinding, BindingResolvesTheWholeTableOnceAndAnyGroup) {
    ParamRec &basicRec = Param('B', 5);
    ParamRec &advancedRec = Param('A', 2);
    basicRec.ModeValues = {-999990, 60, 60, 60};
    advancedRec.Max = 999989;
    // Binding a group that no record carries binds no control but still resolves the placeholders
    // of every record in the table.
    BindParameterGroup('C', '0'); // a group no record carries
    EXPECT_EQ(Tag(advanced.get(), "A001"), -1);
    EXPECT_FLOAT_EQ(basicRec.ModeValues[0], DriveRatedCurrent);
    EXPECT_FLOAT_EQ(advancedRec.Max, 2 * DriveRatedCurrent);

    // Resolved values are plain values: a second binding leaves them.
    DriveRatedCurrent *= 3;
    // The first binding replaced the code with a plain value, so this binding keeps the old 2 ×
    // current, which is 2/3 of the tripled current.
    BindParameterGroup('A', '0');
    EXPECT_FLOAT_EQ(advancedRec.Max, 2 * DriveRatedCurrent / 3);
}
