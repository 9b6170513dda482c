#include "core/Fields.h"

#include "core/Log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace {
bool g_audio = true;
QPointer<QQmlEngine> g_engine;
QPointer<QQmlComponent> g_effectType;

// The clip player is Qt Multimedia's SoundEffect, made by the screens' engine: Qt loads the
// multimedia module (and the sound system's libraries) when a screen first plays a sound,
// not when the terminal starts.
QObject *makeEffect(QObject *owner)
{
    if (!g_engine)
        return nullptr;
    if (!g_effectType) {
        g_effectType = new QQmlComponent(g_engine, g_engine);
        g_effectType->setData("import QtMultimedia\nSoundEffect {}\n", QUrl());
        if (g_effectType->isError())
            qCWarning(lcApp).noquote() << "no sounds: the multimedia module is not available:" << g_effectType->errorString();
    }
    if (!g_effectType->isReady())
        return nullptr;
    QObject *effect = g_effectType->create();
    if (!effect)
        return nullptr;
    QQmlEngine::setObjectOwnership(effect, QQmlEngine::CppOwnership);
    effect->setParent(owner);
    return effect;
}
} // namespace

void Sound::setAudioEnabled(bool on) { g_audio = on; }
void Sound::setEngine(QQmlEngine *engine) { g_engine = engine; }

Sound::Sound(QObject *parent, const QString &source, bool loop)
    : QObject(parent), m_source(source), m_loop(loop) {}

Sound::~Sound() = default;

void Sound::ensureEffect()
{
    if (m_effect || !g_audio || m_source.isEmpty())
        return;
    m_effect = makeEffect(this);
    if (!m_effect)
        return;
    m_effect->setProperty("source", QUrl(m_source));
    m_effect->setProperty("volume", m_volume);
    if (m_loop)
        m_effect->setProperty("loops", -2); // SoundEffect.Infinite
    connect(m_effect, SIGNAL(playingChanged()), this, SLOT(effectPlayingChanged()));
}

void Sound::effectPlayingChanged()
{
    // A clip that ran out by itself is no longer playing; a looped one never runs out.
    if (m_effect && !m_effect->property("playing").toBool() && m_playing && !m_loop) {
        m_playing = false;
        emit playingChanged();
    }
}

void Sound::play()
{
    ensureEffect();
    if (m_effect) {
        QMetaObject::invokeMethod(m_effect, "stop");
        QMetaObject::invokeMethod(m_effect, "play");
    }
    m_playing = true;
    ++m_playCount;
    emit playingChanged();
}

void Sound::stop()
{
    if (m_effect)
        QMetaObject::invokeMethod(m_effect, "stop");
    if (m_playing) {
        m_playing = false;
        emit playingChanged();
    }
}

void Sound::setVolume(double v)
{
    m_volume = v;
    if (m_effect)
        m_effect->setProperty("volume", v);
}
