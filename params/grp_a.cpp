/*
 * Defines the advanced group window. A static table lays out 16 pages; each page has a caption and
 * runs of parameter numbers, and each run is marked as drop-down lists or edit fields.
 * TGroupWindow builds its rows and panels from that table. The window adds a Transmit Page button
 * that sends the number range of the page shown. Row transmit buttons are sent by object name:
 * A002 takes the rated-current path and every other row takes the plain single transmit.
 */
#include "params/grp_a.h"

#include "model/vardrive.h"

#include "platform/pagecontrol.h"

#include <QPushButton>
#include <QToolButton>

// The one window instance. CreateGroupWindows sets it, and the destructor clears it only while it
// still names this window.
TGroupA0 *GroupA0 = nullptr;

namespace {
// The third member of each run below: true makes every number of the run a list, false makes them
// edit fields.
constexpr bool L = true;  // drop-down lists
constexpr bool E = false; // edit fields
} // namespace

const std::vector<GroupPageDef> &TGroupA0::Pages() {
    // Each run {first, last, list} covers first to last inclusive, and each number gives one row.
    // Numbers in no run, such as 8, 9, 21 and 22, get no row. PageRange spans from the first run's
    // first number to the last run's last number. So Transmit Page on "A081 - A091" sends 81 to
    // 91, including 89 and 90, which have no row here.
    static const std::vector<GroupPageDef> pages = {
        {QStringLiteral("A000 - A007"), {{0, 0, L}, {1, 5, E}, {6, 6, L}, {7, 7, E}}},
        {QStringLiteral("A010 - A020"),
         {{10, 13, L}, {14, 14, E}, {15, 15, L}, {16, 16, E}, {17, 17, L}, {18, 19, E}, {20, 20, L}}},
        {QStringLiteral("A023 - A035"), {{23, 35, E}}},
        {QStringLiteral("A039 - A046"), {{39, 42, L}, {43, 44, E}, {45, 45, L}, {46, 46, E}}},
        {QStringLiteral("A050 - A058"), {{50, 56, L}, {57, 57, E}, {58, 58, L}}},
        {QStringLiteral("A059 - A068"), {{59, 68, E}}},
        {QStringLiteral("A071 - A078"), {{71, 78, E}}},
        {QStringLiteral("A081 - A091"), {{81, 88, L}, {91, 91, L}}},
        {QStringLiteral("A092 - A104"),
         {{92, 93, E}, {94, 95, L}, {96, 98, E}, {99, 99, L}, {103, 103, L}, {104, 104, E}}},
        {QStringLiteral("A105 - A108"), {{105, 106, L}, {107, 108, E}}},
        {QStringLiteral("A111 - A122"),
         {{111, 111, L},
          {112, 112, E},
          {113, 113, L},
          {114, 114, E},
          {115, 115, L},
          {116, 116, E},
          {117, 117, L},
          {118, 118, E},
          {119, 122, L}}},
        {QStringLiteral("A123 - A129"), {{123, 124, L}, {125, 129, E}}},
        {QStringLiteral("A130 - A137"), {{130, 137, E}}},
        {QStringLiteral("A140 - A147"), {{140, 140, L}, {141, 144, E}, {145, 145, L}, {146, 147, E}}},
        {QStringLiteral("A148 - A159"),
         {{148, 148, L}, {149, 153, E}, {154, 154, L}, {155, 156, E}, {157, 157, L}, {158, 159, E}}},
        {QStringLiteral("A168 - A172"), {{168, 172, E}}},
    };
    return pages;
}

// AdvancedHighlightNumber is the marked parameter number shared with the group commands and the
// overview. The base constructor resets it to -1.
TGroupA0::TGroupA0(QWidget *parent) : TGroupWindow('A', AdvancedHighlightNumber, Pages(), parent) {
    setObjectName(QStringLiteral("GroupA0"));
    // AddBottomButton places it directly after Transmit Group in both the layout and the tab
    // order.
    BitBtn63 =
        // Alt+T is Transmit Group's, the button before it.
        AddBottomButton(QStringLiteral("T&ransmit Page"),
                        QStringLiteral("Transmit parameter group to the drive"), QStringLiteral("BitBtn63"));
    connect(BitBtn63, &QPushButton::clicked, this, &TGroupA0::BitBtn63Click);
}

TGroupA0::~TGroupA0() {
    if (GroupA0 == this)
        GroupA0 = nullptr;
}

// Only these list numbers drop backspace: all lists of pages "A010 - A020" and "A039 - A046".
// Every other list, and any edit-field number, gets false.
bool TGroupA0::ListDropsBackspace(int number) const {
    switch (number) {
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 17:
    case 20:
    case 39:
    case 40:
    case 41:
    case 42:
    case 45:
        return true;
    default:
        return false;
    }
}

void TGroupA0::TransmitButtonClicked(QToolButton *button) {
    // "A002TR" is the name BuildRows gives A002's transmit button: the code plus "TR".
    if (button->objectName() == QStringLiteral("A002TR"))
        A002TRClick(button);
    else
        A000TRClick(button);
}

void TGroupA0::A000TRClick(QAbstractButton *Sender) {
    SingleTransmit(Sender);
}

void TGroupA0::A002TRClick(QAbstractButton *Sender) {
    RatedCurrentTransmit(Sender);
}

void TGroupA0::TRANSMITClick() {
    // 0 to 999 spans every number the page table can hold, so the whole group is covered.
    TransmitNumbers(0, 999);
}

void TGroupA0::BitBtn63Click() {
    int lo = 0, hi = 0;
    // When PageRange fails, lo and hi stay 0 and send is false. TransmitNumbersNow then still
    // commits the fields but sends nothing. For page index 2, "A023 - A035", it sends 23 to 35.
    const bool page = PageRange(ParameterTabs->currentIndex(), lo, hi);
    TransmitNumbers(lo, hi, page);
}
