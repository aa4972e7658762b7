// The Communications Setup: its settings in the registry, the window's controls and rules, and the
// port it opens, against the simulated drive on a pseudo-terminal.
#include "link/errform.h"
#include "link/linkhooks.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using drivesim::Faults;

namespace {
// Key prefix for every setup item. Items are appended with no separator, so the trailing slash is
// what places "PORT" at .../SETUP/PORT in the INI file.
const QString Section = QStringLiteral("SOFTWARE/ORVI/K7/COM/SETTINGS/SETUP/");

// Removing the COM group removes SETTINGS/SETUP and every item under it at once. sync writes the
// removal to the file before the next QSettings, or the code under test, reads it.
void ClearLinkSettings() {
    QSettings s(SettingsStore::File(), QSettings::IniFormat);
    s.remove(QStringLiteral("SOFTWARE/ORVI/K7/COM"));
    s.sync();
}

// Writes one item as text under Section and syncs straight away, so a Load_baud or show() that
// follows reads the new value from the file.
void Store(const QString &item, const QString &value) {
    QSettings s(SettingsStore::File(), QSettings::IniFormat);
    s.setValue(Section + item, value);
    s.sync();
}

// The "<missing>" default lets a test tell an item that was never written from one written as
// empty text.
QString Stored(const QString &item) {
    QSettings s(SettingsStore::File(), QSettings::IniFormat);
    return s.value(Section + item, QStringLiteral("<missing>")).toString();
}

// Each test builds a fresh window bound to the fixture's own line, with a simulated drive that
// answers as station 1 on a pseudo-terminal. Hooks turn the online button and the beep into fields
// the tests can compare.
class SetupWindow : public ::testing::Test, public OwnTestLine {
protected:
    void SetUp() override {
        // Variables are reset, settings cleared and then loaded, in that order, so every test
        // begins with the variables holding what empty settings give, e.g. StationAddress 1 and
        // ComBaudIndex 3.
        InitDriveVariables();
        InitSerialModule();
        ClearLinkSettings();
        TSerialsetup::Load_baud();
        OnlineButtonHook = [this](const QString &caption, const QString &hint, bool down) {
            // Each online-button change is kept as "caption|hint|down" or "caption|hint|up", so a
            // test compares the whole sequence of button states as one string list.
            Buttons << caption + QLatin1Char('|') + hint + QLatin1Char('|') + (down ? "down" : "up");
        };
        SetBeepHook([this] { ++beeps; });
        // Station 1 is the address that empty settings load, so a window shown without any stored
        // ADDRESS talks to this drive.
        sim.AddStation(1);
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
    }
    void TearDown() override {
        // The port is closed before the drive stops. The hooks are dropped because their lambdas
        // capture this fixture. Settings are cleared and reloaded so nothing a test stored reaches
        // the next one.
        port.CloseLinkPort();
        sim.Stop();
        SetBeepHook(nullptr);
        OnlineButtonHook = nullptr;
        ClearLinkSettings();
        TSerialsetup::Load_baud();
        InitDriveVariables();
    }
    // The window on screen, with the simulated drive behind COM entry `port`.
    void ShowWithDrive(int port = 2) {
        // DEVICE items count from 1 while PORT counts from 0: the default port 2 stores DEVICE3
        // and PORT=2, and the combo shows "Com3".
        Store(QStringLiteral("DEVICE%1").arg(port + 1), sim.DevicePath());
        Store(QStringLiteral("PORT"), QString::number(port));
        setup.show();
    }
    // The window comes to the front, as after one of its own message boxes.
    void Activate() {
        QApplication::setActiveWindow(&setup);
        ASSERT_TRUE(setup.isActiveWindow());
        // Sending ActivationChange directly runs the window's activation handling at once, inside
        // the test, without waiting on the window system.
        QEvent e(QEvent::ActivationChange);
        QApplication::sendEvent(&setup, &e);
    }
    void Focus(QLineEdit *edit, QEvent::Type type) {
        // TabFocusReason is the reason a user moving between fields gives. The edit's range check
        // runs on the event itself, without focus really moving.
        QFocusEvent e(type, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &e);
    }

    TDriveTimers timers;
    drivesim::DriveSim sim;
    // The port inside OwnLine, the same line the window is built on below, so the test sees the
    // very port the window opens and closes.
    LinkPort &port = OwnLine.Port(); // the fixture line's
    TSerialsetup setup{OwnLine};
    TERRFORM errform;
    LogServices logServices_; // the event log goes to the shell's services
    // Refers into logServices_, which is declared just above and so constructed first. Tests clear
    // it and compare it as the event log.
    QStringList &Log = logServices_.EventLog;
    QStringList Buttons;
    // Counts calls to the beep hook since SetUp, or since a test last reset it.
    int beeps = 0;
};
} // namespace

// ---- Registry

