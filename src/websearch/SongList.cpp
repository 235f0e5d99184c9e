/*
 * Holds the found songs and hands them to a view as rows with four text roles. replace() swaps the
 * whole list within a model reset, and rowCount() and data() then answer from the new songs.
 */
#include "SongList.h"

#include <QStringList>

void SongList::replace(const QList<Song> &songs)
{
    if (songs.isEmpty() && m_songs.isEmpty())
        return;
    const int before = count();
    beginResetModel();
    m_songs = songs;
    endResetModel();
    // Sent after the reset has ended, so a handler that reads count or a row already meets the new
    // songs.
    if (count() != before)
        emit countChanged();
}

int SongList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SongList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Song &song = m_songs.at(index.row());
    switch (role) {
    case NameRole:
        return song.name;
    case ArtistsRole: {
        QStringList names;
        for (const Artist &artist : song.artists)
            names.append(artist.name);
        return names.join(QStringLiteral(", "));
    }
    case ImageRole:
        return song.album.images.isEmpty() ? QString() : song.album.images.constLast().url;
    case UriRole:
        return song.uri;
    default:
        return {};
    }
}

QHash<int, QByteArray> SongList::roleNames() const
{
    return {{NameRole, "name"}, {ArtistsRole, "artists"}, {ImageRole, "image"}, {UriRole, "uri"}};
}
