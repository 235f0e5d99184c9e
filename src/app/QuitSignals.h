#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in a terminal, a closed terminal)
// into an ordinary quit of the event loop, so what is still pending, such as the panel's frame
// after a move, is written and the bus name is given back as on any other quit. A second such
// signal while the first is being handled ends the program the default way.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

private:
    QSocketNotifier *m_notifier = nullptr;
};
