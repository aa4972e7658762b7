#pragma once
// Playback of a recording on the trend window's chart: the last recording or a trend file from
// disk, opened with one reading pass whose checked values are kept and plotted, the switch of the
// program's drive model to the file's, the transport (steps, home, the slide bar and automatic
// playback) and the window timer that also keeps the clock, the chart hint and the lights.
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QTimer;
class QToolBar;
class TOscilloscope;

class TTrendPlayback : public QObject {
    Q_OBJECT
public:
    explicit TTrendPlayback(TOscilloscope &window);
    ~TTrendPlayback() override;

    // ---- controls: the transport of the tool bar group "Playback" and the window timer; the slide
    // bar, the speed bar, the clock and the lights are the frame's
    QAction *AutomaticPlayback1 = nullptr, *Forward1 = nullptr, *FastForward1 = nullptr,
            *HomeStartPoint1 = nullptr, *FastReverse1 = nullptr, *Reverse1 = nullptr;
    QToolBar *PlaybackBar = nullptr;
    QTimer *Timer1 = nullptr;

    // ---- state
    int TrendFileSampleCount = 0;
    bool TrendFileHasMilliseconds = false;
    double TrendFileEndTime = -1; // X value of the last sample plotted
    bool TrendAutoPlayback = false;
    double TrendTimeCounter = 0;

    // The time the clock shows; tests set their own.
    std::function<QDateTime()> Clock;

    // ---- routines
    void PlaybackClick();
    // The program's drive model switched to the file's; false when it stays as it was.
    bool SelectDriveForTrendFile();
    void LoadTrendPlayback(const QString &FileName);
    // The file's signals onto the six combos; false (after the file's error question) when one
    // lies outside the catalogue.
    bool RestoreTrendSignals();
    void PlaybackTrendFile(const QString &FileName);
    // The plotting pass over the samples the reading pass kept.
    bool LoadTrendFileData(const QString &FileName, int First, int Last, int Channel);
    void PlotPlaybackSample(int Channel, double Value);

    // ---- transport and timer
    void FASTREVERSE();
    void REVNORMAL();
    void HOME();
    void FWDNORMAL();
    void FASTFORWARD();
    void AUTOMATIC();
    void PLAYBACKBARChange();
    void Timer1Timer();
    int AutoInterval() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The range a channel's signal is plotted with; false when its kind is not plotted.
    bool PlaybackRange(int Channel, double &max, double &min, bool &whole) const;
    void EndAutomatic();
    void SetTransportEnabled(bool on);
    void ProcessEvents(int n, int count, bool force);

    TOscilloscope &w_;
    QElapsedTimer events_;
};
