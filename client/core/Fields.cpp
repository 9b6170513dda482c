#include "core/Fields.h"

#include <QSoundEffect>
#include <QUrl>

namespace {
bool g_audio = true;
}

void Sound::setAudioEnabled(bool on) { g_audio = on; }

Sound::Sound(QObject *parent, const QString &source, bool loop)
    : QObject(parent), m_source(source), m_loop(loop) {}

Sound::~Sound() = default;

void Sound::ensureEffect()
{
    if (m_effect || !g_audio || m_source.isEmpty())
        return;
    m_effect = new QSoundEffect(this);
    m_effect->setSource(QUrl(m_source));
    m_effect->setVolume(float(m_volume));
    if (m_loop)
        m_effect->setLoopCount(QSoundEffect::Infinite);
    connect(m_effect, &QSoundEffect::playingChanged, this, [this] {
        // A clip that ran out by itself is no longer playing; a looped one never runs out.
        if (!m_effect->isPlaying() && m_playing && !m_loop) {
            m_playing = false;
            emit playingChanged();
        }
    });
}

void Sound::play()
{
    ensureEffect();
    if (m_effect) {
        m_effect->stop();
        m_effect->play();
    }
    m_playing = true;
    ++m_playCount;
    emit playingChanged();
}

void Sound::stop()
{
    if (m_effect)
        m_effect->stop();
    if (m_playing) {
        m_playing = false;
        emit playingChanged();
    }
}

void Sound::setVolume(double v)
{
    m_volume = v;
    if (m_effect)
        m_effect->setVolume(float(v));
}
