// The visual setup: hints from program memory, the node combo, the terminal buttons over their
// drawn terminals, the command items that follow the main window's actions, and the function
// buttons.
#include "params/overview.h"
#include "platform/picture.h"
#include "tests/params/setup_fixture.h"

#include <QFile>
#include <QMainWindow>
#include <QSvgRenderer>
#include <QToolBar>
#include <QXmlStreamReader>

namespace {
// Multi-line hints join one value text per line with newlines; splitting them lets a test check
// each line.
QStringList HintLines(const QWidget *w) {
    return w->toolTip().split(QLatin1Char('\n'));
}
} // namespace

class VisualSetupTest : public SetupWindowTest {
protected:
    QString Hint(const char *button) const {
        return visu->TerminalButton(QString::fromLatin1(button))->toolTip();
    }
    // What a scripted network scan finds.
    static std::function<void(QDialog &)> ScanFinds(std::vector<int> nodes) {
        // The callback runs while the scan dialog is up. It marks each given address present and
        // sets both NetworkScanned and NodeListChanged. With an empty list no node is present, but
        // the network still counts as scanned.
        return [nodes](QDialog &) {
            for (int a : nodes)
                NetworkNodes[a].Present = true;
            NetworkScanned = true;
            NodeListChanged = true;
        };
    }
    static QStringList Items(const QComboBox *c) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items;
    }
};

// A number parameter reads name, ": ", scaled value and unit; a list parameter reads name, ": "
// and its choice text.
TEST_F(VisualSetupTest, ValueTextsOfNumberAndListParameters) {
    ParamRec &current = Param('A', 2);
    EXPECT_EQ(ParamValueText('A', '0', 2), current.Name + QStringLiteral(": ") +
                                               FormatScaledValue(current.Scale, current.ModeValues[0]) +
                                               QStringLiteral(" A"));
    Memory('A', 50) = 5;
    EXPECT_EQ(ParamValueText('A', '0', 50), QStringLiteral("Multi-Function Input Terminal S1: 05-Jog"));
    // The first allowed text of the value, not one the mode does not allow.
    ParamRec &s2 = Param('A', 51);
    // Unlike the programmed-for text, which takes the last allowed text, the value text takes the
    // first one. Disabling index 2 in mode 0 makes the text at index 3 the one shown.
    s2.ChoiceTexts[3] = QStringLiteral("01-Second text for 1");
    s2.ChoiceModes[2][0] = false;
    s2.ModeValues[0] = 1;
    EXPECT_EQ(ParamValueText('A', '0', 51),
              QStringLiteral("Multi-Function Input Terminal S2: 01-Second text for 1"));
    // No allowed text, absent in the mode, no such parameter: empty.
    Memory('A', 52) = 99;
    EXPECT_EQ(ParamValueText('A', '0', 52), QString());
    Param('A', 53).ModePresent[0] = false;
    EXPECT_EQ(ParamValueText('A', '0', 53), QString());
    EXPECT_EQ(ParamValueText('A', '1', 50), QString());
}

