#pragma once
// The main window's picture: a K7 drive, drawn by the program.
#include <QWidget>

class TDrivePicture : public QWidget {
    Q_OBJECT
public:
    explicit TDrivePicture(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {300, 360}; }
    QSize minimumSizeHint() const override { return {150, 180}; }

    // Draws the drive into `area`, keeping its proportions.
    static void Paint(QPainter &p, const QRectF &area);

protected:
    void paintEvent(QPaintEvent *event) override;
};
