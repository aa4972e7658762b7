#pragma once
// The first run's question whether the program may look for newer versions by itself.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TAutoUpdateSelection : public QDialog {
    Q_OBJECT
public:
    explicit TAutoUpdateSelection(QWidget *parent = nullptr);

    QLabel *SoftwareTitle = nullptr;
    QRadioButton *R1 = nullptr; // yes
    QRadioButton *R2 = nullptr; // no, selected at first
    QLabel *URL = nullptr;      // "Use Proxy Server"
    QPushButton *CloseB = nullptr;

    void FormShow();
    void CloseBClick();
    void URLClick();
};
