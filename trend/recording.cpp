// The recorder's commands: Recorder On and Off, the recording file's header and lines as the
// window shows them, Save and the controls a recorder leaves.
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/safesave.h"
#include "platform/system.h"
#include "trend/acquisition.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {
// Shown by RecordingClick when the window was opened online but the link has been lost since.
const QString RecorderOnOffline = QStringLiteral("Recorder On Command is only available ONLINE!\r\r"
                                                 "Connect the drive and go ONLINE from the main window.");

// The one warning for every failure of the recording file: starting a new one, writing a line, or
// closing it.
void TrendFileErrorMessage() {
    MessageDlg(QStringLiteral("TREND RECORDER DATA FILE ERROR!"), MsgKind::Warning, MsgButtons::OK);
}
} // namespace

// Starts a new recording file with the header of the current signal set; on failure, after the
// warning, the window drops back to the recorder-off state.
void TOscilloscope::WriteTrendFileHeader() {
    // Recorder On comes here once the old recording may go: saved, declined or holding nothing.
    if (session_->StartRecording(CurrentTrendFileHeader(), TrendRecordFile::OldFile::MayGo)) {
        POSREADOUT->SetValue(session_->RecordFile.TrendRecordedSamples); // the new file's 0
        return;
    }
    TrendFileErrorMessage();
    // No file to record into: the recorder does not stay armed, and the window is as after Off.
    RecorderOffControls();
}

// Gathers six separate channel values into one sweep, channel 1 first, for the overload below.
void TOscilloscope::WriteTrendSample(double V1, double V2, double V3, double V4, double V5, double V6) {
    WriteTrendSample(TrendBuffer::Sweep{V1, V2, V3, V4, V5, V6});
}

// The session writes the line and reports the outcome; this window only reacts to that outcome.
void TOscilloscope::WriteTrendSample(const TrendBuffer::Sweep &values) {
    ShowWrittenSample(session_->RecordSweep(values));
}

// Failed turns the two recorder buttons back to their off pair. Full only warns and changes no
// control.
void TOscilloscope::ShowWrittenSample(TrendRecordFile::Written written) {
    switch (written) {
    case TrendRecordFile::Written::Line:
        // A run shows the count at its refreshes, not at every sweep.
        if (!Acquiring())
            POSREADOUT->SetValue(session_->RecordFile.TrendRecordedSamples);
        break;
    case TrendRecordFile::Written::Failed:
        TrendFileErrorMessage();
        Recording1->setEnabled(true);
        Recording_off1->setEnabled(false);
        break;
    case TrendRecordFile::Written::Full:
        MessageDlg(QStringLiteral("Trend Recorder is full!"), MsgKind::Warning, MsgButtons::OK);
        break;
    }
}

// A failed close is reported, but no control or flag is changed here.
void TOscilloscope::CloseTrendFile() {
    if (!session_->RecordFile.Close())
        TrendFileErrorMessage();
}

// ---------------------------------------------------------------- recording and saving

void TOscilloscope::Enable_control() {
    // The control set after a stop or when the recorder goes off. The signal combos follow the
    // online state, and the recorder buttons follow TrendRecorderOn.
    const bool online = !TrendOffline;
    Start1->setEnabled(true);
    Stop1->setEnabled(false);
    for (int n = 1; n <= TrendChannels; ++n)
        Signal[size_t(n)]->setEnabled(online);
    PageControl1->widget(ScalingPage)->setEnabled(true);
    for (QAction *a : {SampleRate, CustomSampleRate, ClearB, Playback1, Trigger1, ShowRealValues,
                       NormalModeOn1, CursorModeOn1, ZoomModeOn1, ScrollModeOn1, PrintBtn})
        a->setEnabled(true);
    Recording_off1->setEnabled(session_->TrendRecorderOn);
    Recording1->setEnabled(!session_->TrendRecorderOn);
    // With the recorder on, these three keep whatever state they had; nothing here disables them.
    if (!session_->TrendRecorderOn)
        for (QAction *a : {SaveRecord1, Export1, CopytoClipboard1})
            a->setEnabled(true);
    // The keypad belongs to a run; RunningControls turns it on again.
    Keypad1->setEnabled(false);
}

