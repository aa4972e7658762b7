// Report export: the comparison report of the whole built-in parameter set written in each of
// the eleven formats, and the PDF writer's time against painting the same pages into an image.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "params/report.h"
#include "platform/messages.h"
#include "tools/bench/bench.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {
// Every prompt answered at once: the figures are the writers', not a person's.
class SilentMessages : public IMessages {
public:
    MsgResult Show(MsgKind, const QString &, MsgButtons) override { return MsgResult::OK; }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &, const QString &) override { return 0; }
};

// Every parameter's drive value differs from program memory: list values by another text of
// their list, numbers by one.
void DriveDiffersEverywhere() {
    for (int i = 1; i <= ParamCount; ++i) {
        ParamRec &r = *ParamList[size_t(i)];
        const float program = r.ModeValues[size_t(ControlMode & 3)];
        r.TransferValue = program + 1;
        if (r.EditType == 1)
            for (int c = 1; c <= r.ChoiceCount; ++c)
                if (ChoiceValue(r, c) != std::lround(program)) {
                    r.TransferValue = float(ChoiceValue(r, c));
                    break;
                }
    }
}

double MedianMs(int runs, const std::function<bool()> &once) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!once())
            return -1;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

bool RunExport(const BenchOptions &) {
    SilentMessages silent;
    SetMessages(&silent);
    InitControlTables();
    DriveDiffersEverywhere();
    OverviewReportSource source;
    source.Kind = OverviewDifferences;
    source.DriveDriveType = DriveType;
    auto content = [&] {
        TOVRV form;
        form.Build(source, QStringLiteral("bench"));
        form.SetDateTimeFooter();
        return form.Content();
    };
    const ReportContent report = content();
    QTemporaryDir dir;
    const int runs = 7;
    bool ok = dir.isValid();
    PrintFigure(QStringLiteral("export_rows"), double(report.Rows.size()));
    PrintFigure(QStringLiteral("export_pages"), ReportLayout(report).PageCount());
    double pdfMs = 0;
    for (const OverviewExportFormat &f : OverviewExportFormats()) {
        const QString file = dir.filePath(QStringLiteral("report") + QLatin1String(f.Extension));
        // Rows, pages and file, as an export from the overview window makes them.
        const double ms =
            MedianMs(runs, [&] { return ExportReport(ReportLayout(content()), f.Format, file); });
        ok = ok && ms >= 0;
        QString ext = QString::fromLatin1(f.Extension).mid(1).toLower();
        if (f.Format == ReportFormat::Xhtml)
            ext = QStringLiteral("xhtml");
        PrintFigure(QStringLiteral("export_%1_ms").arg(ext), ms);
        if (f.Format == ReportFormat::Pdf)
            pdfMs = ms;
    }
    const double imageMs = MedianMs(runs, [&] {
        const ReportLayout layout(content());
        QImage page(ReportLayout::PagePixels(96).toSize(), QImage::Format_RGB32);
        for (int i = 0; i < layout.PageCount(); ++i) {
            page.fill(Qt::white);
            QPainter p(&page);
            layout.PaintPage(p, i, 96, 96);
        }
        return !page.isNull();
    });
    PrintFigure(QStringLiteral("export_image_paint_ms"), imageMs);
    PrintFigure(QStringLiteral("export_pdf_ratio"), imageMs > 0 ? pdfMs / imageMs : 0);
    SetMessages(nullptr);
    InitControlTables();
    return ok;
}

BenchRegistrar registerExport{"export", RunExport};
} // namespace
