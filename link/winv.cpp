/*
 * Builds the drive recognition dialog: a painted drive beside a grid with model and
 * software-version labels, a "Hide Dialog" box and a Close button. Both labels start as "-" and
 * are public, so other code can fill them in. The constructor registers the window in the global
 * WinV, and the destructor clears it only while it still points to this window. Close stores the
 * inverted box state both in the settings and in OptScanInfoDialog, then accepts the dialog.
 */
#include "link/winv.h"

#include "model/vardrive.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TWinV *WinV = nullptr;

namespace {
// A drive seen from the front: housing, display and keypad.
class DrivePicture : public QWidget {
public:
    // The fixed 84×120 size matches the painting coordinates, where the body spans 8..76 by
    // 4..116.
    explicit DrivePicture(QWidget *parent) : QWidget(parent) { setFixedSize(84, 120); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(8, 4, 68, 112);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(QColor(200, 204, 210));
        p.drawRoundedRect(body, 6, 6);
        p.setBrush(QColor(70, 90, 110));
        p.drawRoundedRect(QRectF(16, 14, 52, 34), 3, 3);
        p.setPen(QColor(120, 255, 120));
        QFont f = font();
        f.setBold(true);
        f.setPointSize(9);
        p.setFont(f);
        p.drawText(QRectF(16, 14, 52, 34), Qt::AlignCenter, QStringLiteral("K7"));
        p.setPen(QPen(QColor(60, 60, 60), 1));
        // Two rows of three round keys, with the middle key of the lower row in green.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                p.setBrush(row == 1 && col == 1 ? QColor(40, 160, 60) : QColor(150, 150, 155));
                p.drawEllipse(QRectF(19 + col * 17, 60 + row * 18, 12, 12));
            }
        p.setBrush(QColor(90, 90, 95));
        // Five slots along the bottom, 10 px apart.
        for (int i = 0; i < 5; ++i)
            p.drawRect(QRectF(18 + i * 10, 100, 6, 10));
    }
};
} // namespace

TWinV::TWinV(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WinV"));
    setWindowTitle(QStringLiteral("Automatic drive recognition"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    auto *picture = new DrivePicture(this);
    picture->setObjectName(QStringLiteral("Image1"));
    auto *heading = new QLabel(QStringLiteral("Automatic Scanning Results:"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    DTLABEL = new QLabel(QStringLiteral("-"), this);
    DTLABEL->setObjectName(QStringLiteral("DTLABEL"));
    FVLABEL = new QLabel(QStringLiteral("-"), this);
    FVLABEL->setObjectName(QStringLiteral("FVLABEL"));
    for (QLabel *l : {DTLABEL, FVLABEL}) {
        l->setFont(bold);
        // Plain text keeps a model or version string that contains markup from being rendered as
        // rich text.
        l->setTextFormat(Qt::PlainText);
    }
    ShowDialog = new QCheckBox(QStringLiteral("Hide Dialog"), this);
    ShowDialog->setObjectName(QStringLiteral("ShowDialog"));
    ShowDialog->setToolTip(QStringLiteral("Check to hide dialog next time."));
    CloseB = new QPushButton(QStringLiteral("&Close"), this);
    CloseB->setObjectName(QStringLiteral("CloseB"));
    CloseB->setToolTip(QStringLiteral("Close window"));
    // As the default button, Enter closes the dialog through CloseBClick and so saves the box
    // state.
    CloseB->setDefault(true);
    connect(CloseB, &QPushButton::clicked, this, &TWinV::CloseBClick);

    auto *results = new QGridLayout;
    results->addWidget(heading, 0, 0, 1, 2);
    results->addWidget(new QLabel(QStringLiteral("Model:"), this), 1, 0);
    results->addWidget(DTLABEL, 1, 1);
    results->addWidget(new QLabel(QStringLiteral("Software Version:"), this), 2, 0);
    results->addWidget(FVLABEL, 2, 1);
    results->setColumnStretch(1, 1);
    results->setRowStretch(3, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ShowDialog);
    bottom->addStretch();
    bottom->addWidget(CloseB);
    auto *right = new QVBoxLayout;
    right->addLayout(results, 1);
    right->addLayout(bottom);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addSpacing(8);
    layout->addLayout(right, 1);
    // Fixed border, as large as the results need.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Keeps the right-hand column at least 300 px wide, even when the labels are short.
    right->addStrut(300);
    ScaleForm(this, 96);
    WinV = this;
}

TWinV::~TWinV() {
    // A newer TWinV may already have replaced the global, so it is cleared only while it still
    // points here.
    if (WinV == this)
        WinV = nullptr;
}

void TWinV::CloseBClick() {
    // The box says hide, and the stored flag says show, so a checked box stores false.
    const bool show = !ShowDialog->isChecked();
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    store.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L12"), show);
    FlushSettings(store, QStringLiteral("program setup"));
    // Updating the option as well lets the choice take effect in this session, not only after the
    // settings are read again.
    OptScanInfoDialog = show;
    done(QDialog::Accepted);
}
