#pragma once

#include "Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The songs a search found, as the result list shows them: one row a song, in the service's
// order. Replaced as a whole by each search that publishes.
class SongList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search keeps the one list of found songs.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        // The artists' names joined by ", ", empty when the song names none.
        ArtistsRole,
        // The album's smallest picture (the service lists the largest first), empty without one.
        ImageRole,
        UriRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_songs.size()); }
    QList<Song> songs() const { return m_songs; }
    // Shows songs in place of what was there; an empty list replacing an empty one changes nothing.
    void replace(const QList<Song> &songs);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Song> m_songs;
};
