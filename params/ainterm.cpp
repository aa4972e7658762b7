/*
 * Builds the modal picture dialog of the analog input terminals: one scaled image inside a
 * margined layout. The global AINVIEW points at the live instance.
 */
#include "params/ainterm.h"

#include "model/vardrive.h"
#include "platform/picture.h"

#include <QVBoxLayout>

TAINVIEW *AINVIEW = nullptr;

QString PictureFile(const QString &name) {
    return QStringLiteral(":/pictures/") + name;
}

TAINVIEW::TAINVIEW(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AINVIEW"));
    setWindowTitle(QStringLiteral("AIN"));
    setModal(true);
    FormCreate();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    Picture = new TPicture(PictureFile(QStringLiteral("analog_input.svg")), this);
    Picture->setObjectName(QStringLiteral("Image1"));
    col->addWidget(Picture);
    // The extra 24 pixels add back the two 12-pixel margins.
    resize(Picture->sizeHint() + QSize(24, 24));
    AINVIEW = this;
}

TAINVIEW::~TAINVIEW() {
    // Clears the global only if no newer dialog has taken it.
    if (AINVIEW == this)
        AINVIEW = nullptr;
}

void TAINVIEW::FormCreate() {
    ScaleForm(this, 96);
}
