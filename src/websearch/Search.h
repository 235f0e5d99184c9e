#pragma once

#include "Account.h"
#include "Records.h"
#include "SongList.h"
#include "shared/Cancellation.h"
#include "shared/Problem.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>
#include <utility>

// The catalogue search as the search view runs it: one query at a time against the Web API, with
// the access token of its account, the pauses the service asks for, the songs found, and the
// line under the search field. One lives for the whole process; everything happens on the GUI
// thread.
class Search : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the one Search.")
    // The connection the search asks for its access token; the settings sign in with it.
    Q_PROPERTY(Account *account READ account CONSTANT)
    // The one line the view shows under the search field: whatever the search or its account
    // said last. A new search, and the end of a connection, clear it.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The found songs as the result list shows them.
    Q_PROPERTY(SongList *songs READ songs CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The service refuses search for now (denied, a pause asked for, a server error): the view
    // offers the search in Spotify itself meanwhile.
    Q_PROPERTY(bool refused READ refused NOTIFY refusedChanged)

public:
    // Searches the Web API's published host with account, which outlives the search.
    explicit Search(Account *account, QObject *parent = nullptr);
    // Searches webApi instead.
    Search(Account *account, const QUrl &webApi, QObject *parent = nullptr);

    Account *account() const { return m_account; }
    QString message() const { return m_message; }
    SongList *songs() const { return m_songs; }
    bool loading() const { return m_loading; }
    bool refused() const { return m_refused; }

    // Reads the time from now instead of the system clock: the service's pauses are kept on the
    // wall clock too.
    void setWallClock(Account::WallClock now) { m_now = std::move(now); }

    // How long a search request may take from its start (30 seconds unless set).
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_requestDeadline = deadline; }

    // One search as the view runs it: cancelling cancel ends it without publishing.
    QCoro::Task<void> search(QString text, CancelToken cancel);
    // For views that cannot hold a token: cancels the previous search started here, then searches.
    Q_INVOKABLE void search(const QString &text);

signals:
    void messageChanged();
    void loadingChanged();
    void refusedChanged();

private:
    struct Answer;
    QCoro::Task<Answer> ask(QString query, QString access, CancelToken cancel);
    Reading<QList<Song>> judge(const Answer &answer, bool &refused);
    void hold(std::optional<std::chrono::milliseconds> wait, const QString &message);
    bool holding() const;
    void dropConnection();
    bool isCurrent(qint64 snapshot, const CancelToken &token) const;

    void setMessage(const QString &message);
    void setLoading(bool loading);
    void setRefused(bool refused);

    Account *const m_account;
    QString m_message;
    SongList *const m_songs = new SongList(this);
    bool m_loading = false;
    bool m_refused = false;

    qint64 m_generation = 0;
    const QUrl m_webApi;
    std::chrono::milliseconds m_requestDeadline;
    CancelToken m_viewSearch;
    // The service asked for no searches before this, on both clocks: the pause is over when either
    // says so, after a suspend as after the wall clock was set back.
    QDeadlineTimer m_rateLimit;
    qint64 m_holdUntil;
    Account::WallClock m_now;
    QString m_holdMessage; // what a search says until then
};