TEST_F(SetupWindow, EmptySettingsGiveTheDefaults) {
    // Every variable is first set away from its default, so each expectation below shows that
    // Load_baud overwrote it rather than leaving it.
    ClearLinkSettings();
    ComPortIndex = 5;
    ComEchoBack = true;
    ComRtsControl = true;
    StationAddress = 9;
    ResponseDelayMs = 99;
    TransmissionDelayMs = 7;
    ConnectionType = 2;
    ComStopBits = 2;
    TSerialsetup::Load_baud();
    EXPECT_EQ(ResponseDelayMs, 10);
    EXPECT_EQ(TransmissionDelayMs, 0);
    EXPECT_EQ(ConnectionMedium, 0);
    EXPECT_EQ(ConnectionType, 0);
    EXPECT_EQ(ComPortIndex, 0);
    EXPECT_EQ(ComParity, 0);
    EXPECT_EQ(ComStopBits, 1);
    EXPECT_EQ(ComDataBits, 8);
    EXPECT_EQ(ComBaudIndex, 3);
    EXPECT_EQ(StationAddress, 1);
    EXPECT_FALSE(ComEchoBack);
    EXPECT_FALSE(ComRtsControl);
    // With no DEVICE items stored, each entry keeps its built-in path: entry 0 is /dev/ttyS0, and
    // entry 7, the last of the eight, is /dev/ttyACM1.
    EXPECT_EQ(ComDevicePath(0), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(ComDevicePath(7), QStringLiteral("/dev/ttyACM1"));
    EXPECT_EQ(Stored(QStringLiteral("RESPONSE_DELAY")), QStringLiteral("<missing>")); // nothing written back
}

TEST_F(SetupWindow, BadValuesTakeTheirDefaultsOrKeepTheVariable) {
    // One stored item per case: the text put into the settings, the variable value Load_baud is
    // expected to leave, and the text it writes back.
    struct Case {
        const char *item;
        const char *text;
        int expected;
        const char *writtenBack; // nullptr: left as it was
    };
    // Two rules show here. The delays, when out of range or unreadable, take their defaults (10
    // and 0) and are written back. Other items out of range keep the variable at 1 and leave the
    // stored text alone. "COM3" as PORT still gives 0, and " 5 " is taken with its spaces.
    const Case cases[] = {
        {"RESPONSE_DELAY", "3", 10, "10"},
        {"RESPONSE_DELAY", "2001", 10, "10"},
        {"RESPONSE_DELAY", "fast", 10, "10"},
        {"RESPONSE_DELAY", "", 10, "10"},
        {"RESPONSE_DELAY", "2000", 2000, nullptr},
        {"RESPONSE_DELAY", " 5 ", 5, nullptr},
        {"TRANSMISSION_DELAY", "101", 0, "0"},
        {"TRANSMISSION_DELAY", "-1", 0, "0"},
        {"TRANSMISSION_DELAY", "100", 100, nullptr},
        {"TYPE", "2", 2, nullptr},
        {"TYPE", "3", 1, nullptr}, // out of range: as it was (1)
        {"PORT", "COM3", 0, nullptr},
        {"PORT", "8", 1, nullptr},
        {"ADDRESS", "254", 254, nullptr},
        {"ADDRESS", "0", 1, nullptr},
        {"ADDRESS", "255", 1, nullptr},
        {"STOPBITS", "3", 1, nullptr},
        {"DATABITS", "7", 7, nullptr},
        {"DATABITS", "9", 1, nullptr},
        {"BAUDRATE", "4", 1, nullptr},
        {"PARITY", "2", 2, nullptr},
        {"MEDIUM", "3", 3, nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so exactly one item is stored and the rest load from defaults.
        ClearLinkSettings();
        Store(QString::fromLatin1(c.item), QString::fromLatin1(c.text));
        // Every variable holds 1 before, so "as it was" shows.
        ResponseDelayMs = TransmissionDelayMs = 1;
        ConnectionType = ComPortIndex = StationAddress = ComStopBits = ComDataBits = ComBaudIndex =
            ComParity = 1;
        ConnectionMedium = 1;
        TSerialsetup::Load_baud();
        // Maps each item name to the variable it feeds, so one lookup per case checks the right
        // variable.
        const std::map<std::string, int> values{
            {"RESPONSE_DELAY", ResponseDelayMs},
            {"TRANSMISSION_DELAY", TransmissionDelayMs},
            {"TYPE", ConnectionType},
            {"PORT", ComPortIndex},
            {"ADDRESS", StationAddress},
            {"STOPBITS", ComStopBits},
            {"DATABITS", ComDataBits},
            {"BAUDRATE", ComBaudIndex},
            {"PARITY", ComParity},
            {"MEDIUM", ConnectionMedium},
        };
        EXPECT_EQ(values.at(c.item), c.expected) << c.item << "=" << c.text;
        // A null writtenBack means the stored text must equal the case's own text, which shows
        // that Load_baud wrote nothing back.
        EXPECT_EQ(Stored(QString::fromLatin1(c.item)),
                  QString::fromLatin1(c.writtenBack ? c.writtenBack : c.text))
            << c.item << "=" << c.text;
    }
    ClearLinkSettings();
    // Flags are read from their leading character, so "1 yes" counts as set. The USB item feeds
    // ComRtsControl.
    for (const char *flag : {"ECHOBACK", "USB"}) {
        Store(QString::fromLatin1(flag), QStringLiteral("1 yes"));
    }
    TSerialsetup::Load_baud();
    EXPECT_TRUE(ComEchoBack);
    EXPECT_TRUE(ComRtsControl);
    Store(QStringLiteral("ECHOBACK"), QStringLiteral("true")); // only a leading "1" is true
    TSerialsetup::Load_baud();
    EXPECT_FALSE(ComEchoBack);
}

TEST_F(SetupWindow, SavingWritesEveryValueAsTextInItsOrderWithTheDelaysCorrected) {
    ConnectionMedium = 2;
    ConnectionType = 1;
    ComPortIndex = 4;
    ComParity = 2;
    ComBaudIndex = 1;
    StationAddress = 17;
    ComStopBits = 2;
    ComDataBits = 7;
    ComEchoBack = true;
    ComRtsControl = false;
    ResponseDelayMs = 3;
    TransmissionDelayMs = 250;
    // Entry 4 is written as DEVICE5, since device items count from 1.
    ComDevices[4] = QStringLiteral("/dev/pts/42");
    // StoredValues gives item and text pairs in writing order. Getting them also corrects the
    // delays in the variables, 3 ms up to 10 and 250 ms down to 0, as the checks after the list
    // show.
    const auto values = TSerialsetup::StoredValues();
    QStringList order;
    for (const auto &v : values)
        order << v.first + QLatin1Char('=') + v.second;
    EXPECT_EQ(order, (QStringList{"MEDIUM=2",
                                  "TYPE=1",
                                  "PORT=4",
                                  "PARITY=2",
                                  "BAUDRATE=1",
                                  "ADDRESS=17",
                                  "STOPBITS=2",
                                  "DATABITS=7",
                                  "ECHOBACK=1",
                                  "USB=0",
                                  "RESPONSE_DELAY=10",
                                  "TRANSMISSION_DELAY=0",
                                  "DEVICE1=/dev/ttyS0",
                                  "DEVICE2=/dev/ttyS1",
                                  "DEVICE3=/dev/ttyUSB0",
                                  "DEVICE4=/dev/ttyUSB1",
                                  "DEVICE5=/dev/pts/42",
                                  "DEVICE6=/dev/ttyUSB3",
                                  "DEVICE7=/dev/ttyACM0",
                                  "DEVICE8=/dev/ttyACM1"}));
    EXPECT_EQ(ResponseDelayMs, 10);
    EXPECT_EQ(TransmissionDelayMs, 0);

    // Save_baud reports success. Each item must then read back as a string equal to its text, not
    // as a number.
    ASSERT_TRUE(TSerialsetup::Save_baud());
    QSettings s(SettingsStore::File(), QSettings::IniFormat);
    for (const auto &v : values) {
        const QVariant stored = s.value(Section + v.first);
        EXPECT_EQ(stored.typeId(), QMetaType::QString) << v.first.toStdString();
        EXPECT_EQ(stored.toString(), v.second) << v.first.toStdString();
    }
    // Variables are reset and reloaded from the file, so the values below come only from what
    // Save_baud wrote.
    InitDriveVariables();
    TSerialsetup::Load_baud();
    EXPECT_EQ(StationAddress, 17);
    EXPECT_EQ(ComDevicePath(4), QStringLiteral("/dev/pts/42"));
    EXPECT_EQ(ComStopBits, 2);
    EXPECT_TRUE(ComEchoBack);
}

// ---- The window

TEST_F(SetupWindow, ShowPutsTheStoredSettingsIntoTheControls) {
    // A RESPONSE_DELAY of 3 is below the range, so showing the window corrects it to 10, both in
    // the field and in the settings.
    Store(QStringLiteral("TYPE"), QStringLiteral("2"));
    Store(QStringLiteral("STOPBITS"), QStringLiteral("2"));
    Store(QStringLiteral("DATABITS"), QStringLiteral("7"));
    Store(QStringLiteral("PORT"), QStringLiteral("3"));
    Store(QStringLiteral("DEVICE4"), QStringLiteral("/dev/pts/77"));
    Store(QStringLiteral("RESPONSE_DELAY"), QStringLiteral("3"));
    Store(QStringLiteral("ADDRESS"), QStringLiteral("12"));
    Store(QStringLiteral("ECHOBACK"), QStringLiteral("1"));
    // Echo is switched off first, so EchoActive afterwards shows that showing the window applied
    // the stored ECHOBACK=1 to the port.
    port.SetEcho(false);
    setup.show();
    EXPECT_TRUE(setup.RS485L->isChecked());
    EXPECT_FALSE(setup.RS232L->isChecked());
    EXPECT_EQ(setup.STOPBITS->currentText(), QStringLiteral("2 Stop Bits"));
    EXPECT_EQ(setup.DATAFORMAT->currentText(), QStringLiteral("7 Bits"));
    EXPECT_EQ(setup.Comport->currentText(), QStringLiteral("Com4"));
    EXPECT_EQ(setup.DEVICE->text(), QStringLiteral("/dev/pts/77"));
    EXPECT_EQ(setup.RESPONSE->text(), QStringLiteral("10"));
    EXPECT_EQ(Stored(QStringLiteral("RESPONSE_DELAY")), QStringLiteral("10"));
    EXPECT_EQ(setup.TRANSMIT_DELAY->text(), QStringLiteral("0"));
    EXPECT_EQ(setup.Address->text(), QStringLiteral("12"));
    // No BAUDRATE is stored, so the default index 3 is shown, which the combo lists as 38400.
    EXPECT_EQ(setup.BAUDR->currentText(), QStringLiteral("38400"));
    EXPECT_TRUE(setup.ECHOB->isChecked());
    EXPECT_TRUE(port.EchoActive());
    // The port was closed when the window showed.
    EXPECT_FALSE(setup.WasOnlineAtShow);
    EXPECT_FALSE(setup.MediumGroup->isVisible());
    EXPECT_FALSE(setup.HELP->isEnabled()); // no help installed yet
    // Each entry shows its own device, and an edit stays with its entry.
    setup.Comport->setCurrentIndex(0);
    EXPECT_EQ(setup.DEVICE->text(), QStringLiteral("/dev/ttyS0"));
    // The "x" goes to entry 0's device. Switching to entry 3 and back shows that each entry keeps
    // its own edited path.
    QTest::keyClicks(setup.DEVICE, QStringLiteral("x"));
    setup.Comport->setCurrentIndex(3);
    EXPECT_EQ(setup.DEVICE->text(), QStringLiteral("/dev/pts/77"));
    setup.Comport->setCurrentIndex(0);
    EXPECT_EQ(setup.DEVICE->text(), QStringLiteral("/dev/ttyS0x"));
}

TEST_F(SetupWindow, AcceptOpensThePortOnTheDeviceAndStoresEverything) {
    ScriptedMessages msgs;
    setup.show();
    // Entry 2 (Com3) gets the drive's device typed in. Baud index 1 is 9600, and RS422 makes
    // ConnectionType 1.
    setup.Comport->setCurrentIndex(2);
    setup.DEVICE->clear();
    QTest::keyClicks(setup.DEVICE, sim.DevicePath());
    setup.Address->setText(QStringLiteral("1"));
    setup.BAUDR->setCurrentIndex(1);
    setup.RS422L->setChecked(true);
    // A mouse click on OK goes through the button's signal, as a user's click would.
    QTest::mouseClick(setup.OkBtn, Qt::LeftButton);

    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(setup.result(), QDialog::Accepted);
    EXPECT_TRUE(port.PortOpen());
    EXPECT_TRUE(CommOnline);
    EXPECT_TRUE(sim.DevicePath().endsWith(setup.COMM1.portName()));
    EXPECT_EQ(setup.COMM1.baudRate(), 9600);
    EXPECT_EQ(ConnectionType, 1);
    EXPECT_EQ(ComPortIndex, 2);
    // Opening logs two lines: one for going online and one that adds the chosen medium.
    EXPECT_EQ(Log, (QStringList{"Communication ONLINE", "Communication ONLINE, RS422"}));
    EXPECT_EQ(Buttons, QStringList{"ONLINE|Press here to go Offline!|down"});
    EXPECT_EQ(Stored(QStringLiteral("DEVICE3")), sim.DevicePath());
    EXPECT_EQ(Stored(QStringLiteral("PORT")), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("TYPE")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("BAUDRATE")), QStringLiteral("1"));
    // A register read from station 1 over the line the window opened succeeds, so the port reaches
    // the drive and does not merely open.
    Word value = 0;
    EXPECT_TRUE(ReadRegisterQuiet(1, 135, value));
    EXPECT_EQ(value, 129);

    // Accepting again closes, waits and reopens.
    Log.clear();
    setup.show();
    QElapsedTimer clock;
    clock.start();
    setup.OKBTNClick();
    // Closing and reopening take at least 450 ms, measured over the whole OKBTNClick call.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_EQ(Log,
              (QStringList{"Communication OFFLINE", "Communication ONLINE", "Communication ONLINE, RS422"}));
    EXPECT_TRUE(CommOnline);

    // CloseCommPort takes the line offline and sets the button back up, with the go-online hint.
    setup.CloseCommPort();
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    EXPECT_EQ(Buttons.last(), QStringLiteral("OFFLINE|Press here to go Online!|up"));
}