TEST_F(VisualSetupTest, TerminalHintsComeFromProgramMemory) {
    Memory('A', 50) = 5;
    Memory('A', 105) = 6; // 06-Fault
    Memory('A', 94) = 7;  // no text: an empty line
    // FormShow fills the hints from program memory. The checks below map S1 to A050, S6 to A055,
    // R1A and R1B to A105 with a contact suffix, R2A and R2B both to A106, and FMP to A103 and
    // A104 on two lines.
    visu->FormShow();
    const QString relay1 = ParamValueText('A', '0', 105);
    EXPECT_EQ(relay1, QStringLiteral("Output Relay R1 Operation Mode: 06-Fault"));
    EXPECT_EQ(Hint("S1"), QStringLiteral("Multi-Function Input Terminal S1: 05-Jog"));
    EXPECT_EQ(Hint("S6"), ParamValueText('A', '0', 55));
    EXPECT_EQ(Hint("R1A"), relay1 + QStringLiteral(" Normally Open"));
    EXPECT_EQ(Hint("R1B"), relay1 + QStringLiteral(" Normally Closed"));
    EXPECT_EQ(Hint("R1C"), QStringLiteral("Common for R1A and R1B contact"));
    EXPECT_EQ(Hint("R2A"), ParamValueText('A', '0', 106));
    EXPECT_EQ(Hint("R2B"), ParamValueText('A', '0', 106));
    EXPECT_EQ(Hint("P10V"), QStringLiteral("Power supply for potentiometer\n10VDC, Maximum 20mA"));
    EXPECT_EQ(Hint("P24V"), QStringLiteral("Power supply for S1-S5, SW1=PNP\n24VDC, Maximum 20mA"));
    EXPECT_EQ(Hint("COM"), QStringLiteral("Common for S1-S5, SW1=NPN"));
    EXPECT_EQ(HintLines(visu->TerminalButton(QStringLiteral("FMP"))),
              (QStringList{ParamValueText('A', '0', 103), ParamValueText('A', '0', 104)}));
    const QStringList ain = HintLines(visu->TerminalButton(QStringLiteral("AIN")));
    // AIN has six lines, starting with A056 and A092. The empty line for A094 is kept, so each
    // parameter stays on its own line.
    ASSERT_EQ(ain.size(), 6);
    EXPECT_EQ(ain[0], ParamValueText('A', '0', 56));
    EXPECT_EQ(ain[1], ParamValueText('A', '0', 92));
    EXPECT_EQ(ain[3], QString()) << "A094 holds a value no text stands for";
    const QStringList motor = HintLines(visu->MOTOR1S);
    ASSERT_EQ(motor.size(), 5);
    EXPECT_EQ(motor[1], ParamValueText('A', '0', 2));
    EXPECT_TRUE(motor[1].startsWith(QStringLiteral("Motor Rated Current: ")));
}

TEST_F(VisualSetupTest, NodeComboOfflineAndForASingleDrive) {
    StationAddress = 5;
    // Offline with ConnectionType 1 and online with ConnectionType 0 both show only a disabled No
    // Network item and leave the station address alone.
    for (bool online : {false, true}) {
        CommOnline = online;
        ConnectionType = online ? 0 : 1;
        visu->FormShow();
        EXPECT_EQ(Items(visu->Node1), QStringList{QStringLiteral("No Network")});
        EXPECT_FALSE(visu->Node1->isEnabled());
    }
    EXPECT_EQ(StationAddress, 5);
}

TEST_F(VisualSetupTest, NodeComboOfAScannedNetwork) {
    CommOnline = true;
    ConnectionType = 2;
    StationAddress = 7;
    for (int a : {3, 7, 120})
        NetworkNodes[a].Present = true;
    NetworkScanned = true;
    visu->FormShow();
    // Node numbers are padded to at least two digits: 3 gives Node 03, and 120 stays Node 120.
    EXPECT_EQ(Items(visu->Node1), (QStringList{QStringLiteral("Node 03"), QStringLiteral("Node 07"),
                                               QStringLiteral("Node 120")}));
    // The item for the current station address is selected, and its index, 1 for address 7, is
    // kept in VisualNodeItem.
    EXPECT_EQ(visu->Node1->currentText(), QStringLiteral("Node 07"));
    EXPECT_EQ(VisualNodeItem, 1);
    EXPECT_TRUE(visu->Node1->isEnabled());
    EXPECT_EQ(StationAddress, 7);
    visu->Node1->setCurrentIndex(2);
    // setCurrentIndex emits no activated signal, so the test emits it to act as a user's choice;
    // that choice then addresses node 120.
    emit visu->Node1->activated(2);
    EXPECT_EQ(StationAddress, 120);

    // Offline nothing changes hands.
    CommOnline = false;
    visu->Node1->setCurrentIndex(0);
    // Offline, a change of item leaves the station address as it was.
    visu->NODE1Change();
    EXPECT_EQ(StationAddress, 120);
}

