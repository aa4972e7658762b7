#pragma once
// The picture window of the analog input terminals, shown from the quick setup.
#include <QDialog>

class TPicture;

class TAINVIEW : public QDialog {
    Q_OBJECT
public:
    explicit TAINVIEW(QWidget *parent = nullptr);
    ~TAINVIEW() override;

    TPicture *Picture = nullptr;

    void FormCreate();
};

extern TAINVIEW *AINVIEW;

// The program's drawings, compiled in; each is ":/pictures/" + its file name.
QString PictureFile(const QString &name);