TEST_F(SetupWindow, PortThatCannotBeOpenedSaysWhichDeviceAndAsks) {
    // A path in the temp folder that does not exist, so opening it fails with "No such file or
    // directory".
    const QString missing = QDir::tempPath() + QStringLiteral("/k7-no-such-tty");
    Store(QStringLiteral("DEVICE8"), missing);
    Store(QStringLiteral("PORT"), QStringLiteral("7"));
    setup.show();
    {
        ScriptedMessages msgs;
        // The warning names the entry as Com8 (PORT 7 plus one), then the device path and the
        // system's error text. The second message asks whether to go on without a port.
        msgs.Expect(MsgKind::Warning,
                    QStringLiteral("Unable to open the selected Communication port!\rCom8: ") + missing +
                        QStringLiteral(": No such file or directory"))
            .Expect(MsgKind::Error, QStringLiteral("Communication port not opened!, Ignore?"), MsgResult::No);
        setup.OKBTNClick();
    }
    EXPECT_TRUE(setup.isVisible()); // No keeps the window open
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    // Only the offline state is logged, once, and the button is set up.
    EXPECT_EQ(Log, QStringList{"Communication OFFLINE"});
    EXPECT_EQ(Buttons, QStringList{"OFFLINE|Press here to go Online!|up"});
    EXPECT_EQ(Stored(QStringLiteral("PORT")), QStringLiteral("7")); // nothing stored yet
    EXPECT_EQ(Stored(QStringLiteral("ADDRESS")), QStringLiteral("<missing>"));
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning,
                    QStringLiteral("Unable to open the selected Communication port!\rCom8: ") + missing +
                        QStringLiteral(": No such file or directory"))
            .Expect(MsgKind::Error, QStringLiteral("Communication port not opened!, Ignore?"),
                    MsgResult::Yes);
        // Yes closes the window all the same: the settings are stored then, the log says the port
        // is invalid, and the line stays offline.
        setup.OKBTNClick();
    }
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(Log.last(), QStringLiteral("Communication OFFLINE, Invalid communication port selected"));
    // ADDRESS reaches the file only after Yes, holding the default 1.
    EXPECT_EQ(Stored(QStringLiteral("ADDRESS")), QStringLiteral("1"));
    EXPECT_FALSE(CommOnline);
}

