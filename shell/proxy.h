#pragma once
// The proxy through which the update check reaches the internet. The settings live in the settings
// file, except the password: that is kept in the desktop's secret store, or only for the session
// where the desktop has none.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TProxyForm : public QDialog {
    Q_OBJECT
public:
    explicit TProxyForm(QWidget *parent = nullptr);
    ~TProxyForm() override;

    QCheckBox *UseProxy = nullptr;
    QLineEdit *ProxyAddress = nullptr;    // at most 60
    QLineEdit *ProxyPortNumber = nullptr; // at most 5 digits
    QLineEdit *ProxyUsername = nullptr;   // at most 60
    QLineEdit *ProxyPassword = nullptr;   // at most 60, masked
    QLabel *SessionOnlyNote = nullptr;    // shown while there is no secret store
    QPushButton *Cancel = nullptr;
    QPushButton *CtrlOK = nullptr;

    // The secret store's name for the password.
    static const QString PasswordKey;
    static constexpr int DefaultPort = 8080;

    void FormCreate();
    // Fills the controls from the settings (once, at start-up) and hands them to the update check.
    void Load_Proxy_settings();
    void Save_Proxy_settings();
    void Transfer_Settings();
    void CtrlOKClick();
    void CancelClick();
    // Leaving the port field: a number from 1 to 65535; an empty field or 0 gives the default.
    void ProxyPortNumberExit();
    void FormShow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateNote();
    QString key_;
    bool passwordStored_ = false; // the secret store may hold one that an empty field must remove
    bool probed_ = false;
};

// The one window, created at start-up.
extern TProxyForm *ProxyForm;
// Shows it modally (Program Setup's and the first run's "Use Proxy Server").
void ShowProxyForm();
