#include "SearchTask.h"

void SearchTask::setSearch(Search *search)
{
    if (m_search == search)
        return;
    QObject::disconnect(m_connection);
    m_search = search;
    if (search)
        m_connection = connect(search, &Search::connectedChanged, this, &SearchTask::keyMayHaveChanged);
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
    keyMayHaveChanged();
}

QString SearchTask::key() const
{
    const bool connected = m_search && m_search->connected();
    return m_query + (connected ? QStringLiteral("true") : QStringLiteral("false"));
}

void SearchTask::componentComplete()
{
    m_complete = true;
    restart();
}

void SearchTask::keyMayHaveChanged()
{
    // The search republishes its connection on every write; only a real change restarts.
    if (key() == m_startedKey)
        return;
    emit keyChanged();
    if (m_complete)
        restart();
}

void SearchTask::restart()
{
    m_startedKey = key();
    if (!m_search) {
        m_running.cancel();
        return;
    }
    m_search->search(m_query, m_running.start());
}