TEST_F(SetupWindow, AddressOutOfRangeStoresTheRestWithoutReopening) {
    // The variable and the stored text are both 5, so the field put back after the warning shows
    // 5.
    StationAddress = 5;
    Store(QStringLiteral("ADDRESS"), QStringLiteral("5"));
    setup.show();
    setup.Address->setText(QStringLiteral("255"));
    setup.BAUDR->setCurrentIndex(0);
    setup.RS485L->setChecked(true);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("Address ranges from 1 - MAX_INVERTER_NETWORK"));
    // Accepting with 255 warns and beeps once, puts the field back to 5 and closes without opening
    // the port.
    setup.OKBTNClick();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(setup.Address->text(), QStringLiteral("5"));
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(ComBaudIndex, 3); // the other settings keep their values
    EXPECT_EQ(ConnectionType, 2);
    // RS485 is taken and stored as TYPE 2. The baud index 0 chosen is not: the variable and its
    // stored text stay at the default 3.
    EXPECT_EQ(Stored(QStringLiteral("TYPE")), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("BAUDRATE")), QStringLiteral("3"));
    // No open or close was tried, so nothing is logged.
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(SetupWindow, StoringThatFailsIsReported) {
    const QString file = SettingsStore::File();
    ShowWithDrive();
    // /dev/null is a device, not a folder, so no file can be created under it and the save fails.
    SettingsStore::SetFile(QStringLiteral("/dev/null/settings.ini")); // a folder that can never exist
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, QStringLiteral("Not possible to save serial setup to disk!"));
        setup.OKBTNClick();
    }
    // The real file is put back before the checks, so TearDown clears that one.
    SettingsStore::SetFile(file);
    // The error message comes with exactly one beep.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(setup.isVisible());
    EXPECT_TRUE(CommOnline); // the port is open all the same
}

