/*
 * Loads the theme when the component is complete and again whenever the theme object or the
 * artwork changes.
 */
#include "ThemeTask.h"

void ThemeTask::setTheme(AlbumTheme *theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
    if (m_complete)
        restart();
}

void ThemeTask::setArtwork(const QString &artwork)
{
    if (m_artwork == artwork)
        return;
    m_artwork = artwork;
    emit artworkChanged();
    if (m_complete)
        restart();
}

void ThemeTask::componentComplete()
{
    m_complete = true;
    restart();
}

// The theme pointer also turns null when its object is deleted; then the run is only cancelled.
void ThemeTask::restart()
{
    if (!m_theme) {
        m_running.cancel();
        return;
    }
    m_theme->load(m_artwork, m_running.start());
}
