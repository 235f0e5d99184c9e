#pragma once

#include "shared/Cancellation.h"
#include "websearch/Search.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration>

// The search view's one search: keyed by the field's text and whether the Web search is
// connected (both notify only when they change). Each change of that key cancels the running
// search and starts one with the text as typed, so a burst of keystrokes ends in one request.
// Going away cancels it too.
class SearchTask : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Search *search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString key READ key NOTIFY keyChanged)

public:
    explicit SearchTask(QObject *parent = nullptr);

    Search *search() const { return m_search; }
    void setSearch(Search *search);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // The text followed by "true" or "false" for the connection.
    QString key() const;

    void classBegin() override { }
    void componentComplete() override;

signals:
    void searchChanged();
    void queryChanged();
    void keyChanged();

private:
    void restart();

    QPointer<Search> m_search;
    QMetaObject::Connection m_connection;
    QString m_query;
    bool m_complete = false;
    LatestRun m_running;
};
