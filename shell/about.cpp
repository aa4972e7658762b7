/*
 * Builds and shows the modal about box: a painted emblem on the left, a panel with the name,
 * version, legal notice and a web-site link, and a Close button below. The constructor only lays
 * out the widgets. FormShow must run before the dialog is shown, because it fills the caption and
 * version and stores the address that URLClick opens later. ShowAboutBox does these steps in order
 * for a caller.
 */
#include "shell/about.h"

#include "model/vardrive.h"
#include "platform/messages.h"
#include "shell/help.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The program's own emblem: a drive front with its display.
QPixmap Emblem() {
    // Paints on a transparent 96 by 120 pixmap, so only the drawn shapes show over the dialog; the
    // body is inset 4 pixels, giving an 88 by 112 rounded rectangle.
    QPixmap pm(96, 120);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally across the whole pixmap, from the lighter colour at the top
    // left to the darker one at the bottom right.
    QLinearGradient body(0, 0, 96, 120);
    body.setColorAt(0, QColor(0x37, 0x47, 0x4f));
    body.setColorAt(1, QColor(0x26, 0x32, 0x38));
    p.setPen(QPen(QColor(0x1b, 0x23, 0x28), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 4, 88, 112), 8, 8);
    p.setBrush(QColor(0x10, 0x30, 0x10));
    p.drawRect(QRectF(16, 16, 64, 26));
    p.setPen(QColor(0x66, 0xff, 0x66));
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    // The text is centred in the same 64 by 26 rectangle as the display, so a change to one
    // rectangle needs the same change to the other.
    p.drawText(QRectF(16, 16, 64, 26), Qt::AlignCenter, QStringLiteral("K7"));
    p.setPen(Qt::NoPen);
    const QColor keys[] = {QColor(0x43, 0xa0, 0x47), QColor(0xe5, 0x39, 0x35), QColor(0x90, 0xa4, 0xae)};
    // Three key dots sit 22 pixels apart, centred at x 26, 48 and 70 on y 66, which centres the
    // row on the 96-pixel width.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(keys[i]);
        p.drawEllipse(QPointF(26 + i * 22, 66), 7, 7);
    }
    p.setBrush(QColor(0x90, 0xa4, 0xae));
    p.drawEllipse(QPointF(48, 94), 12, 12);
    return pm;
}
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"), false);
    setObjectName(QStringLiteral("AboutBox"));
    resize(380, 230);
    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(Emblem());
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *name = new QLabel(QStringLiteral("<b>K7 Link Software</b>"), panel);
    Version = new QLabel(panel);
    Version->setObjectName(QStringLiteral("Version"));
    Copyright = new QLabel(QStringLiteral("Copyright (C) ORVI. All rights reserved.\n"
                                          "This program is provided for the commissioning and service of "
                                          "K7 series drives."),
                           panel);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Copyright->setWordWrap(true);
    URL = new QLabel(panel);
    URL->setObjectName(QStringLiteral("URL"));
    URL->setToolTip(QStringLiteral("Click here to visit our website"));
    URL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's own target is ignored; any activation opens the address that FormShow stored.
    connect(URL, &QLabel::linkActivated, this, [this] { URLClick(); });
    auto *info = new QVBoxLayout(panel);
    info->addWidget(name);
    info->addWidget(Version);
    info->addWidget(Copyright);
    info->addStretch(1);
    info->addWidget(URL);

    CloseB = new QPushButton(QStringLiteral("&Close"), this);
    CloseB->setObjectName(QStringLiteral("CloseB"));
    CloseB->setDefault(true);
    connect(CloseB, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    top->addWidget(panel, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CloseB);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

void TAboutBox::FormShow(const QString &webSite) {
    setWindowTitle(QStringLiteral("About ORVI K7 Link Software"));
    Version->setText(QStringLiteral("Version 1.21.00"));
    // Kept for URLClick, which runs later, when the link is activated.
    webSite_ = webSite;
    URL->setText(QStringLiteral("<a href=\"site\">ORVI Website</a>"));
    URL->setEnabled(webSite.startsWith(QLatin1String("https://")));
}

void TAboutBox::URLClick() {
    OpenWebSite(webSite_);
}

void ShowAboutBox(QWidget *parent, const QString &webSite) {
    // The box lives on the stack, so it is freed when this function returns after the dialog has
    // closed.
    TAboutBox box(parent);
    box.FormShow(webSite);
    Messages().RunDialog(box, QStringLiteral("AboutBox"), box.windowTitle());
}