TEST_F(SetupWindow, EditsTakeDigitsOnlyAndWarnOutOfRange) {
    setup.show();
    // The caret moves to the end of the default "1". The letter is refused with a beep and the
    // text stays "1".
    QTest::keyClick(setup.Address, Qt::Key_End);
    QTest::keyClicks(setup.Address, QStringLiteral("a"));
    EXPECT_EQ(setup.Address->text(), QStringLiteral("1"));
    EXPECT_EQ(beeps, 1);
    QTest::keyClicks(setup.Address, QStringLiteral("2"));
    QTest::keyClick(setup.Address, Qt::Key_Backspace);
    // After "2" and a backspace the text is "1" again. Then "5" is taken and "-" refused, so the
    // text is "15", with the second beep.
    QTest::keyClicks(setup.Address, QStringLiteral("5-"));
    EXPECT_EQ(setup.Address->text(), QStringLiteral("15"));
    EXPECT_EQ(beeps, 2);

    struct Case {
        QLineEdit *edit;
        const char *text;
        const char *warning;
        const char *restored;
    };
    // The values the edits are put back to after a warning, set apart from the defaults so the
    // restore shows.
    StationAddress = 7;
    ResponseDelayMs = 40;
    TransmissionDelayMs = 3;
    // Each case tries a value just outside its range, or empty text. Address refuses 0 and 255,
    // the response delay 4, and the transmission delay 101.
    const Case cases[] = {
        {setup.Address, "0", "Address ranges from 1 - MAX_INVERTER_NETWORK", "7"},
        {setup.Address, "255", "Address ranges from 1 - MAX_INVERTER_NETWORK", "7"},
        {setup.RESPONSE, "4", "Response delay range 5 - 2000 ms", "40"},
        {setup.RESPONSE, "", "Response delay range 5 - 2000 ms", "40"},
        {setup.TRANSMIT_DELAY, "101", "Transmission delay range 0 - 100 ms", "3"},
        {setup.TRANSMIT_DELAY, "", "Transmission delay range 0 - 100 ms", "3"},
    };
    for (const Case &c : cases) {
        // The check runs both when the edit loses focus and when it gains it, each time with one
        // warning, one beep and the variable's value put back.
        for (const QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
            beeps = 0;
            c.edit->setText(QString::fromLatin1(c.text));
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Warning, QString::fromLatin1(c.warning));
            Focus(c.edit, type);
            EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.restored)) << c.text;
            EXPECT_EQ(beeps, 1);
        }
    }
    // In range, or the window itself losing the front: nothing said.
    ScriptedMessages msgs;
    // 2000 is the top of the response range, so it stays.
    setup.RESPONSE->setText(QStringLiteral("2000"));
    Focus(setup.RESPONSE, QEvent::FocusOut);
    setup.Address->setText(QStringLiteral("300"));
    // With ActiveWindowFocusReason, focus leaves because the window itself loses the front, and
    // 300 draws no warning.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(setup.Address, &away);
    EXPECT_EQ(setup.RESPONSE->text(), QStringLiteral("2000"));
}

