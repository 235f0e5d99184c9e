/*
 * Reruns the search when the query, the account's connection or the Search object changes. Nothing
 * starts before componentComplete(), so the properties QML sets initially lead to one search
 * instead of several.
 */
#include "SearchTask.h"

SearchTask::SearchTask(QObject *parent)
    : QObject(parent)
{
    connect(this, &SearchTask::keyChanged, this, [this] {
        if (m_complete)
            restart();
    });
}

void SearchTask::setSearch(Search *search)
{
    if (m_search == search)
        return;
    // The previous account must no longer raise keyChanged once another Search is set.
    QObject::disconnect(m_connection);
    m_search = search;
    if (search)
        m_connection = connect(search->account(), &Account::connectedChanged, this, &SearchTask::keyChanged);
    emit searchChanged();
    if (m_complete)
        restart();
}

void SearchTask::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    emit keyChanged();
}

QString SearchTask::key() const
{
    const bool connected = m_search && m_search->account()->connected();
    return m_query + (connected ? QStringLiteral("true") : QStringLiteral("false"));
}

void SearchTask::componentComplete()
{
    m_complete = true;
    restart();
}

void SearchTask::restart()
{
    // Without a Search, a run still under way has to be stopped here.
    if (!m_search) {
        m_running.cancel();
        return;
    }
    m_search->search(m_query, m_running.start());
}