TEST_F(VisualSetupTest, NodeComboOfANetworkNotScanned) {
    CommOnline = true;
    ConnectionType = 1;
    StationAddress = 9;
    const QString question = QStringLiteral("Network has not been scanned!, would you like to scan it now?");
    {
        ScriptedMessages m;
        // An unscanned network makes FormShow ask before scanning; declining leaves only No
        // Network.
        m.Expect(MsgKind::Confirmation, question, MsgResult::No);
        visu->FormShow();
        EXPECT_EQ(Items(visu->Node1), QStringList{QStringLiteral("No Network")});
        EXPECT_EQ(StationAddress, 9) << "No Network sends nothing";
    }
    {
        SCOPED_TRACE("a scan that finds no drive");
        ScriptedMessages m;
        m.Expect(MsgKind::Confirmation, question, MsgResult::Yes);
        m.ExpectDialog(QStringLiteral("NETWSCAN"), 1, ScanFinds({}));
        visu->FormShow();
        EXPECT_EQ(Items(visu->Node1), QStringList{QStringLiteral("No Network")});
        EXPECT_EQ(StationAddress, 9);
    }
    // The empty scan above marked the network as scanned; clearing the flag makes FormShow ask
    // again.
    NetworkScanned = false;
    ScriptedMessages m;
    m.Expect(MsgKind::Confirmation, question, MsgResult::Yes);
    m.ExpectDialog(QStringLiteral("NETWSCAN"), 1, ScanFinds({4, 9}));
    visu->FormShow();
    EXPECT_EQ(Items(visu->Node1), (QStringList{QStringLiteral("Node 04"), QStringLiteral("Node 09")}));
    // After the scan, the item for station address 9 is selected and no transfer is left running.
    EXPECT_EQ(visu->Node1->currentText(), QStringLiteral("Node 09"));
    EXPECT_FALSE(TransferBusy);
}

TEST_F(VisualSetupTest, ScanRefreshAndViewNetwork) {
    CommOnline = true;
    ConnectionType = 1;
    StationAddress = 20;
    ScriptedMessages m;
    // Scan Network opens the scan dialog directly, with no question first, and the combo is
    // rebuilt from what the scan found.
    m.ExpectDialog(QStringLiteral("NETWSCAN"), 1, ScanFinds({12, 20, 30}));
    visu->ScanNetw->trigger();
    EXPECT_EQ(Items(visu->Node1),
              (QStringList{QStringLiteral("Node 12"), QStringLiteral("Node 20"), QStringLiteral("Node 30")}));
    EXPECT_EQ(visu->Node1->currentText(), QStringLiteral("Node 20"));
    EXPECT_TRUE(visu->Node1->isEnabled());

    // The combo follows a new node list only while the list is marked changed.
    NetworkNodes[40].Present = true;
    NodeListChanged = false;
    visu->RefreshNodeCombo();
    EXPECT_EQ(visu->Node1->count(), 3);
    NodeListChanged = true;
    visu->RefreshNodeCombo();
    EXPECT_EQ(visu->Node1->count(), 4);
    EXPECT_TRUE(NodeListChanged);
    EXPECT_EQ(StationAddress, 20) << "a refresh selects, it does not address";

    // View Network clears node selection mode before the tree is shown.
    NodeSelectMode = true;
    m.ExpectDialog(QStringLiteral("NWT"), 0);
    visu->ShowNW->trigger();
    EXPECT_FALSE(NodeSelectMode) << "the tree only shows the drives";
    EXPECT_TRUE(m.AllShown());
}

namespace {
// The drawing's own terminals: anchor element and label, as the file holds them.
struct DrawnTerminal {
    QString id;
    QString label;
};
// Reads the SVG as plain XML. Each rect whose id is a terminal in the table becomes an entry, in
// file order. A text element with id <terminal>_label gives that entry its label. A label is
// matched only against rects already read, so it must come after its rect in the file.
std::vector<DrawnTerminal> DrawnTerminals(const QString &file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    std::vector<DrawnTerminal> terminals;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString id = xml.attributes().value(QStringLiteral("id")).toString();
        if (xml.name() == QLatin1String("rect") && FindTerminal(id))
            terminals.push_back({id, QString()});
        else if (xml.name() == QLatin1String("text") && id.endsWith(QLatin1String("_label")))
            for (DrawnTerminal &t : terminals)
                if (t.id + QStringLiteral("_label") == id)
                    t.label = xml.readElementText();
    }
    return terminals;
}
} // namespace