void TOscilloscope::PlaybackClick() {
    // The demo would go on plotting its own points into the file's chart.
    if (TrendDemoActive) {
        StopDemo();
        FormShow();
    }
    TrendPlayer->PlaybackClick();
}

void TOscilloscope::RecordingClick() {
    // StopAutoPlayback is tested before the call because it may be empty.
    if (StopAutoPlayback)
        StopAutoPlayback();
    if (TrendOffline) {
        MessageDlg(QStringLiteral("Option not active, playback mode only!"), MsgKind::Information,
                   MsgButtons::OK);
        return;
    }
    // A link lost since the window opened: there is nothing to record until the program is online.
    if (!CommOnline) {
        FollowPort();
        MessageDlg(RecorderOnOffline, MsgKind::Information, MsgButtons::OK);
        return;
    }
    // Index 0 on every combo counts as no signal chosen.
    bool chosen = false;
    for (int n = 1; n <= TrendChannels; ++n)
        chosen = chosen || Signal[size_t(n)]->currentIndex() > 0;
    if (!chosen) {
        MessageDlg(QStringLiteral("No signal(s) selected!"), MsgKind::Information, MsgButtons::OK);
        return;
    }
    // The buttons stay locked during the save question below; arm or stayOff then settles them.
    for (QAction *a : {SaveRecord1, Export1, CopytoClipboard1, Stop1, Recording1})
        a->setEnabled(false);
    Playback1->setEnabled(true);
    Start1->setEnabled(true);
    for (int n = 1; n <= TrendChannels; ++n)
        Signal[size_t(n)]->setEnabled(false);

    // The recorder is marked on before the header is written, so a header failure's
    // RecorderOffControls clears the mark again.
    auto arm = [this] {
        session_->TrendRecorderOn = true;
        Recording1->setEnabled(false);
        Recording_off1->setEnabled(true);
        WriteTrendFileHeader();
    };
    // Enable_control runs while TrendRecorderOn still holds its old value; the lines after it
    // override the recorder buttons it set.
    auto stayOff = [this] {
        Enable_control();
        session_->TrendRecorderOn = false;
        for (QAction *a : {Recording1, Playback1, Start1})
            a->setEnabled(true);
        for (int n = 1; n <= TrendChannels; ++n)
            Signal[size_t(n)]->setEnabled(true);
        Recording_off1->setEnabled(false);
        Stop1->setEnabled(false);
    };

    // The existence flag is refreshed from disk each time. An empty path, a deleted file, or a
    // file with nothing recorded since its last save arms at once, without a question.
    const QString path = session_->RecordFile.Path();
    session_->RecordFile.TrendRecordFileExists = !path.isEmpty() && QFileInfo::exists(path);
    if (!session_->RecordFile.TrendRecordFileExists || !session_->RecordFile.TrendDataRecorded) {
        arm();
        return;
    }
    // Yes saves and then arms, unless the save is cancelled or fails. No arms over the old
    // recording. Cancel, or any other answer, leaves the recorder off.
    switch (MessageDlg(QStringLiteral("Save previous recording?"), MsgKind::Confirmation,
                       MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
        // The file is closed before SaveScopeFile1 reads it back.
        if (session_->RecordFile.TrendRecordFileOpen)
            CloseTrendFile();
        // A recording that was not saved stays; so does its mark, and the recorder stays off.
        if (!SaveScopeFile1()) {
            stayOff();
            return;
        }
        arm();
        break;
    case MsgResult::No:
        if (session_->RecordFile.TrendRecordFileOpen)
            CloseTrendFile();
        arm();
        break;
    default:
        stayOff();
        break;
    }
}

// The controls go to their off state before the close, so a close failure's warning appears with
// the window already as after Off.
void TOscilloscope::Turn_record_off() {
    if (StopAutoPlayback)
        StopAutoPlayback();
    RecorderOffControls();
    CloseTrendFile();
}

void TOscilloscope::RecorderOffControls() {
    session_->TrendRecorderOn = false;
    Enable_control();
    Recording1->setEnabled(true);
    Recording_off1->setEnabled(false);
    for (QAction *a : {Playback1, Start1, SaveRecord1, Export1, CopytoClipboard1})
        a->setEnabled(true);
    for (int n = 1; n <= TrendChannels; ++n)
        Signal[size_t(n)]->setEnabled(true);
    Stop1->setEnabled(false);
}

// Copies the current recording file to a name the user picks, forcing the .K7O extension. It
// returns true only when the copy was written, and only then clears the unsaved mark. The name
// offered is the last file name, else the project name, else a fixed default.
bool TOscilloscope::SaveScopeFile1() {
    const QString proposed = !CurrentFileName.isEmpty() ? CurrentFileName
                             : !ProjectName.isEmpty()   ? ProjectName
                                                        : QStringLiteral("K7PROJECT.K7O");
    QString name = Messages().SaveFileName(QStringLiteral("Save File"), proposed,
                                           QStringLiteral("K7 Trend Recorder Files (*.K7O)"), QString());
    // A cancelled save keeps the recording's unsaved mark, so it is offered again.
    if (name.isEmpty())
        return false;
    const QString extension = QStringLiteral(".K7O");
    // A dot counts only after the last slash. For /data/run.v2/trace the dot lies in a folder
    // name, so nothing is cut and the result is /data/run.v2/trace.K7O.
    const int nameStart = int(name.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= nameStart) {
        // The comparison is case-sensitive, and a bare trailing dot skips the warning. Either way
        // everything from the dot on is replaced: trace.k7o and trace. both become trace.K7O.
        if (name.mid(dot) != extension && name.size() > dot + 1)
            MessageDlg(
                QStringLiteral("The Extension specified does not match the trend recorder's file extension, "
                               "the program will automatically update the specified extension to the "
                               "correct extension."),
                MsgKind::Warning, MsgButtons::OK);
        name.truncate(dot);
    }
    name += extension;
    // The replace question is asked about the final name, after the extension change, so it
    // concerns the file actually written.
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return false;

    // The recording stays where it is and the saved file gets the same bytes and time: the
    // target is written beside itself and put in place only when complete.
    const QString source = session_->RecordFile.Path();
    QFile in;
    // An empty source path, or a source that does not open, counts as a save error.
    bool ok = !source.isEmpty() && OpenRegularFile(in, source);
    QByteArray bytes;
    QDateTime recorded;
    if (ok) {
        bytes = in.readAll();
        // The source's modification time is taken now so that the copy can be given it after
        // writing.
        recorded = QFileInfo(source).lastModified();
        ok = in.error() == QFileDevice::NoError;
        in.close();
    }
    if (ok)
        ok = SaveFileSafely(name, bytes);
    if (!ok) {
        MessageDlg(QStringLiteral("Error saving Trend Recorder file!"), MsgKind::Warning, MsgButtons::OK);
        return false;
    }
    // The time is set through a handle opened for Append, which leaves the contents unchanged. If
    // that handle does not open, the copy keeps its new time and the save still succeeds.
    QFile saved(name);
    if (recorded.isValid() && saved.open(QIODevice::Append))
        saved.setFileTime(recorded, QFileDevice::FileModificationTime);
    // Only a completed copy clears the mark, so the next Recorder On no longer asks to save.
    session_->RecordFile.TrendDataRecorded = false;
    return true;
}

void TOscilloscope::SaveRecordClick() {
    if (StopAutoPlayback)
        StopAutoPlayback();
    // There is nothing to save when no file exists or nothing new has been recorded since the last
    // save.
    if (!session_->RecordFile.TrendRecordFileExists || !session_->RecordFile.TrendDataRecorded) {
        MessageDlg(QStringLiteral("No recording to save!"), MsgKind::Information, MsgButtons::Yes);
        return;
    }
    if (MessageDlg(QStringLiteral("Save recording?"), MsgKind::Information, MsgButtons::YesNo) !=
        MsgResult::Yes)
        return;
    if (session_->RecordFile.TrendRecordFileOpen)
        CloseTrendFile();
    // The result is not needed here: a cancel or a failure keeps the unsaved mark for the next
    // prompt.
    SaveScopeFile1();
}
