#pragma once
// The splash window shown while the program builds its windows. Its creation takes the file named
// on the command line.
#include <QStringList>
#include <QWidget>

class TLOADING : public QWidget {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments after the program name.
    explicit TLOADING(const QStringList &arguments, QWidget *parent = nullptr);
    ~TLOADING() override;

    void FormCreate(const QStringList &arguments);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// All arguments joined with one blank each: a path with a blank that the shell split in two.
QString JoinCommandLine(const QStringList &arguments);