// Each row lists a drawing's terminals from left to right, in the order the file must hold them.
TEST_F(VisualSetupTest, DrawingsFollowTheTerminalTable) {
    struct Row {
        const char *file;
        QStringList order;
    } rows[] = {
        {"terminals_top.svg", {"R2B", "R2A", "S6", "S5", "S4", "S3", "S2", "S1"}},
        {"terminals_bottom.svg", {"R1B", "R1C", "R1A", "P10V", "AIN", "COM", "P24V", "FMP"}},
        {"digital_inputs.svg", {"S1", "S2", "S3", "S4", "S5", "S6", "COM", "P24V"}},
        {"analog_input.svg", {"P10V", "AIN", "COM"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString file = PictureFile(QString::fromLatin1(row.file));
        const std::vector<DrawnTerminal> drawn = DrawnTerminals(file);
        ASSERT_EQ(drawn.size(), std::size_t(row.order.size()));
        QSvgRenderer svg(file);
        ASSERT_TRUE(svg.isValid());
        // The first step between neighbouring left edges sets the pitch, and every later step must
        // equal it and exceed 99% of the box width. Lefts 10, 40 and 70 with width 25 give pitch
        // 30 and pass; a width of 31 would make the boxes overlap and fail.
        double pitch = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].id, row.order[int(i)]);
            EXPECT_EQ(drawn[i].label, FindTerminal(drawn[i].id)->Caption) << "labelled as the table calls it";
            const QRectF box = svg.boundsOnElement(drawn[i].id);
            if (i > 0) {
                const double step = box.left() - svg.boundsOnElement(drawn[i - 1].id).left();
                if (i == 1)
                    pitch = step;
                EXPECT_GT(step, box.width() * 0.99) << "left to right, not overlapping";
                EXPECT_DOUBLE_EQ(step, pitch) << "evenly spaced";
            }
        }
    }
    // The motor drawing needs a motor element, and the digital-input drawing needs an SW1 element.
    QSvgRenderer motor(PictureFile(QStringLiteral("motor.svg")));
    EXPECT_TRUE(motor.isValid());
    EXPECT_TRUE(motor.elementExists(QStringLiteral("motor")));
    QSvgRenderer inputs(PictureFile(QStringLiteral("digital_inputs.svg")));
    EXPECT_TRUE(inputs.elementExists(QStringLiteral("SW1")));
}

