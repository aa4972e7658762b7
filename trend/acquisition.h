#pragma once
// The trend recorder's acquisition: a reader of the link scheduler whose every step is one pass,
// the trigger judged before a sweep or one channel's register read, plotted and, at the end of a
// sweep, recorded. The chart and the value labels are drawn a few times a second, while a read is
// on the wire, never after each read.
#include "link/scheduler.h"
#include "model/records.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>

#include <array>
#include <vector>

class QString;
class TOscilloscope;

// The Sample Rate box's item that takes the custom divisor.
constexpr int TrendCustomRateItem = 5;
// The value of a trigger level text (its first 10 characters); 0 for a text that is no number.
double TrendLevelValue(const QString &text);

class TrendAcquisition : public LinkPoller {
public:
    explicit TrendAcquisition(TOscilloscope &window);
    ~TrendAcquisition() override;
    TrendAcquisition(const TrendAcquisition &) = delete;
    TrendAcquisition &operator=(const TrendAcquisition &) = delete;

    // The chart and the labels are drawn at most once in this many milliseconds: smooth to watch,
    // and a small share of the time whatever the chart shows.
    static constexpr int RefreshMs = 50;
    // The recorded-samples count, which a person reads rather than watches, at most this often.
    static constexpr int ReadoutMs = 250;

    // One reference of Start: a register read into the slots of channels first..last.
    struct Reference {
        Word station = 0;
        Word reg = 0;
        float divisor = 1;
        float fallback = 0;
        std::array<float, 7> *target = nullptr;
        int first = 1, last = 1;
    };
    // Starts the run: the references first, one read a step with the error window, then the
    // passes, from channel 1 with the trigger judged first. Without references, the passes at once.
    void Begin(std::vector<Reference> references = {});
    // Ends the run; the chart and the labels show the last values.
    void End();
    bool Running() const { return running_; }
    // From Begin until the last reference has been read.
    bool ReadingReferences() const { return running_ && nextReference_ < references_.size(); }

    void LinkStep(LineTurn &turn) override;
    bool TurnEnded() const override { return turnEnded_; }

    // The station channel n reads now: its node's in network mode, else StationAddress; 0 when
    // that is no station address.
    Word ChannelStation(int n) const;
    QComboBox *NodeCombo(int n) const;

    // Counts since Begin: sweeps whose reads all succeeded, sweeps with a failed read, and the
    // times the chart and the labels were drawn.
    int GoodSweeps() const;
    int FailedSweeps() const;
    int Refreshes() const { return refreshes_; }

    LinkScheduler &Scheduler();

private:
    void ReadReference(LineTurn &turn);
    void BeginPasses();
    bool ShouldEnd() const;
    void Finish();
    bool JudgeTrigger(LineTurn &turn);
    void BeginSweep();
    void ReadChannel(LineTurn &turn, int n);
    // The three references of channel n from `station`, which the channel reads from now on.
    bool ReadChannelReferences(LineTurn &turn, int n, Word station);
    void EndSweep();
    void ShowLinkLost(bool lost);
    void RefreshIfDue();
    void Refresh(bool last = false);

    TOscilloscope &w_;
    bool running_ = false;
    bool turnEnded_ = true;
    bool sweepOpen_ = false;   // channel 1 of this sweep had the gate open
    bool sweepFailed_ = false; // a read of this sweep failed
    // A read of this sweep came from a node no longer picked: the sweep is neither shown whole nor
    // recorded.
    bool sweepMixed_ = false;
    int channel_ = 6; // the channel of the last pass; after 6 comes a new sweep
    bool chartBracket_ = false;
    std::array<bool, 7> labelDue_{};
    bool refreshDue_ = false;
    QElapsedTimer sinceRefresh_, sinceReadout_;
    int refreshes_ = 0;
    int shownSamples_ = 0; // the recorded-samples count the readout shows
    std::array<bool, 7> noStationSaid_{};
    std::array<QPointer<QComboBox>, 7> nodes_{};
    std::array<Word, 7> refsStation_{}; // the node each channel's references were read from
    std::vector<Reference> references_;
    size_t nextReference_ = 0;
};