TEST_F(SetupWindow, EchoBackAndRtsControlActAtOnce) {
    ShowWithDrive();
    ComEchoBack = false;
    // ECHOB writes ComEchoBack on each click, without needing Accept.
    setup.ECHOB->click();
    EXPECT_TRUE(ComEchoBack);
    setup.ECHOB->click();
    EXPECT_FALSE(ComEchoBack);
    setup.USB->click(); // with the port closed nothing happens
    EXPECT_FALSE(ComRtsControl);

    // With the port open a click throws away what the port holds: a reply that has come in but
    // was not read yet is gone.
    ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
    // The request goes out past the program's port, as from another master on the wire; its reply
    // comes in at the port.
    const int wire = ::open(QFile::encodeName(sim.DevicePath()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(wire, 0);
    // The second descriptor is closed on every way out of the test, including a failed ASSERT.
    const auto closeWire = qScopeGuard([wire] { ::close(wire); });
    // Empties the port's reply buffer and writes a read request for station 1, register 135,
    // through the second descriptor. It then polls FIONREAD on the port's own handle every
    // millisecond, for up to 5 s, until the drive's 7 bytes are waiting there unread.
    const auto replyWaiting = [this, wire] {
        port.ClearReplyBuffer();
        const QByteArray request = ReadRequestFrame(1, 135);
        if (::write(wire, request.constData(), size_t(request.size())) != request.size())
            return false;
        QElapsedTimer clock;
        clock.start();
        int waiting = 0;
        while (waiting < 7 && clock.elapsed() < 5000) {
            ::ioctl(int(port.Device().handle()), FIONREAD, &waiting);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return waiting == 7;
    };
    // Pumps the event loop in 5 ms steps for up to 200 ms, so the port's read handling gets to
    // run, and reports whether it saw the reply.
    const auto arrives = [this] {
        QElapsedTimer clock;
        clock.start();
        while (!port.ReplyArrived && clock.elapsed() < 200)
            QTest::qWait(5);
        return port.ReplyArrived;
    };
    // Left alone, the waiting reply is read in full: ReplyCount is 7, matching the 7 bytes
    // counted.
    ASSERT_TRUE(replyWaiting());
    EXPECT_TRUE(arrives()); // left alone, it is read
    EXPECT_EQ(port.ReplyCount, 7);
    ASSERT_TRUE(replyWaiting());
    // USB is clicked while the reply is waiting: nothing arrives afterwards and no byte is left to
    // read.
    setup.USB->click();
    EXPECT_FALSE(arrives());
    EXPECT_EQ(port.Device().bytesAvailable(), 0);
    EXPECT_FALSE(ComRtsControl); // taken only by Accept and Test
    EXPECT_TRUE(port.PortOpen());
}

TEST_F(SetupWindow, ActivationShowsTheVariablesAgainButKeepsWhatTheUserChanged) {
    setup.show();
    // The variables are changed while the window shows. Activating shows them again in the edits
    // and combos, e.g. ComBaudIndex 1 as 9600.
    StationAddress = 9;
    ResponseDelayMs = 50;
    ComBaudIndex = 1;
    ComStopBits = 2;
    ConnectionType = 2;
    Activate();
    EXPECT_EQ(setup.Address->text(), QStringLiteral("9"));
    EXPECT_EQ(setup.RESPONSE->text(), QStringLiteral("50"));
    EXPECT_EQ(setup.BAUDR->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(setup.STOPBITS->currentText(), QStringLiteral("2 Stop Bits"));
    EXPECT_TRUE(setup.RS232L->isChecked()); // the radio buttons are left alone

    // What the user changed stays; the rest follows the variables.
    setup.TRANSMIT_DELAY->selectAll();
    QTest::keyClicks(setup.TRANSMIT_DELAY, QStringLiteral("7"));
    QTest::keyClick(setup.BAUDR, Qt::Key_Down);
    ASSERT_EQ(setup.BAUDR->currentText(), QStringLiteral("19200"));
    QTest::keyClick(setup.Comport, Qt::Key_Down);
    ASSERT_EQ(setup.Comport->currentText(), QStringLiteral("Com2"));
    setup.USB->click();
    StationAddress = 11;
    TransmissionDelayMs = 2;
    ComBaudIndex = 0;
    ComPortIndex = 5;
    ComRtsControl = false;
    Activate();
    // Address was not touched, so it follows StationAddress 11. The four edited controls keep the
    // user's values, and the device field follows Com2's entry, /dev/ttyS1.
    EXPECT_EQ(setup.Address->text(), QStringLiteral("11"));
    EXPECT_EQ(setup.TRANSMIT_DELAY->text(), QStringLiteral("7"));
    EXPECT_EQ(setup.BAUDR->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(setup.Comport->currentText(), QStringLiteral("Com2"));
    EXPECT_EQ(setup.DEVICE->text(), QStringLiteral("/dev/ttyS1"));
    EXPECT_TRUE(setup.USB->isChecked());

    // Showing the window again forgets the edits.
    setup.hide();
    // With the settings cleared, showing again loads the defaults into every control and drops the
    // edits.
    ClearLinkSettings();
    setup.show();
    EXPECT_EQ(setup.TRANSMIT_DELAY->text(), QStringLiteral("0"));
    EXPECT_EQ(setup.BAUDR->currentText(), QStringLiteral("38400"));
    EXPECT_EQ(setup.Comport->currentText(), QStringLiteral("Com1"));
    EXPECT_FALSE(setup.USB->isChecked());
}

TEST_F(SetupWindow, AfterAFailedTestTheWindowShowsAndAcceptsTheDeviceThatWasTested) {
    // The stored device for Com3 points at a path that does not exist. The field is then
    // overwritten with the drive's path and the drive is made silent, so the test fails at the
    // read.
    const QString old = QDir::tempPath() + QStringLiteral("/k7-old-tty");
    Store(QStringLiteral("DEVICE3"), old);
    Store(QStringLiteral("PORT"), QStringLiteral("2"));
    setup.show();
    ASSERT_EQ(setup.DEVICE->text(), old);
    setup.DEVICE->selectAll();
    QTest::keyClicks(setup.DEVICE, sim.DevicePath());
    sim.SetFaults(Faults{.silent = true});
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
        setup.TestComClick();
        Activate(); // back from the error window
    }
    // After the error window and the activation, the field and the port both still hold the tested
    // path, not the stored old one.
    EXPECT_EQ(setup.DEVICE->text(), sim.DevicePath());
    EXPECT_TRUE(sim.DevicePath().endsWith(setup.COMM1.portName()));

    sim.SetFaults(Faults{});
    ScriptedMessages msgs;
    // With answers back on, Accept uses the tested device, goes online and stores it as DEVICE3
    // over the old path.
    setup.OKBTNClick();
    EXPECT_FALSE(setup.isVisible());
    EXPECT_TRUE(CommOnline);
    EXPECT_TRUE(sim.DevicePath().endsWith(setup.COMM1.portName()));
    EXPECT_EQ(Stored(QStringLiteral("DEVICE3")), sim.DevicePath());
}

TEST_F(SetupWindow, PastedTextKeepsOnlyItsDigits) {
    setup.show();
    struct Case {
        QLineEdit *edit;
        const char *pasted;
        const char *kept;
    };
    // Only digits survive a paste. A beep comes once when anything was dropped, and none when the
    // pasted text was all digits, as "75" shows.
    const Case cases[] = {
        {setup.Address, "1a2", "12"},       {setup.Address, "-5", "5"},   {setup.RESPONSE, "2x00", "200"},
        {setup.TRANSMIT_DELAY, " 9 ", "9"}, {setup.RESPONSE, "75", "75"},
    };
    for (const Case &c : cases) {
        beeps = 0;
        c.edit->clear();
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        c.edit->paste();
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept)) << c.pasted;
        // qstrcmp gives 0 only when nothing was dropped, which is when no beep is expected.
        EXPECT_EQ(beeps, qstrcmp(c.pasted, c.kept) == 0 ? 0 : 1) << c.pasted;
    }
}

TEST_F(SetupWindow, TestReadsTheStationTenTimesAndStoresNothing) {
    ShowWithDrive();
    // Baud index 2 (19200) and stop bits index 1 (2 stop bits) are chosen in the window but not
    // accepted.
    setup.BAUDR->setCurrentIndex(2);
    setup.STOPBITS->setCurrentIndex(1);
    sim.ClearLog();
    ScriptedMessages msgs;
    // A click on Test makes ten reads, and ten good reads leave the bar at 100.
    QTest::mouseClick(setup.TestCom, Qt::LeftButton);
    EXPECT_EQ(setup.PBAR1->Position(), 100);
    EXPECT_EQ(sim.RequestCount(), 10);
    for (const auto &r : sim.Log())
        EXPECT_EQ(r.frame.left(4), QByteArray::fromHex("01030121")) << r.frame.toHex().toStdString();
    EXPECT_TRUE(port.PortOpen()); // left open
    EXPECT_EQ(setup.COMM1.baudRate(), 19200);
    EXPECT_EQ(ComStopBits, 2);
    // The test takes the stop bits into ComStopBits but applies the chosen baud to the port only,
    // so ComBaudIndex stays 3 and nothing is stored.
    EXPECT_EQ(ComBaudIndex, 3); // the baud rate is the port's only
    // When the test ends, the receive light is off and the three buttons are enabled.
    EXPECT_FALSE(setup.RxLight->Active());
    for (QPushButton *b : {setup.OkBtn, setup.CANCEL, setup.TestCom})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(Stored(QStringLiteral("STOPBITS")), QStringLiteral("<missing>"));
    EXPECT_EQ(Log, QStringList{"Communication ONLINE"});

    // Cancel after a test closes the port the test opened.
    setup.CANCELClick();
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(Log.last(), QStringLiteral("Communication OFFLINE"));
}

TEST_F(SetupWindow, TestAgainstSilenceStopsAtTheFirstFailedRead) {
    ShowWithDrive();
    // Against a silent drive, 5 requests reach it before the test stops, with the bar still at 0.
    // The error window is answered with Abort, and the missing message is logged.
    sim.SetFaults(Faults{.silent = true});
    sim.ClearLog();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    setup.TestComClick();
    EXPECT_EQ(setup.PBAR1->Position(), 0);
    EXPECT_EQ(sim.RequestCount(), 5);
    EXPECT_TRUE(setup.TestCom->isEnabled());
    EXPECT_EQ(Log.last(), QStringLiteral("Communication Error: No message received!"));

    // A drive that answers a few times and then falls silent.
    sim.SetFaults(Faults{});
    sim.SetRequestHook([this](const drivesim::Request &) {
        // The first request finds the line in step again after the silence of the test before;
        // the third's own answer is settled already.
        if (sim.RequestCount() == 3)
            sim.SetFaults(Faults{.silent = true});
    });
    sim.ClearLog();
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    setup.TestComClick();
    sim.SetRequestHook(nullptr);
    // Ten good reads fill the bar to 100, so 20 is two reads' worth before the drive fell silent.
    EXPECT_EQ(setup.PBAR1->Position(), 20);
}

TEST_F(SetupWindow, EveryTestAndEveryShowingStartsFromAnEmptyBar) {
    ShowWithDrive();
    ScriptedMessages msgs;
    QTest::mouseClick(setup.TestCom, Qt::LeftButton);
    ASSERT_EQ(setup.PBAR1->Position(), 100);
    // What the bar shows while the second test's first request is on the wire.
    double atFirstRequest = -1;
    int litAtFirstRequest = -1;
    // The hook runs as each request reaches the drive, and keeps the bar's position and lit
    // segments at the first request only.
    sim.SetRequestHook([&](const drivesim::Request &) {
        if (atFirstRequest < 0) {
            atFirstRequest = setup.PBAR1->Position();
            litAtFirstRequest = setup.PBAR1->LitSegments();
        }
    });
    QTest::mouseClick(setup.TestCom, Qt::LeftButton);
    sim.SetRequestHook(nullptr);
    // The second test starts from an empty bar, not from the 100 the first test left.
    EXPECT_EQ(atFirstRequest, 0);
    EXPECT_EQ(litAtFirstRequest, 0);
    EXPECT_EQ(setup.PBAR1->Position(), 100);

    // Coming back later, the window shows no result of a test not yet made.
    setup.hide();
    setup.show();
    // Hiding and showing again empties the bar and unlights every segment.
    EXPECT_EQ(setup.PBAR1->Position(), 0);
    EXPECT_EQ(setup.PBAR1->LitSegments(), 0);
}

TEST_F(SetupWindow, DeviceFieldShowsALongDevicePathWhole) {
    setup.show();
    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
    setup.DEVICE->setFocus();
    setup.DEVICE->selectAll();
    QTest::keyClicks(setup.DEVICE, path);
    ASSERT_EQ(setup.DEVICE->text(), path);
    // With the caret at the end, a field too narrow would have scrolled the path's start away.
    EXPECT_GE(setup.DEVICE->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
              setup.DEVICE->fontMetrics().horizontalAdvance(path) - 2); // the caret's own width
    EXPECT_LE(setup.width(), 1000) << "the window still fits a small screen";
    // A picture of the window is saved only when K7_GRAB_DIR names a folder.
    if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty())
        setup.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/serialsetup_longdevice.png"));
}

TEST_F(SetupWindow, CancelWhileOnlineAppliesTheStoredSettingsAgain) {
    // TYPE 2 is stored before Accept, so RS485 is what Cancel has to return to.
    Store(QStringLiteral("TYPE"), QStringLiteral("2"));
    ShowWithDrive();
    {
        ScriptedMessages msgs;
        setup.OKBTNClick();
    }
    ASSERT_TRUE(CommOnline);
    setup.show();
    // The port was open when the window was shown again.
    EXPECT_TRUE(setup.WasOnlineAtShow);
    setup.BAUDR->setCurrentIndex(0);
    setup.RS232L->setChecked(true);
    setup.Address->setText(QStringLiteral("9"));
    Log.clear();
    // BAUDRATE as stored after Accept, or an empty string if there is no file, to show that Cancel
    // writes nothing.
    const QString before =
        QFile(SettingsStore::File()).exists() ? Stored(QStringLiteral("BAUDRATE")) : QString();
    Store(QStringLiteral("ADDRESS"), QStringLiteral("4")); // someone else's change meanwhile
    ScriptedMessages msgs;
    // Cancel rereads the stored settings, not the controls. RS485 comes back, the address is the 4
    // written meanwhile rather than the 9 typed, and the port reopens at 38400 from baud index 3.
    setup.CANCELClick();
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(setup.result(), QDialog::Rejected);
    EXPECT_TRUE(setup.RS485L->isChecked());
    EXPECT_EQ(ConnectionType, 2);
    EXPECT_EQ(StationAddress, 4);
    EXPECT_EQ(ComBaudIndex, 3);
    EXPECT_EQ(setup.COMM1.baudRate(), 38400);
    EXPECT_TRUE(CommOnline);
    // The reopen logs the offline line and then both online lines, the second naming the medium.
    EXPECT_EQ(Log,
              (QStringList{"Communication OFFLINE", "Communication ONLINE", "Communication ONLINE, RS485"}));
    EXPECT_EQ(Stored(QStringLiteral("BAUDRATE")), before); // nothing written
}

TEST_F(SetupWindow, CancelWhileOnlineWhenTheReopenFailsAsks) {
    ShowWithDrive();
    {
        ScriptedMessages msgs;
        setup.OKBTNClick();
    }
    ASSERT_TRUE(CommOnline);
    setup.show();
    ASSERT_TRUE(setup.WasOnlineAtShow);
    const QString missing = QDir::tempPath() + QStringLiteral("/k7-no-such-tty");
    // The stored device for Com3 now points at a path that does not exist, so Cancel's reopen from
    // the settings fails.
    Store(QStringLiteral("DEVICE3"), missing); // the stored device has gone meanwhile
    const QString unable = QStringLiteral("Unable to open the selected Communication port!\rCom3: ") +
                           missing + QStringLiteral(": No such file or directory");
    Log.clear();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, unable)
            .Expect(MsgKind::Error, QStringLiteral("Communication port not opened!, Ignore?"), MsgResult::No);
        setup.CANCELClick();
    }
    EXPECT_TRUE(setup.isVisible()); // No keeps the window open
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    // Two offline lines are logged, and the button shows the go-online state.
    EXPECT_EQ(Log, (QStringList{"Communication OFFLINE", "Communication OFFLINE"}));
    EXPECT_EQ(Buttons.last(), QStringLiteral("OFFLINE|Press here to go Online!|up"));
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, unable)
            .Expect(MsgKind::Error, QStringLiteral("Communication port not opened!, Ignore?"),
                    MsgResult::Yes);
        // Yes ends the Cancel as rejected, with the line offline and the invalid-port line logged.
        setup.CANCELClick();
    }
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(setup.result(), QDialog::Rejected);
    EXPECT_FALSE(CommOnline);
    EXPECT_EQ(Log.last(), QStringLiteral("Communication OFFLINE, Invalid communication port selected"));
    EXPECT_EQ(Stored(QStringLiteral("DEVICE3")), missing); // nothing written
}