TEST_F(VisualSetupTest, EveryTerminalButtonLiesOverItsDrawnTerminal) {
    visu->FormShow();
    visu->show();
    ASSERT_EQ(visu->TerminalButtons().size(), 16u);
    // The window's own size, then a larger one and a smaller one, so the check covers scaling both
    // ways.
    for (QSize size : {visu->size(), QSize(1500, 950), QSize(720, 520)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        visu->resize(size);
        // Lets the resize, and the layout it causes, run before any geometry is read.
        QApplication::processEvents();
        std::map<TPicture *, int> lastRight;
        for (QAbstractButton *b : visu->TerminalButtons()) {
            const QString name = b->objectName();
            TPicture *picture = visu->TerminalPicture(name);
            ASSERT_NE(picture, nullptr) << name.toStdString();
            // Where the terminal is drawn, worked out here from the drawing itself.
            QSvgRenderer svg(PictureFile(picture == visu->TopRow ? QStringLiteral("terminals_top.svg")
                                                                 : QStringLiteral("terminals_bottom.svg")));
            const QRectF box = svg.viewBoxF();
            // The drawing is fitted into the picture with its aspect ratio kept and is centred. A
            // 400x50 view box in an 800x200 picture gives scale min(2, 4) = 2, a drawn size of
            // 800x100 and an origin of (0, 50).
            const double scale = std::min(picture->width() / box.width(), picture->height() / box.height());
            const QPointF origin((picture->width() - box.width() * scale) / 2,
                                 (picture->height() - box.height() * scale) / 2);
            // The element's bounds are mapped through its own transform, then moved from view-box
            // coordinates into the picture by the scale and the origin.
            const QRectF anchor = svg.transformForElement(name).mapRect(svg.boundsOnElement(name));
            const QRectF drawn(origin + (anchor.topLeft() - box.topLeft()) * scale, anchor.size() * scale);
            const QRect g = b->geometry();
            EXPECT_TRUE(b->isVisible()) << name.toStdString();
            EXPECT_GT(drawn.width(), 10);
            EXPECT_NEAR(g.left(), drawn.left(), 1.0) << name.toStdString();
            EXPECT_NEAR(g.top(), drawn.top(), 1.0) << name.toStdString();
            // QRect's right and bottom lie one pixel inside the edge, hence the +1; one pixel of
            // rounding is allowed.
            EXPECT_NEAR(g.right() + 1, drawn.right(), 1.0) << name.toStdString();
            EXPECT_NEAR(g.bottom() + 1, drawn.bottom(), 1.0) << name.toStdString();
            EXPECT_TRUE(picture->rect().contains(g)) << name.toStdString();
            // In the order of the strip, and not over each other.
            auto last = lastRight.find(picture);
            // Buttons on the same picture come in strip order, so each must start to the right of
            // the previous button's right edge.
            if (last != lastRight.end()) {
                EXPECT_GT(g.left(), last->second) << name.toStdString();
            }
            lastRight[picture] = g.right();
        }
    }
    visu->hide();
}

TEST_F(VisualSetupTest, CommandItemsFollowTheMainWindowsActions) {
    // Without the main window every command item is disabled.
    visu->FormShow();
    // Before the main window's actions exist, every command item, OLN, the search item and the
    // parameters button are disabled.
    for (const char *h : {"NewClick", "OLNClick", "Memory1Click", "KeypadClick", "QuickClick"})
        for (QAction *item : visu->CommandItems(QString::fromLatin1(h)))
            EXPECT_FALSE(item->isEnabled()) << h;
    EXPECT_FALSE(visu->OLN->isEnabled());
    EXPECT_EQ(visu->OLN->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(visu->OLN->toolTip(), QStringLiteral("Press here to go Online!"));
    EXPECT_FALSE(visu->SearchItem->isEnabled());
    EXPECT_FALSE(visu->ParametersButton->isEnabled());

    InstallCommandActions();
    // The keypad action is disabled before connecting, which shows that its items take that state
    // rather than being enabled.
    MainAction(QStringLiteral("KeypadClick"))->setEnabled(false); // its window comes later
    visu->ConnectCommands();
    for (QAction *item : visu->CommandItems(QStringLiteral("NewClick")))
        EXPECT_TRUE(item->isEnabled());
    for (QAction *item : visu->CommandItems(QStringLiteral("KeypadClick")))
        EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(visu->CommandItems(QStringLiteral("KeypadClick")).size(), 2u) << "menu item and large button";
    EXPECT_TRUE(visu->ParametersButton->isEnabled());

    // The items follow the actions while the window is open.
    QAction *read = MainAction(QStringLiteral("Readsettingsfromdrive1Click"));
    // The items follow later enable changes of their action without another ConnectCommands.
    read->setEnabled(false);
    for (QAction *item : visu->CommandItems(QStringLiteral("Readsettingsfromdrive1Click")))
        EXPECT_FALSE(item->isEnabled());
    read->setEnabled(true);
    for (QAction *item : visu->CommandItems(QStringLiteral("Readsettingsfromdrive1Click")))
        EXPECT_TRUE(item->isEnabled());

    // An item runs its action, then the hints show what the command did.
    int files = 0, memory = 0;
    QObject::connect(MainAction(QStringLiteral("CompareFiletodrive1Click")), &QAction::triggered,
                     [&] { ++files; });
    QObject::connect(MainAction(QStringLiteral("Programsettingstodrive1Click")), &QAction::triggered,
                     [&] { ++memory; });
    QObject::connect(MainAction(QStringLiteral("NewClick")), &QAction::triggered,
                     [] { Memory('A', 50) = 5; });
    // Triggering an item runs only its own action. After NewClick's handler writes A050, the S1
    // hint already shows the new value.
    visu->CommandItems(QStringLiteral("CompareFiletodrive1Click")).front()->trigger();
    EXPECT_EQ(files, 1);
    EXPECT_EQ(memory, 0) << "compare to file is not compare to memory";
    visu->CommandItems(QStringLiteral("NewClick")).back()->trigger();
    EXPECT_EQ(Hint("S1"), QStringLiteral("Multi-Function Input Terminal S1: 05-Jog"));

    // OLN looks like the main window's button.
    QAction *online = MainAction(QStringLiteral("OLNClick"));
    online->setCheckable(true);
    int toggles = 0;
    // The handler changes the action's text and tooltip. OLN copies both, and its checked state
    // too, including the later setChecked(false).
    QObject::connect(online, &QAction::triggered, [&toggles, online] {
        ++toggles;
        online->setText(QStringLiteral("ONLINE"));
        online->setToolTip(QStringLiteral("Press here to go Offline!"));
    });
    visu->OLN->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(visu->OLN->text(), QStringLiteral("ONLINE"));
    EXPECT_EQ(visu->OLN->toolTip(), QStringLiteral("Press here to go Offline!"));
    EXPECT_TRUE(visu->OLN->isChecked());
    online->setChecked(false);
    EXPECT_FALSE(visu->OLN->isChecked());

    // Search for parameters: the node list is not taken as changed by it.
    int searches = 0;
    QObject::connect(MainAction(QStringLiteral("searchClick")), &QAction::triggered,
                     [&searches] { ++searches; });
    // Connected again before the search item is used; triggering that item runs searchClick and
    // clears NodeListChanged.
    visu->ConnectCommands();
    NodeListChanged = true;
    ASSERT_TRUE(visu->SearchItem->isEnabled());
    visu->SearchItem->trigger();
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(NodeListChanged);

    // The main window gone: nothing is left to run.
    actions.clear();
    // Clearing the fixture's actions removes the main window's commands; once pending events have
    // run, the items and OLN are disabled.
    QApplication::processEvents();
    for (QAction *item : visu->CommandItems(QStringLiteral("NewClick")))
        EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(visu->OLN->isEnabled());
}

TEST_F(VisualSetupTest, MenusCarryTheCommandsCaptions) {
    const std::pair<const char *, QStringList> entries[] = {
        {"NewClick", {"New"}},
        {"LoadDrivefile1Click", {"Open... "}},
        {"SaveDriveFile1Click", {"Save as..."}},
        {"UserInformation1Click", {"&Project information"}},
        {"OLNClick", {"Go Online/Offline"}},
        {"Drive_Selection_Click", {"Drive selection (voltage and size)"}},
        {"Readsettingsfromdrive1Click", {"Read all parameters from the K7 drive", "Read"}},
        {"Writesettingstodrive1Click", {"Write all parameters to the K7 drive", "Write"}},
        {"Memory1Click", {"Overview parameter settings program memory", "Overview"}},
        {"Programsettingstodrive1Click", {"Compare K7 drive settings to memory"}},
        {"CompareFiletodrive1Click", {"Compare K7 drive settings to file"}},
        {"QuickClick", {"Quick setup"}},
        {"AutotuningClick", {"Auto Tuning"}},
        {"MANUAL1", {"User manual (PDF)"}},
    };
    // Each handler's items come in CommandItems order: the menu caption first, then a shorter
    // button caption where there is one. Trailing spaces and & mnemonics are expected exactly as
    // written.
    for (const auto &[handler, captions] : entries) {
        QStringList shown;
        for (QAction *item : visu->CommandItems(QString::fromLatin1(handler)))
            shown << item->text();
        EXPECT_EQ(shown, captions) << handler;
    }
    EXPECT_TRUE(visu->UserManual->associatedObjects().isEmpty()) << "on no menu or toolbar";
    EXPECT_EQ(visu->NetworkBar->windowTitle(), QStringLiteral("Networking Menu"));
    EXPECT_EQ(visu->MainBar->windowTitle(), QStringLiteral("Main"));
    EXPECT_EQ(visu->ParametersBar->windowTitle(), QStringLiteral("Parameters"));
    EXPECT_EQ(visu->ScanNetw->text(), QStringLiteral("Scan Network"));
    EXPECT_EQ(visu->ShowNW->text(), QStringLiteral("View Network"));
    EXPECT_EQ(visu->windowTitle(), QStringLiteral("Visual Programming"));
}

TEST_F(VisualSetupTest, FunctionButtonsOpenTheOverviewOnTheirTopic) {
    struct Case {
        QAbstractButton *button;
        const char *keyword;
    } cases[] = {
        {visu->Button1, "Multi-Function Input"},
        {visu->Button2, "Analog Input"},
        {visu->Button3, "Frequency Command"},
        {visu->Button4, "Output Relay"},
        {visu->Button5, "Analog Output"},
        {visu->Button6, "Run"},
        {visu->MotorData, "Motor"},
        {visu->VFData, "V/F"},
    };
    for (const Case &c : cases) {
        ScriptedMessages m;
        // The callback writes A050 while the overview is open, and the S1 hint shows that value
        // afterwards, so the hints are refreshed when the overview closes. Resetting A050 to 0
        // makes each case prove this again.
        m.ExpectDialog(QStringLiteral("PRMVIEW1"), 0, [](QDialog &) { Memory('A', 50) = 5; });
        c.button->click();
        EXPECT_TRUE(m.AllShown()) << c.keyword;
        EXPECT_EQ(OverviewSearchText, QString::fromLatin1(c.keyword));
        EXPECT_EQ(Hint("S1"), QStringLiteral("Multi-Function Input Terminal S1: 05-Jog"))
            << "hints refreshed";
        Memory('A', 50) = 0;
        EXPECT_EQ(c.button->toolTip().startsWith(QStringLiteral("View/")), true);
    }
    // A click on the motor is Motor Data.
    visu->resize(1000, 660);
    visu->show();
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    // A left-button release at (5, 5) inside the motor picture opens Motor Data. The window is
    // shown at a fixed size first, so the picture has a place on screen.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), visu->MOTOR1S->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(visu->MOTOR1S, &press);
    EXPECT_TRUE(m.AllShown());
    EXPECT_EQ(OverviewSearchText, QStringLiteral("Motor"));
    visu->hide();
}

TEST_F(VisualSetupTest, HelpExitNetworkBarAndTheCommand) {
    visu->FormShow();
    // Help stays disabled until services.Help is true and FormShow has run again.
    EXPECT_FALSE(visu->HelpContents->isEnabled());
    QStringList &topics = services.HelpTopics;
    services.Help = true;
    visu->FormShow();
    ASSERT_TRUE(visu->HelpContents->isEnabled());
    visu->HelpContents->trigger();
    EXPECT_EQ(topics, QStringList{QStringLiteral("VisualSetup")});

    EXPECT_TRUE(visu->NetworkBar->isHidden()) << "a single drive at start-up";
    visu->ShowNetworkBar(true);
    EXPECT_FALSE(visu->NetworkBar->isHidden());
    visu->ShowNetworkBar(false);
    EXPECT_TRUE(visu->NetworkBar->isHidden());

    // The command shows the window modally, its hints filled.
    Memory('A', 50) = 5;
    ScriptedMessages m;
    // The window is run as the Visu dialog, and its hints are already filled when it appears.
    m.ExpectDialog(QStringLiteral("Visu"), 0, [this](QDialog &) {
        EXPECT_EQ(Hint("S1"), QStringLiteral("Multi-Function Input Terminal S1: 05-Jog"));
    });
    VisualSetupCommand();
    EXPECT_TRUE(m.AllShown());

    // Exit closes the window, and the bars' layout is kept.
    visu->show();
    // Exit hides the window and stores the bars' layout as LAYOUT in the MENU section of the store
    // read below.
    visu->ExitItem->trigger();
    EXPECT_FALSE(visu->isVisible());
    const SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\VISUAL"));
    EXPECT_TRUE(store.Exists(QStringLiteral("MENU"), QStringLiteral("LAYOUT")));
}
