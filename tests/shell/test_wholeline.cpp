// The whole line under a user who clicks at random: the keypad and one live window (the status
// window, the monitor panel, the trend recorder in turn) on two stations of a network, Scan and
// Show Network, Go!, node picks, Start, Stop, keypad commands, closes and reopens, many of them
// while a reply is awaited, against a drive that answers late, now and then very late (a refusal,
// one station of the two, a scan behind it). Seeded: a failing run is had again with
// K7_LINE_SEED=<seed>.
#include "link/errform.h"
#include "link/linkport.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "panels/monitor.h"
#include "panels/panel.h"
#include "panels/status.h"
#include "platform/chartdata.h"
#include "platform/stripchart.h"
#include "platform/treecombo.h"
#include "shell/connected.h"
#include "shell/drivecmds.h"
#include "shell/menu2.h"
#include "shell/program.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/link_probe.h"
#include "tools/drivesim/drivesim.h"
#include "trend/oscil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int StationA = 3, StationB = 7;
// Generous: the machine may be loaded; nothing here measures time.
constexpr int SettleMs = 60000;

// Timer events and socket notifications the program receives: a loop that spins with nothing
// to read gets one after another.
class EventCounter : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        timers += event->type() == QEvent::Timer ? 1 : 0;
        sockets += event->type() == QEvent::SockAct ? 1 : 0;
        return false;
    }
    int timers = 0, sockets = 0;
};

// The user at the screen: answers every prompt as a careful user would and works the windows the
// test opens through the handler it set for them.
class LineUser : public IMessages {
public:
    LineUser() { SetMessages(this); }
    ~LineUser() override { SetMessages(nullptr); }

    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override {
        Shown << KindName(kind) + QStringLiteral(": ") + text;
        const MsgResult answer = Answer(text, buttons);
        // The user reads it a moment (the keypad beside keeps its passes); once it closes, the
        // window manager may hand the keyboard to the keypad, where a Space must send nothing.
        if (OPERATOR && OPERATOR->isVisible() && OPERATOR->isEnabled()) {
            QTest::qWait(40);
            keypadActivations += HandTheKeyboardToTheKeypad() ? 1 : 0;
        }
        return answer;
    }
    static bool HandTheKeyboardToTheKeypad() {
        // The prompt had the keyboard; on its close the window manager gives it to the keypad.
        static bool handing = false;
        if (handing)
            return false;
        const QScopedValueRollback once(handing, true);
        QWidget *prompt = QApplication::activeModalWidget();
        QApplication::setActiveWindow(prompt && prompt != OPERATOR ? prompt : nullptr);
        QApplication::setActiveWindow(OPERATOR);
        QWidget *focus = OPERATOR->focusWidget();
        if (!focus || !focus->isEnabled())
            return false;
        QTest::keyClick(focus, Qt::Key_Space);
        return true;
    }
    static MsgResult Answer(const QString &text, MsgButtons buttons) {
        if (text == NetworkNotScannedQuestion)
            return MsgResult::Yes;
        // Closing the keypad in LOCAL mode: it closes, LOCAL mode kept.
        if (text.contains(QStringLiteral("LOCAL mode")))
            return MsgResult::No;
        if (text == QStringLiteral("Save K7 active parameter settings?"))
            return MsgResult::No;
        switch (buttons) {
        case MsgButtons::OK:
            return MsgResult::OK;
        case MsgButtons::OKCancel:
        case MsgButtons::OKAbort:
            return MsgResult::OK;
        case MsgButtons::RetryAbort:
        case MsgButtons::RetryAbortIgnore:
            return MsgResult::Abort;
        default:
            return MsgResult::Yes;
        }
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return QString(); }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return QString();
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override {
        Windows << name + QStringLiteral(": ") + text.left(80);
        if (name == QStringLiteral("TERRFORM")) {
            ++errorWindows;
            // The user reads it a moment; meanwhile the keypad beside keeps its passes.
            QTest::qWait(40);
            return abortErrors ? TERRFORM::ResultAbort : TERRFORM::ResultRetry;
        }
        if (name == QStringLiteral("Serialsetup")) {
            auto &s = static_cast<TSerialsetup &>(dialog);
            s.FormShow();
            s.OkBtn->click();
            return QDialog::Accepted;
        }
        if (name == QStringLiteral("ConnectedWindow")) {
            static_cast<TConnectedWindow &>(dialog).NO->click();
            return 0;
        }
        if (name == QStringLiteral("NETWSCAN")) {
            ++scans;
            if (scanning)
                scanning(true);
            dialog.show(); // the scan starts a moment after the window shows
            EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, SettleMs));
            if (scanning)
                scanning(false);
            return QDialog::Accepted;
        }
        const auto it = handlers.find(name);
        if (it == handlers.end())
            return QDialog::Rejected; // the network tree, the memory view: looked at, closed
        const auto handler = it->second;
        return handler(dialog);
    }

    QStringList Shown, Windows;
    std::map<QString, std::function<int(QDialog &)>> handlers;
    std::function<void(bool)> scanning; // the scan window opens and closes
    bool abortErrors = false;
    int errorWindows = 0, scans = 0, keypadActivations = 0;
};

struct LineRun {
    const char *name;
    unsigned seed;
    bool slowAdapter; // every reply late beyond the time-out; else 30 % of them late by up to 200 ms
    int episodes;
    bool pullDevice; // the device goes during the last window's run
};

enum class Reader { Status, Monitor, Trend };

