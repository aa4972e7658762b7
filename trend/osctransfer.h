#pragma once
// The choice that opens a playback: the last recording, a trend file from disk, or nothing.
#include <QDialog>

class QPushButton;

class TOSCTRANSFER : public QDialog {
    Q_OBJECT
public:
    explicit TOSCTRANSFER(QWidget *parent = nullptr);
    ~TOSCTRANSFER() override;

    enum Choice { Cancelled = 0, LastRecording = 1, FromDisk = 2 };

    QPushButton *OpenFromDisk = nullptr, *LastRecordingButton = nullptr, *CancelButton = nullptr;
};

// The window made on first use.
extern TOSCTRANSFER *OSCTRANSFER;

// Shows the choice modally: 0 cancelled or closed, 1 the last recording, 2 a file from disk.
int ShowTrendFileDialog();
