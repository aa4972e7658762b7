#pragma once
// The about box: version, legal notice and the web-site link.
#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *ProgramIcon = nullptr;
    QLabel *Version = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *URL = nullptr; // "ORVI Website"
    QPushButton *CloseB = nullptr;

    // Caption, version and the web-site address.
    void FormShow(const QString &webSite);
    void URLClick();

private:
    QString webSite_;
};

// Creates the about box, shows it modally and frees it.
void ShowAboutBox(QWidget *parent, const QString &webSite);
