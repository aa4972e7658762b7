#pragma once
// The report preview: the pages of a report, zoomed to fit, with page and zoom controls and a
// Print button that prints on the default printer or, where the machine has none, to a PDF file.
#include "platform/report.h"

#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <memory>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QToolButton;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    TReportPreview(const ReportPages &layout, const QString &caption, QWidget *parent = nullptr);
    // A preview that keeps the pages it shows, for a preview that outlives the command opening it.
    TReportPreview(std::unique_ptr<const ReportPages> pages, const QString &caption,
                   QWidget *parent = nullptr);
    ~TReportPreview() override;

    QPrintPreviewWidget *Preview = nullptr;
    QToolButton *PrintB = nullptr;
    QToolButton *SaveB = nullptr;
    QToolButton *CloseB = nullptr;
    QLabel *PageLabel = nullptr;

    // Prints the previewed pages on the application's printer (where the machine has none, to the
    // PDF file the user picks), or says why it cannot.
    void PrintBClick();
    // Saves the previewed report in the format its file name's extension names (PDF when it names none);
    // a form saves in the page formats only.
    void SaveBClick();
    const ReportPages &Pages() const { return layout_; }
    // Shows the preview as a window of its own beside its owner, not modal, freed when closed. It
    // stays above its owner until it is closed: a window manager that puts the owner above its
    // other windows when one of the owner's prompts comes and goes would otherwise bury it.
    void ShowBesideOwner();
    // Whether the last Print press printed.
    bool Printed() const { return printed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How long a window manager may take to restack after a click or an activation.
    static constexpr int RestackMs = 120;
    void UpdatePageLabel();
    // Smaller where the screen is smaller, and wholly on it.
    void FitToScreen();
    void RaiseOverOwner();
    QPointer<QWindow> ownerWindow_;
    const ReportPages &layout_;
    std::unique_ptr<const ReportPages> owned_;
    std::unique_ptr<QPrinter> previewPrinter_;
    bool printed_ = false;
};