TEST_F(SetupWindow, CancelWhileOfflineLeavesThePortClosed) {
    setup.show();
    // RS422 is chosen but not accepted. reject() puts the radio back to the stored RS232 (TYPE 0
    // by default), leaves the port closed and logs nothing.
    setup.RS422L->setChecked(true);
    ScriptedMessages msgs;
    setup.reject(); // Esc
    EXPECT_FALSE(setup.isVisible());
    EXPECT_FALSE(port.PortOpen());
    EXPECT_TRUE(setup.RS232L->isChecked());
    EXPECT_EQ(ConnectionType, 0);
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(SetupWindow, WindowLooksAsDesigned) {
    setup.show();
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Communications Setup"));
    // There is no close button in the title bar, so the window is left through its own buttons or
    // through reject().
    EXPECT_FALSE(setup.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(setup.PageControl->tabText(0), QStringLiteral("Serial MODBUS"));
    EXPECT_EQ(setup.OkBtn->text(), QStringLiteral("&Accept - Open Comm."));
    EXPECT_EQ(setup.CANCEL->text(), QStringLiteral("&Cancel - Close Comm."));
    EXPECT_EQ(setup.USB->toolTip(), QStringLiteral("Check when using an additional RS232 converter"));
    EXPECT_EQ(setup.ECHOB->toolTip(), QStringLiteral("Software handles echo back information"));
    EXPECT_EQ(setup.Address->maxLength(), 3);
    EXPECT_EQ(setup.RESPONSE->maxLength(), 4);
    EXPECT_EQ(setup.TRANSMIT_DELAY->maxLength(), 3);
    EXPECT_EQ(setup.Comport->count(), 8);
    EXPECT_FALSE(setup.BAUDR->isEditable());
    // Each control has to be findable under exactly this object name.
    for (const char *name : {"RS232L", "RS422L", "RS485L", "Comport", "BAUDR", "STOPBITS", "PARITY",
                             "DATAFORMAT", "TRANSMIT_DELAY", "RESPONSE", "Address", "USB", "ECHOB", "PBAR1",
                             "TestCom", "HELP", "CANCEL", "OkBtn"})
        EXPECT_NE(setup.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // These controls have to be at least as wide as their minimum size hint, so no caption or path
    // is cut.
    for (QWidget *w : std::initializer_list<QWidget *>{setup.OkBtn, setup.CANCEL, setup.TestCom,
                                                       setup.Comport, setup.DEVICE, setup.Address})
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
    if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty())
        setup.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/serialsetup.png"));
    // With help available from the services, FormShow enables HELP, which was disabled when the
    // window first showed.
    FakeServices services;
    services.Help = true;
    setup.FormShow();
    EXPECT_TRUE(setup.HELP->isEnabled());
}

TEST_F(SetupWindow, PortInUseSaysSo) {
    // Another QSerialPort holds the drive's device open, so the window's open fails with the
    // locking error in the warning.
    QSerialPort other(sim.DevicePath());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    ShowWithDrive();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("Unable to open the selected Communication port!\rCom3: ") +
                                      sim.DevicePath() +
                                      QStringLiteral(": Permission error while locking the device"))
        .Expect(MsgKind::Error, QStringLiteral("Communication port not opened!, Ignore?"), MsgResult::No);
    setup.OKBTNClick();
    EXPECT_FALSE(CommOnline);
    EXPECT_TRUE(setup.isVisible());
    other.close();
    // Once the other port is closed, Accept opens the device without any message.
    setup.OKBTNClick(); // free again
    EXPECT_TRUE(CommOnline);
}