class WholeLine : public ShellTest, public ::testing::WithParamInterface<LineRun> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        seed = GetParam().seed;
        if (const QByteArray s = qgetenv("K7_LINE_SEED"); !s.isEmpty())
            seed = s.toUInt();
        std::printf("[ whole line ] %s seed %u (K7_LINE_SEED=%u repeats it)\n", GetParam().name, seed, seed);
        std::fflush(stdout);
        random.seed(seed);
        clock.start();
        sim = std::make_unique<drivesim::DriveSim>();
        sim->AddStation(StationA, 1205, 129);
        sim->AddStation(StationB, 430, 129);
        // Terminals run them, the analog input sets their speed: serial ON has something to keep.
        for (int s : {StationA, StationB}) {
            sim->SetRegister(s, 9, 1);
            sim->SetRegister(s, 15, 3);
        }
        sim->Start();
        ASSERT_TRUE(sim->IsOpen());
        for (int s : {StationA, StationB})
            dcBus[s] = sim->Register(s, drivesim::RegDcBus);
        ASSERT_NE(dcBus[StationA], dcBus[StationB]);
        for (const char *flag : {"K71PZRQ", "L1", "L3", "L4", "L5", "L6", "L7", "L12", "L13", "L26", "L50"})
            SetSetting(QStringLiteral("PRG"), QLatin1String(flag), QStringLiteral("0"));
        SetSetting(QStringLiteral("PRG"), QStringLiteral("NSC"), QStringLiteral("8"));
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        const struct {
            const char *item;
            QString value;
        } values[] = {{"DEVICE1", sim->DevicePath()},
                      {"PORT", "0"},
                      {"ADDRESS", "1"},
                      {"TYPE", "2"},
                      {"BAUDRATE", "3"},
                      {"RESPONSE_DELAY", "10"},
                      {"ECHOBACK", "0"}};
        for (const auto &v : values)
            link.WriteString(QStringLiteral("SETUP"), QLatin1String(v.item), v.value);
        link.Flush();
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        InitProgramModules();
        ProgramDir = dir.filePath(QStringLiteral("program"));
        main = StartProgram({});
        main->show();
        main->Timer1.stop();
        main->CheckUpdateStartTimer.stop();
        LinkPort &port = main->Line().Port();
        QObject::connect(&port, &LinkPort::FrameWritten, &port,
                         [this, &port] { writtenAfterLoss += port.DeviceLost() ? 1 : 0; });
    }
    void TearDown() override {
        user.handlers.clear();
        user.abortErrors = true;
        if (OPERATOR && OPERATOR->isVisible())
            OPERATOR->close();
        if (main)
            main->ProgramEnded = true;
        main.reset();
        sim.reset();
        for (int a : {StationA, StationB})
            NetworkNodes[size_t(a)] = NodeRec();
        NetworkScanned = false;
        qputenv("TMPDIR", oldTmp);
        ShellTest::TearDown();
        if (HasFailure())
            std::printf("[ whole line ] failed with seed %u; windows: %s\n", seed,
                        user.Windows.join(QStringLiteral(" | ")).toLocal8Bit().constData());
    }

    // ---- Randomness
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    int OtherStation(int s) const { return s == StationA ? StationB : StationA; }
    int AnyStation() { return Chance(50) ? StationA : StationB; }
    // A drive that the network table holds, for a command that needs its entry in the tree. When a
    // scan behind a held reply left none, the held replies are let come and the network scanned
    // again.
    int PresentStation() {
        std::vector<int> present;
        for (int s : {StationA, StationB})
            if (NetworkNodes[size_t(s)].Present)
                present.push_back(s);
        if (present.empty()) {
            ScanAgain();
            present = {StationA, StationB};
        }
        return present[size_t(Pick(int(present.size())))];
    }

    // Lateness the whole line runs with: within reach of the owed-reply rule even when a loaded
    // machine stretches it, so that any request for another register while a reply is on its way
    // is the program's fault, not the load's.
    static constexpr int MaxLateMs = 200;
    static constexpr int SlowLagMs = 150;

    void LateReplies() {
        user.scanning = [this](bool on) { ScanShown(on); };
        if (GetParam().slowAdapter) {
            // The scan's probes have two attempts: behind this adapter no drive would be found.
            sim->SetSlowAdapter({.lagMs = SlowLagMs, .seed = seed});
            scanLine = [this](bool on) {
                if (sim)
                    sim->SetSlowAdapter({.lagMs = on ? 0 : SlowLagMs, .seed = seed});
            };
            return;
        }
        // Each request draws its own lateness: 30 % late by up to two reply time-outs, what a master
        // can tell from a reply to another request while it runs (the link's own tests go later,
        // on a quiet line). While the scan probes,
        // the drives answer in time: a probe has two attempts, and a drive that answers only after
        // both is taken for absent, as the scan of a drive that is too slow must (and as a drive
        // behind a very late reply may be, see ScanShown).
        auto drawn = std::make_shared<std::mt19937>(seed);
        auto probing = std::make_shared<std::atomic<bool>>(false);
        auto noise = noisy;
        const auto next = [drawn, probing, noise] {
            const bool late = std::uniform_int_distribution<int>(0, 99)(*drawn) < 30;
            const int ms = late ? std::uniform_int_distribution<int>(0, MaxLateMs)(*drawn) : 0;
            drivesim::Faults f{.lateMs = *probing ? 0 : ms};
            // A stretch of noise: a broken copy of the reply first, or stray bytes after it.
            if (!*probing && *noise > 0 && (*noise)-- > 0) {
                if (std::uniform_int_distribution<int>(0, 1)(*drawn) == 0)
                    f.brokenCopyMs = std::uniform_int_distribution<int>(20, 200)(*drawn);
                else
                    f = {.lateMs = f.lateMs, .strayBytes = 3, .strayGapMs = 60};
            }
            return f;
        };
        drivesim::DriveSim *drive = sim.get();
        sim->SetFaults(next());
        sim->SetRequestHook([drive, next](const drivesim::Request &) { drive->SetFaults(next()); });
        scanLine = [this, probing](bool on) {
            *probing = on;
            if (on && sim)
                sim->SetFaults({});
            if (trace && sim) {
                const std::vector<drivesim::Request> log = sim->Log();
                if (on)
                    scanFrom = log.size();
                for (size_t i = on ? log.size() : scanFrom; i < log.size(); ++i)
                    std::printf("   scan %lld ms %s\n", log[i].msecsSinceStart,
                                log[i].frame.toHex(' ').constData());
            }
        };
    }

    // The scan window opens (`on`) and closes. A scan may miss a drive only when the adapter held
    // that drive's replies as it began: its probe, held behind another reply, is answered after both
    // its attempts. It never finds one that is not there, and the table it leaves is the network
    // until the next scan.
    void ScanShown(bool on) {
        if (scanLine)
            scanLine(on);
        if (on) {
            for (int s : {StationA, StationB})
                heldAtScan[s] = sim && sim->HoldsReplies(s);
            return;
        }
        std::set<int> found;
        for (int a = 1; a <= MaxNodes; ++a)
            if (NetworkNodes[size_t(a)].Present)
                found.insert(a);
        if (trace) {
            QStringList stations;
            for (int a : found)
                stations << QString::number(a);
            std::printf("   scan found [%s]; replies held of %d: %d, of %d: %d\n",
                        stations.join(' ').toLocal8Bit().constData(), StationA, int(heldAtScan[StationA]),
                        StationB, int(heldAtScan[StationB]));
        }
        for (int a : found)
            if (a != StationA && a != StationB)
                ADD_FAILURE() << "the scan found a drive at " << a << ", where there is none";
        for (int s : {StationA, StationB})
            if (!found.count(s) && !heldAtScan[s])
                ADD_FAILURE() << "the scan missed station " << s << ", though none of its replies was held";
        table = found;
    }
    // One reply far later than any time-out, the rest answered in turn behind it: its own reply, a
    // refusal in its place, or the late one's station's alone while the other answers at once; or
    // that, and the resyncs answered 1.5-2 s late in turn; or a drive off the line for a while; or a
    // stretch of replies with broken copies first or stray bytes behind.
    void ArmAVeryLateReply(int kind) {
        if (kind == 4) {
            const int station = AnyStation(), ms = 800 + Pick(2500);
            if (trace)
                std::printf("   outage: station %d, %d ms\n", station, ms);
            sim->Outage(ms, station);
            return;
        }
        if (kind == 5) {
            *noisy = 10 + Pick(30);
            if (trace)
                std::printf("   noise: %d replies\n", noisy->load());
            return;
        }
        drivesim::SlowAdapter late{.lateReply = 1 + Pick(3), .lateReplyMs = 700 + Pick(1500)};
        if (kind == 1)
            late.lateException = Chance(50) ? 2 : 4;
        else if (kind == 2)
            late.station = AnyStation();
        else if (kind == 3)
            late = {.seed = seed,
                    .lateReply = late.lateReply,
                    .lateReplyMs = late.lateReplyMs,
                    .resyncLateMs = 1500,
                    .resyncExtraMs = 500};
        if (trace)
            std::printf("   late reply: the %dth, %d ms, refusal %d, station %d\n", late.lateReply,
                        late.lateReplyMs, late.lateException, late.station);
        sim->SetSlowAdapter(late);
    }
    // The held replies come, none is made late any more, and the network is scanned again: by the
    // main window's command, or by `scan` of the window shown.
    void ScanAgain(QAction *scan = nullptr) {
        if (sim && !GetParam().slowAdapter) {
            sim->SetSlowAdapter({});
            *noisy = 0;
            EXPECT_TRUE(QTest::qWaitFor([this] { return !sim->HoldsReplies(); }, SettleMs));
        }
        scanStep = true;
        (scan ? scan : main->ScanNetwork)->trigger();
        Check("Scan Network again");
    }

    // ---- The program's state as the checks see it
    QStringList EventLog() const {
        QStringList texts;
        for (const QString &line : main->EventLogLines())
            texts << line.mid(line.indexOf(QStringLiteral(" > ")) + 3);
        return texts;
    }
    static int StationOf(const QString &nodeText) {
        static const QRegularExpression node(QStringLiteral("^Node (\\d{3})"));
        const QRegularExpressionMatch m = node.match(nodeText);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // What the keypad made of its commands: sent, failed, not sent, or refused with a message.
    int KeypadOutcomes() const {
        static const QRegularExpression outcome(
            QStringLiteral("^Keypad ((STOP|RUN|RESET|FORWARD|REVERSE) command|.* command (failed|not sent)), "
                           "address|^Keypad: Set reference to|^Keypad: Serial control turned"));
        int n = 0;
        for (const QString &line : EventLog())
            n += outcome.match(line).hasMatch() ? 1 : 0;
        for (const QString &shown : user.Shown)
            n += shown.endsWith(QStringLiteral("STOP DRIVE FIRST!")) ? 1 : 0;
        return n;
    }
    // The stations the open windows show: each may be sent to.
    std::set<int> ShownStations() const {
        std::set<int> s;
        if (OPERATOR && OPERATOR->isVisible() && StationOf(OPERATOR->NODE1->currentText()))
            s.insert(StationOf(OPERATOR->NODE1->currentText()));
        if (status)
            s.insert(status->PassStation());
        if (monitor)
            for (int n = 1; n <= 5; ++n)
                if (n == 5 || monitor->SlotUsed(n)) // 5: the PID tuner's
                    s.insert(monitor->SlotStation(n));
        if (trend)
            for (int n = 1; n <= 6; ++n)
                s.insert(StationOf(trend->NODE[size_t(n)]->currentText()));
        s.erase(0);
        return s;
    }

    // ---- Acting as the user
    // Fired while a reply is awaited when a window reads; else at once.
    void Act(const std::function<void()> &act, bool duringReply) {
        if (!duringReply || !ActWhileAReplyIsAwaited(act, 1500, main->Line()))
            act();
    }
    // A combo box moved with the arrow keys, as the user does it without the mouse.
    static void Choose(QComboBox *combo, int station) {
        const int target = combo->findText(QStringLiteral("Node %1").arg(station, 3, 10, QLatin1Char('0')));
        if (target < 0 || !combo->isEnabled())
            return;
        combo->setFocus();
        for (int guard = 0; combo->currentIndex() != target && guard < 20; ++guard)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    void KeypadCommand(bool duringReply) {
        TOPERATOR &k = *OPERATOR;
        if (!k.isVisible() || k.CommandWaiting())
            return;
        const int which = Pick(7);
        Act(
            [&k, which, this] {
                if (!k.isVisible() || k.CommandWaiting())
                    return;
                switch (which) {
                case 0:
                    k.ON1->trigger();
                    break;
                case 1:
                    k.OFF1->trigger();
                    break;
                case 2:
                case 3:
                    if (k.STOP1->isEnabled())
                        QTest::mouseClick(k.STOP1, Qt::LeftButton);
                    break;
                case 4:
                    if (k.REV1->isEnabled())
                        QTest::mouseClick(k.REV1, Qt::LeftButton);
                    break;
                case 5:
                    if (k.RESET1->isEnabled())
                        QTest::mouseClick(k.RESET1, Qt::LeftButton);
                    break;
                default:
                    if (k.REF1->isEnabled()) {
                        k.REF1->setText(QString::number(10 + Pick(40)) + QStringLiteral(".00"));
                        k.REF1Exit();
                    }
                    break;
                }
                issued += k.CommandWaiting() ? 1 : 0;
            },
            duringReply);
    }
    void KeypadNodePick(bool duringReply) {
        TOPERATOR &k = *OPERATOR;
        if (!k.isVisible() || !k.NODE1->isEnabled())
            return;
        const int station = AnyStation();
        Act([&k, station] { Choose(k.NODE1, station); }, duringReply);
    }
    void KeypadExit(bool duringReply) {
        TOPERATOR &k = *OPERATOR;
        if (!k.isVisible())
            return;
        const bool escape = Chance(50);
        Act(
            [&k, escape] {
                if (!k.isVisible())
                    return;
                if (escape)
                    QTest::keyClick(&k, Qt::Key_Escape);
                else
                    k.Exit1->trigger();
            },
            duringReply);
    }
    // One of the keypad's own steps, whoever opened it.
    void KeypadStep(bool duringReply) {
        switch (Pick(6)) {
        case 0:
        case 1:
        case 2:
            KeypadCommand(duringReply);
            break;
        case 3:
            KeypadNodePick(duringReply);
            break;
        case 4:
            if (OPERATOR->isVisible() && OPERATOR->ScanNetwork1->isEnabled()) {
                scanStep = true;
                Act([] { OPERATOR->ScanNetwork1->trigger(); }, duringReply);
            }
            break;
        default:
            if (OPERATOR->isVisible() && OPERATOR->ShowNetwork1->isEnabled())
                Act([] { OPERATOR->ShowNetwork1->trigger(); }, duringReply);
            break;
        }
    }

    // ---- After every step
    void AwaitCommands() {
        LinkScheduler &line = main->Line();
        EXPECT_TRUE(QTest::qWaitFor([&line] { return line.QueuedJobs() == 0; }, SettleMs));
    }
    // The commands clicked have run, the keypad's command has had its pass.
    void Settle() {
        LinkScheduler &line = main->Line();
        EXPECT_TRUE(QTest::qWaitFor(
            [&line] {
                return line.QueuedJobs() == 0 && (!OPERATOR->isVisible() || !OPERATOR->CommandWaiting() ||
                                                  OPERATOR->OpenedOffline() || !CommOnline);
            },
            SettleMs))
            << "a command never ran";
        QTest::qWait(Pick(60));
    }
    void Check(const char *step) {
        SCOPED_TRACE(step);
        Settle();
        if (trace)
            std::printf("[ whole line ] %6lld ms %s | %s\n", clock.elapsed(), step,
                        EventLog()
                            .mid(std::max(0, int(EventLog().size()) - 3))
                            .join(QStringLiteral(" / "))
                            .toLocal8Bit()
                            .constData());
        if (trace)
            std::fflush(stdout);
        const QStringList log = EventLog();
        for (const QString &line : log)
            if (line.contains(QStringLiteral("Communication busy")))
                ADD_FAILURE() << "refused for another request: " << line.toStdString();
        for (const QString &shown : user.Shown)
            if (shown.contains(QStringLiteral("Communication busy")))
                ADD_FAILURE() << "refused for another request: " << shown.toStdString();
        user.Shown.removeIf(
            [](const QString &s) { return !s.endsWith(QStringLiteral("STOP DRIVE FIRST!")); });
        if (scanned) {
            // The table the last scan left: no step in between changes it.
            for (int a = 1; a <= MaxNodes; ++a) {
                EXPECT_EQ(NetworkNodes[size_t(a)].Present, table.count(a) > 0) << "station " << a;
            }
        }
        CheckRecordedValues();
        const int waiting = OPERATOR->isVisible() && OPERATOR->CommandWaiting() ? 1 : 0;
        EXPECT_EQ(KeypadOutcomes() + waiting, issued)
            << "a keypad command neither sent nor said to have failed";
        if (OPERATOR->isVisible() && !OPERATOR->OpenedOffline() &&
            StationOf(OPERATOR->NODE1->currentText())) {
            EXPECT_EQ(StationOf(OPERATOR->NODE1->currentText()), StationAddress)
                << "the keypad's list shows the station it sends to";
        }
        // Every frame went to a station a window showed, before or after the click.
        const std::set<int> now = ShownStations();
        const std::vector<drivesim::Request> requests = sim ? sim->Log() : std::vector<drivesim::Request>();
        for (size_t i = seen; i < requests.size(); ++i) {
            const drivesim::Request &r = requests[i];
            const int station = r.frame.isEmpty() ? -1 : Byte(r.frame[0]);
            if (!scanStep && !goParameters && !shownBefore.count(station) && !now.count(station))
                ADD_FAILURE() << "a frame to station " << station << " that no window shows";
            // While a station's reply is on its way, only the same request goes to it again, or the
            // read of two registers that brings it back in step; another station's reply is kept out
            // by the station check, and a reply to that read passes for no other. Behind the lagging
            // adapter not even the resync goes early.
            const bool owesOther = std::any_of(r.ownPending.begin(), r.ownPending.end(),
                                               [](const QByteArray &f) { return !IsResyncRead(f); });
            if (owesOther && (GetParam().slowAdapter || !IsResyncRead(r.frame))) {
                // The station's requests before it, the one whose reply was owed among them.
                QStringList before;
                for (size_t k = i; k > 0 && before.size() < 12; --k)
                    if (requests[k - 1].frame.left(1) == r.frame.left(1))
                        before.prepend(QStringLiteral("%1 ms %2")
                                           .arg(requests[k - 1].msecsSinceStart)
                                           .arg(QString::fromLatin1(requests[k - 1].frame.toHex(' '))));
                QStringList owed;
                for (const QByteArray &f : r.ownPending)
                    owed << QString::fromLatin1(f.toHex(' '));
                ADD_FAILURE() << "a request for another register of station " << station
                              << " while its reply was on its way: " << r.frame.toHex(' ').constData()
                              << " at " << r.msecsSinceStart << " ms, owed to "
                              << owed.join(QStringLiteral(", ")).toStdString() << ", after\n  "
                              << before.join(QStringLiteral("\n  ")).toStdString();
            }
        }
        seen = sim ? requests.size() : seen;
        shownBefore = now;
        scanStep = goParameters = false;
    }

    // Charts of a live window that draw the DC bus: the sim holds each drive's constant, so any
    // other value there is another register's (or another station's) reply taken for that read.
    struct BusChart {
        const char *name;
        std::function<const ChartData *()> data;
        int channel;                  // of the data, from 0
        std::function<int()> station; // the one the window shows for it now
        std::set<int> stations;       // every one it showed in this window: a scan may move it
        int seen = 0;                 // points looked at
        double seenTime = 0;          // the last one's time
    };
    void WatchTheBus(const char *name, std::function<const ChartData *()> data, int channel,
                     std::function<int()> station) {
        busCharts.push_back({name, std::move(data), channel, std::move(station)});
        CheckRecordedValues();
    }
    // Up to the last point, which a sweep may still be filling, or every point (`all`).
    void CheckRecordedValues(bool all = false) {
        if (!sim)
            return;
        for (BusChart &c : busCharts) {
            const ChartData *const chart = c.data();
            if (!chart)
                continue;
            const ChartData &data = *chart;
            const int count = data.PointCount();
            // Cleared, or dropped from the front, since: every point is looked at again.
            if (count < c.seen || (c.seen > 0 && data.PointTime(c.seen - 1) != c.seenTime))
                c.seen = 0;
            if (const int s = c.station())
                c.stations.insert(s);
            const int upTo = all ? count : count - 1;
            for (int i = c.seen; i < upTo; ++i) {
                const std::optional<double> v = data.Value(c.channel, i);
                if (!v)
                    continue;
                ++busValues;
                if (std::none_of(c.stations.begin(), c.stations.end(),
                                 [&](int s) { return std::abs(*v - dcBus[s]) < 0.01; })) {
                    QStringList expected;
                    for (int s : c.stations)
                        expected << QStringLiteral("%1 V of station %2").arg(dcBus[s]).arg(s);
                    ADD_FAILURE() << c.name << " drew " << *v << " at point " << i << ", where the DC bus is "
                                  << expected.join(QStringLiteral(" or ")).toStdString();
                }
            }
            c.seen = std::max(c.seen, upTo);
            c.seenTime = c.seen > 0 ? data.PointTime(c.seen - 1) : 0;
        }
    }

    // Nothing to read and nobody else polling: the program waits without spinning.
    void ExpectQuiet(const char *what) {
        SCOPED_TRACE(what);
        Settle();
        EventCounter events;
        const int before = sim ? sim->RequestCount() : 0;
        QTest::qWait(1000);
        if (sim) {
            EXPECT_EQ(sim->RequestCount(), before) << "nothing to read, yet requests went out";
        }
        // A resting reader looks every 200 ms, the windows' clocks tick: a few dozen events.
        // A loop that spins gets thousands.
        EXPECT_LT(events.timers, 400);
        EXPECT_LT(events.sockets, 100);
    }

    // ---- The windows
    void OnlineAndScan() {
        scanStep = true;
        main->OLN->trigger();
        ASSERT_TRUE(CommOnline);
        ASSERT_TRUE(NetworkScanned);
        scanned = true;
        Check("online and scan");
    }

    QTreeWidgetItem *TreeEntry(const QString &text) const {
        const QList<QTreeWidgetItem *> found =
            main->NETWORK->Tree()->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void Go(int station, const char *entry) {
        QTreeWidgetItem *item =
            TreeEntry(QStringLiteral("%1%2").arg(station, 3, 10, QLatin1Char('0')).arg(QLatin1String(entry)));
        ASSERT_NE(item, nullptr) << entry;
        main->NETWORK->Pick(item);
        main->GoNetwork->trigger();
    }

    // A step of the main window between the live windows.
    void MainWindowStep() {
        switch (Pick(GetParam().slowAdapter ? 3 : 4)) {
        case 0:
            scanStep = true;
            main->ScanNetwork->trigger();
            Check("main window: Scan Network");
            break;
        case 1:
            KeypadFromTheMainWindow();
            break;
        case 2:
            ReadAllWithClicks();
            break;
        default: {
            const int station = PresentStation(); // before the step's own frames are counted
            goParameters = true;
            Go(station, ": Parameters");
            Check("main window: Go! Parameters");
            break;
        }
        }
    }

    // Read all, with commands clicked while it runs: each meets its busy guard at once, and none
    // opens or sends anything afterwards.
    void ReadAllWithClicks() {
        QAction *const clicks[] = {main->MonitorPanel, main->Keypad, main->TrendRecorder,
                                   main->Writesettingstodrive1, main->ScanNetwork};
        const int station = PresentStation();
        qsizetype windowsBefore = user.Windows.size(), shownBefore = user.Shown.size();
        const int writesBefore = Writes();
        const int other = station == StationA ? StationB : StationA;
        const size_t logFrom = sim ? sim->Log().size() : 0;
        // The read-all first asks which drive of the network.
        user.handlers[QStringLiteral("NWT")] = [&, station](QDialog &d) {
            auto &n = static_cast<TNWT &>(d);
            n.show();
            const QList<QTreeWidgetItem *> found =
                n.NETWORK->findItems(QStringLiteral("%1 K7").arg(station, 3, 10, QLatin1Char('0')),
                                     Qt::MatchStartsWith | Qt::MatchRecursive);
            if (!found.isEmpty()) {
                n.NETWORK->scrollToItem(found.first());
                QTest::mouseClick(n.NETWORK->viewport(), Qt::LeftButton, {},
                                  n.NETWORK->visualItemRect(found.first()).center());
                n.SelectDrive->click();
            }
            windowsBefore = user.Windows.size();
            shownBefore = user.Shown.size();
            return found.isEmpty() ? QDialog::Rejected : QDialog::Accepted;
        };
        int clicked = 0;
        QTimer click;
        click.setInterval(20 + Pick(80));
        QObject::connect(&click, &QTimer::timeout, [&] {
            if (!TransferBusy || clicked >= 3)
                return;
            ++clicked;
            // Go! on the other drive's entry picks that drive: the read-all keeps its own.
            if (const int k = Pick(6); k < 5 || !NetworkNodes[size_t(other)].Present)
                clicks[std::min(k, 4)]->trigger();
            else
                Go(other, ": Diagnostics");
        });
        click.start();
        goParameters = true;
        main->Readsettingsfromdrive1->trigger();
        click.stop();
        user.handlers.erase(QStringLiteral("NWT"));
        AwaitCommands();
        QTest::qWait(100);
        for (qsizetype i = windowsBefore; i < user.Windows.size(); ++i)
            ADD_FAILURE() << "opened after the read-all: " << user.Windows[i].toStdString();
        for (qsizetype i = shownBefore; i < user.Shown.size(); ++i)
            EXPECT_FALSE(user.Shown[i].contains(QStringLiteral("Overwrite"))) << user.Shown[i].toStdString();
        EXPECT_EQ(Writes(), writesBefore) << "a write-all clicked during the read-all ran after it";
        if (sim) {
            const std::vector<drivesim::Request> log = sim->Log();
            int elsewhere = 0;
            for (size_t i = logFrom; i < log.size(); ++i)
                elsewhere += !log[i].frame.isEmpty() && Byte(log[i].frame[0]) == other ? 1 : 0;
            EXPECT_EQ(elsewhere, 0) << "requests of the read-all went to station " << other;
        }
        Check("main window: Read all with clicks");
    }
    int Writes() const {
        int n = 0;
        if (sim)
            for (const drivesim::Request &r : sim->Log())
                n += r.frame.size() == 8 && r.frame[1] == char(6) ? 1 : 0;
        return n;
    }

    // The main window's Keypad command: the keypad on its own, worked, then left.
    void KeypadFromTheMainWindow() {
        user.handlers[QStringLiteral("OPERATOR")] = [this](QDialog &d) {
            d.show();
            Check("keypad shown");
            for (int i = 0, n = 3 + Pick(4); i < n && d.isVisible(); ++i) {
                KeypadStep(Chance(60));
                Check("keypad step");
            }
            KeypadExit(Chance(50));
            Check("keypad exit");
            if (d.isVisible())
                d.close(); // the second close after "not sent" closes it
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, SettleMs));
            return 0;
        };
        main->Keypad->trigger();
        AwaitCommands();
        user.handlers.erase(QStringLiteral("OPERATOR"));
        Check("keypad closed");
    }

    // The commands of the live window under test.
    struct Window {
        QDialog *dialog = nullptr;
        QAction *start = nullptr, *stop = nullptr, *close = nullptr, *keypad = nullptr, *scan = nullptr,
                *show = nullptr;
        std::function<bool()> running;
        std::function<void(int)> pickNode;
    };

    void ReaderStep(Window &w, Reader kind) {
        const bool during = Chance(65);
        switch (const int step = Pick(17)) {
        case 10:
        case 11:
        case 12:
            if (sim && !GetParam().slowAdapter)
                ArmAVeryLateReply(step - 10);
            break;
        case 14:
        case 15:
        case 16:
            if (sim && !GetParam().slowAdapter)
                ArmAVeryLateReply(step - 11);
            break;
        case 13:
            // The scan runs while the late reply and the ones held behind it are on their way, or
            // makes one of its own probes' replies the late one.
            if (sim && !GetParam().slowAdapter) {
                ArmAVeryLateReply(Pick(3));
                if (w.scan->isEnabled()) {
                    scanStep = true;
                    w.scan->trigger();
                }
            }
            break;
        case 0:
            if (!w.running())
                Act([&w] { w.start->trigger(); }, during);
            break;
        case 1:
            Act([&w] { w.stop->trigger(); }, during);
            break;
        case 2:
            if (!w.running() || kind == Reader::Monitor) {
                const int station = AnyStation();
                Act([&w, station] { w.pickNode(station); }, during);
            }
            break;
        case 3:
            if (!OPERATOR->isVisible() && w.keypad->isEnabled())
                Act([&w] { w.keypad->trigger(); }, during);
            break;
        case 4:
            if (w.scan->isEnabled()) {
                scanStep = true;
                Act([&w] { w.scan->trigger(); }, during);
            }
            break;
        case 5:
            if (w.show->isEnabled())
                Act([&w] { w.show->trigger(); }, during);
            break;
        case 6:
            if (OPERATOR->isVisible())
                KeypadExit(during);
            break;
        default:
            if (OPERATOR->isVisible())
                KeypadStep(during);
            break;
        }
    }

    // The live window `kind` opened by Go! on the station's entry, worked for a few steps, closed.
    void LiveWindow(Reader kind, bool last) {
        const int station = PresentStation();
        const char *entry = kind == Reader::Status    ? ": Diagnostics"
                            : kind == Reader::Monitor ? ": Monitors"
                                                      : ": Trend Recorder";
        const QString name = kind == Reader::Status    ? QStringLiteral("StatFault")
                             : kind == Reader::Monitor ? QStringLiteral("Moni")
                                                       : QStringLiteral("Oscilloscope");
        user.handlers[name] = [this, kind, station, last](QDialog &d) {
            d.show();
            Window w = Open(kind, d, station);
            Check("window shown");
            for (int i = 0, n = 3 + Pick(4); i < n; ++i) {
                ReaderStep(w, kind);
                Check("window step");
            }
            // The user watches the window a moment before closing it, started if it was not. Behind
            // the lagging adapter it shows a lost link throughout.
            if (!w.running() && !GetParam().slowAdapter)
                w.start->trigger();
            if (w.running() && !GetParam().slowAdapter) {
                const int before = busValues;
                QTest::qWaitFor(
                    [&] {
                        CheckRecordedValues();
                        return busValues >= before + 8 || !w.running();
                    },
                    1500);
            }
            CheckRecordedValues(true);
            if (trace)
                std::printf("   %d DC bus values drawn\n", std::exchange(busValues, 0));
            if (last && GetParam().pullDevice) {
                // The device goes while a reply is awaited: the window must have a drive to read.
                if (table.size() < 2 && w.scan->isEnabled())
                    ScanAgain(w.scan);
                PullTheDevice(w);
            }
            // Closed by its Exit, Escape or the Exit command while a reply is awaited.
            const int how = Pick(3);
            Act(
                [&w, &d, how] {
                    if (how == 0)
                        QTest::keyClick(&d, Qt::Key_Escape);
                    else
                        w.close->trigger();
                },
                how == 2);
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, SettleMs)) << "the window stays";
            status = nullptr;
            monitor = nullptr;
            trend = nullptr;
            busCharts.clear();
            return 0;
        };
        Go(station, entry);
        AwaitCommands();
        user.handlers.erase(name);
        // The keypad goes with the window, whatever it could not send (that is told in a message).
        EXPECT_TRUE(QTest::qWaitFor([] { return !OPERATOR->isVisible(); }, SettleMs))
            << "the keypad stays on its own: " << OPERATOR->CMDLABEL->text().toStdString();
        Check("window closed");
    }

    Window Open(Reader kind, QDialog &d, int station) {
        Window w;
        w.dialog = &d;
        const int other = OtherStation(station);
        switch (kind) {
        case Reader::Status: {
            auto &s = static_cast<TStatFault &>(d);
            status = &s;
            w = {&d,
                 s.StartStat,
                 s.STOPB,
                 s.CloseB,
                 s.DigitalOperator1,
                 s.ScanNetw,
                 s.SHOWNW,
                 [&s] { return s.LoopRunning(); },
                 [&s](int n) { Choose(s.NODE1, n); }};
            if (!s.Repeat1->isChecked() && Chance(70))
                QTest::mouseClick(s.Repeat1, Qt::LeftButton, {}, QPoint(4, s.Repeat1->height() / 2));
            break;
        }
        case Reader::Monitor: {
            auto &m = static_cast<TMoni &>(d);
            monitor = &m;
            w = {&d,
                 m.StartB,
                 m.StopB,
                 m.ExitButton,
                 m.DigitalOperator1,
                 m.ScanNetw,
                 m.SHOWNW,
                 [&m] { return m.LoopRunning(); },
                 [&m](int n) { Choose(m.Node[1], n); }};
            if (!quietSeen) {
                // No monitor used, no keypad: the panel rests and the line stays quiet.
                quietSeen = true;
                for (int n = 1; n <= 4; ++n)
                    m.MonSig[size_t(n)]->setCurrentIndex(-1);
                m.StartB->trigger();
                ExpectQuiet("a monitor panel with nothing to read");
            }
            const int frequency =
                m.MonSig[1]->findText(QStringLiteral("Output Frequency"), Qt::MatchContains);
            m.MonSig[1]->setCurrentIndex(frequency);
            const bool both = Chance(50);
            if (both) {
                m.MonSig[2]->setCurrentIndex(frequency);
                Choose(m.Node[2], other);
            }
            // A value the drives hold constant, read among the others; the other drive's only when
            // the panel shows it anyway, so that the panel's stations stay as they were.
            const int bus = m.MonSig[3]->findText(QStringLiteral("DC Bus Voltage"), Qt::MatchContains);
            EXPECT_GE(bus, 0);
            m.MonSig[4]->setCurrentIndex(-1);
            for (const auto &[n, s] : {std::pair{3, station}, std::pair{4, other}}) {
                if (n == 4 && !both)
                    break;
                m.MonSig[size_t(n)]->setCurrentIndex(bus);
                Choose(m.Node[size_t(n)], s);
                WatchTheBus(
                    n == 3 ? "monitor 3" : "monitor 4",
                    [&m, n] {
                        return m.Meters[size_t(n)].CHART ? m.Meters[size_t(n)].CHART->Data().get() : nullptr;
                    },
                    0, [&m, n] { return int(m.SlotStation(n)); });
            }
            break;
        }
        case Reader::Trend: {
            auto &o = static_cast<TOscilloscope &>(d);
            trend = &o;
            w = {&d,
                 o.Start1,
                 o.Stop1,
                 o.CloseB,
                 o.Keypad1,
                 o.ScanNetw,
                 o.SHOWNW,
                 [&o] { return o.Acquiring(); },
                 [&o](int n) { Choose(o.NODE[1], n); }};
            const int frequency = o.Signal[1]->findText(QStringLiteral("Output Freq"), Qt::MatchContains);
            o.Signal[1]->setCurrentIndex(frequency);
            Choose(o.NODE[1], station);
            if (Chance(50)) {
                o.Signal[2]->setCurrentIndex(frequency);
                Choose(o.NODE[2], other);
            }
            // A value the drives hold constant, read among the others; drawn as the sim has it.
            o.RealVal->setChecked(true);
            const int bus = o.Signal[3]->findText(QStringLiteral("DC Bus Voltage"), Qt::MatchContains);
            EXPECT_GE(bus, 0);
            for (const auto &[n, s] : {std::pair{3, station}, std::pair{4, other}}) {
                o.Signal[size_t(n)]->setCurrentIndex(bus);
                Choose(o.NODE[size_t(n)], s);
                WatchTheBus(
                    n == 3 ? "trend channel 3" : "trend channel 4", [&o] { return o.Buffer().get(); }, n - 1,
                    [&o, n] { return StationOf(o.NODE[size_t(n)]->currentText()); });
            }
            break;
        }
        }
        if (Chance(60))
            Act([&w] { w.start->trigger(); }, false);
        if (Chance(60) && w.keypad->isEnabled()) {
            // The keypad beside it, on the other station.
            Act([&w] { w.keypad->trigger(); }, Chance(60));
            EXPECT_TRUE(QTest::qWaitFor([] { return OPERATOR->isVisible(); }, SettleMs)) << "no keypad";
            Choose(OPERATOR->NODE1, other);
        }
        return w;
    }

    // The adapter pulled out while a reply is awaited, a reader and perhaps the keypad running.
    void PullTheDevice(Window &w) {
        SCOPED_TRACE("device pulled");
        if (!w.running())
            w.start->trigger();
        user.abortErrors = true;
        sim->SetRequestHook(nullptr);
        const QString device = sim->DevicePath();
        const bool pulled = ActWhileAReplyIsAwaited([this] { sim.reset(); }, SettleMs, main->Line());
        if (!pulled)
            sim.reset();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !main->Line().PortOpen() && !CommOnline; }, SettleMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [this, &device] {
                return user.Shown.join('\n').contains(
                    QStringLiteral("The serial device %1 is no longer available").arg(device));
            },
            SettleMs))
            << user.Shown.join('|').toStdString();
        EXPECT_TRUE(main->StatusPanel1->text().contains(QStringLiteral("OFFLINE")))
            << main->StatusPanel1->text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.running(); }, SettleMs)) << "the window's loop ends";
        ExpectQuiet("after the device went");
        EXPECT_EQ(writtenAfterLoss, 0) << "a write after the device reported it is gone";
        // A click on the window's Start meets a closed port.
        w.start->trigger();
        QTest::qWait(200);
        EXPECT_EQ(writtenAfterLoss, 0);
    }

    unsigned seed = 0;
    const bool trace = !qEnvironmentVariableIsEmpty("K7_LINE_TRACE");
    QElapsedTimer clock;
    std::mt19937 random;
    std::unique_ptr<drivesim::DriveSim> sim;
    ProgramWindows main;
    QByteArray oldTmp;
    LineUser user;
    TStatFault *status = nullptr;
    TMoni *monitor = nullptr;
    TOscilloscope *trend = nullptr;
    std::set<int> shownBefore;
    std::set<int> table{StationA, StationB}; // the network the last scan found
    std::map<int, bool> heldAtScan;          // whose replies the adapter held as the scan began
    std::function<void(bool)> scanLine;      // the line as the scan has it, and back
    std::map<int, quint16> dcBus;
    std::vector<BusChart> busCharts;
    int busValues = 0;
    size_t seen = 0, scanFrom = 0;
    int issued = 0;
    int writtenAfterLoss = 0;
    bool scanned = false, scanStep = false, goParameters = false, quietSeen = false;
    // Replies still to come with noise (a broken copy first, or stray bytes behind).
    std::shared_ptr<std::atomic<int>> noisy = std::make_shared<std::atomic<int>>(0);
};

} // namespace

TEST_P(WholeLine, EveryClickIsServedOnTheStationItsWindowShows) {
    LateReplies();
    ASSERT_NO_FATAL_FAILURE(OnlineAndScan());
    const int episodes = GetParam().episodes;
    for (int e = 0; e < episodes && !HasFatalFailure(); ++e) {
        SCOPED_TRACE("window " + std::to_string(e));
        if (e > 0 && Chance(60))
            MainWindowStep();
        LiveWindow(Reader((e + int(seed)) % 3), e == episodes - 1); // the seed picks the first
    }
    EXPECT_EQ(KeypadOutcomes(), issued);
    EXPECT_EQ(writtenAfterLoss, 0);
    if (!GetParam().pullDevice) {
        EXPECT_TRUE(CommOnline);
    }
}

INSTANTIATE_TEST_SUITE_P(Line, WholeLine,
                         ::testing::Values(LineRun{"LateReplies", 11u, false, 4, false},
                                           LineRun{"LateRepliesDevicePulled", 29u, false, 3, true},
                                           LineRun{"SlowAdapter", 8u, true, 2, false}),
                         [](const auto &info) { return std::string(info.param.name); });
