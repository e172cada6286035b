#pragma once

#include <QApplication>

// The program's application object. Every place where Qt calls the program
// catches its own failures; should one still get out of an event handler,
// a slot or a timer, it ends here, in the log and in a box shown from the
// event loop, instead of leaving through Qt and ending the program.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // How many failures got this far; none in a sound run.
    static int Escaped();

private:
    void Report(const QString &text);
};
