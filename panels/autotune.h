#pragma once
// The auto tuning window: starts the drive's motor auto tuning and, while it runs, shows whether
// the drive runs and two signals of the user's choice. It polls at its own pace as a poller of the
// link scheduler, so its reads never overlap a keypad pass.
#include "link/scheduler.h"
#include "model/records.h"
#include "panels/liveframe.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class Led;
class SevenSegmentDisplay;

// A signal word as the auto tuning displays show it.
struct TuningValue {
    double Value = 0;
    int Decimals = 0;
    QString Text;
};

// The value of raw word `raw` of signal `rec`, also kept in the record's value of the control
// mode. Empty where a rated current of 0 or less would be divided by.
std::optional<TuningValue> DecodeTuningMonitor(ParamRec &rec, Word raw);

class TAutoT : public QDialog, public LinkPoller {
    Q_OBJECT
public:
    // A window made at start-up builds its controls when it is first shown; one made for a use
    // builds them at once.
    enum class Build { Now, AtFirstShow };
    explicit TAutoT(LinkScheduler &scheduler, QWidget *parent = nullptr, Build build = Build::Now);
    ~TAutoT() override;
    void EnsureBuilt();
    bool Built() const { return built_; }
    void setVisible(bool visible) override;

    // ---- Controls, by the names the program knows them by
    QPushButton *SpeedButton1 = nullptr; // Close
    QPushButton *HELP = nullptr;
    QPushButton *SpeedButton2 = nullptr; // Start Auto Tuning
    Led *AUTOTUNE_LED = nullptr;
    QComboBox *MONITOR = nullptr, *MONITOR1 = nullptr;
    SevenSegmentDisplay *DISPLAY1 = nullptr, *DISPLAY2 = nullptr;
    // Where a start command that the drive did not take is told.
    QLabel *CommandState = nullptr;
    // Names the station the window reads and tunes.
    QLabel *StationLabel = nullptr;
    static QString StationText(Word station);

    // ---- State
    bool Ready = false;
    bool StartRequest = false;
    int SignalCount = 0;
    int Alternation = 2; // the signal the last tick read; the next reads the other
    // Item i of both lists is MonitorList[SignalRows[i + 1]].
    std::array<Word, 101> SignalRows{};

    // ---- Handlers
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void HELPClick();
    void FormClose();
    void Timer1Timer(LineTurn &turn);
    void UPDATE_STATUS(LineTurn &turn);
    bool FillTuningMonitorLists(char Group, const QString &SubGroups);

    // Timer1: the window's 50 ms turn on the scheduler.
    void SetTimer1(bool on);
    bool Timer1Enabled() const { return timer1_; }
    static constexpr int Timer1Interval = 50;

    void LinkStep(LineTurn &turn) override { Timer1Timer(turn); }

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the close box: Close

private:
    void BuildWindow();
    // The rows belong to one firmware and control mode; another selection rebuilds them.
    void RefreshRowsIfStale();
    // Whether a step that began when shown_ was `shown` may go on: the window still polls and
    // has not been closed (or closed and shown again) since. A read that waited through a close
    // shows nothing, and nothing more is read.
    bool Polls(quint64 shown) const { return timer1_ && shown == shown_; }
    void ShowSignal(LineTurn &turn, int counter, quint64 shown);
    // Names the drive of the pass; the light and the displays of another drive go dark until this
    // one's are read.
    void ShowStation(Word station);
    void ClearReadings();

    LinkScheduler *scheduler_;
    LiveCaption caption_{*this, QStringLiteral("Auto Tuning")};
    quint64 shown_ = 0;     // counts the shows and the closes
    Word shownStation_ = 0; // the drive the light and the displays were read from
    bool timer1_ = false;
    bool built_ = false;
    int rowsFirmware_ = -1, rowsMode_ = -1;
};

// The main window's Auto Tuning command: the window made at start-up beside `parent` (or, without
// one, a window made for this use), shown modally over `parent`.
void RunAutoTuneWindow(LinkScheduler &scheduler, QWidget *parent);
