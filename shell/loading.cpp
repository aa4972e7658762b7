/*
 * A frameless splash window, centred on the primary screen, that paints its own picture. On
 * creation it records in the globals CommandLineFile and CommandLineFileExists whether the command
 * line names an existing file. The constructor does this check through FormCreate after sizing and
 * placing the window.
 */
#include "shell/loading.h"

#include "model/vardrive.h"
#include "shell/menu2.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <cmath>

QString JoinCommandLine(const QStringList &arguments) {
    // For example, the arguments "/home/a/My" and "file.dat" give "/home/a/My file.dat". Two
    // adjacent blanks in the real path come back as one.
    return arguments.join(QLatin1Char(' '));
}

TLOADING::TLOADING(const QStringList &arguments, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("LOADING"));
    setFixedSize(500, 275);
    // primaryScreen can be null; the window then stays at its default position.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate(arguments);
}

TLOADING::~TLOADING() = default;

void TLOADING::FormCreate(const QStringList &arguments) {
    // Reset first, so with no arguments the flag is false while CommandLineFile keeps its earlier
    // value.
    CommandLineFileExists = false;
    if (!arguments.isEmpty()) {
        CommandLineFile = JoinCommandLine(arguments);
        // Only a regular file counts; a folder or a missing path leaves the flag false.
        CommandLineFileExists = QFileInfo(CommandLineFile).isFile();
    }
}

void TLOADING::paintEvent(QPaintEvent *) {
    // Drawn with the application's own font and one large size of it: every other face or size
    // would cost the start-up a font lookup of its own.
    QPainter p(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x0b, 0x3d, 0x91));
    sky.setColorAt(1, QColor(0x02, 0x12, 0x35));
    p.fillRect(rect(), sky);
    // A sine wave across the picture: what the drive puts out.
    QPolygonF wave;
    for (int x = 0; x <= width(); x += 10)
        wave << QPointF(x, 190 + 28 * std::sin(x / 38.0));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x4f, 0xc3, 0xf7, 160), 3));
    p.drawPolyline(wave);
    // Antialiasing is turned off again so the text and frame are drawn without it.
    p.setRenderHint(QPainter::Antialiasing, false);

    p.setPen(Qt::white);
    QFont title = font();
    title.setPixelSize(56);
    p.setFont(title);
    p.drawText(QRect(30, 36, width() - 60, 76), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("K7 Link"));
    p.setFont(font());
    p.drawText(QRect(34, 112, width() - 60, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Drive commissioning software"));
    p.drawText(QRect(34, height() - 36, width() - 68, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    // Uses the same rectangle as "Loading..." but aligned right, so both texts share the bottom
    // line.
    p.drawText(QRect(34, height() - 36, width() - 68, 22), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Version ") + ProgramVersion);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // Adjusted by -1 so the right and bottom edges of the 1-pixel frame fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
