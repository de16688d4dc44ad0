/*
 * Keeps one lazily created holder of the watermark record and copies that record to and from the
 * settings store field by field. Painting goes to paintWatermark, and only an unreadable image
 * mark is logged.
 */
#include "image/WatermarkManager.h"

#include "core/LogCategories.h"
#include "core/SettingsManager.h"
#include "image/WatermarkPainter.h"

namespace {
WatermarkManager* watermarkManagerInstance = nullptr;
}

WatermarkManager::WatermarkManager(QObject* parent) : QObject(parent)
{}

WatermarkManager::~WatermarkManager() = default;

WatermarkManager* WatermarkManager::instance()
{
    // The holder is created on first use with default settings. After destroyInstance, a later
    // call makes a fresh one whose settings stay at their defaults until loadSettings runs.
    if (!watermarkManagerInstance)
        watermarkManagerInstance = new WatermarkManager();
    return watermarkManagerInstance;
}

void WatermarkManager::destroyInstance()
{
    delete watermarkManagerInstance;
    watermarkManagerInstance = nullptr;
}

WatermarkSettings WatermarkManager::settings() const
{
    return m_settings;
}

void WatermarkManager::setSettings(const WatermarkSettings& settings)
{
    m_settings = settings;
}

bool WatermarkManager::saveSettings()
{
    const WatermarkSettings& s = m_settings;
    // The store takes the fields by position, so this order must match the one in the load call
    // below.
    return SettingsManager::instance()->saveWatermarkSettings(
        s.enabled, s.isTextWatermark, s.text, s.font, s.fontSize, s.textColor, s.textOpacity,
        s.position, s.offsetX, s.offsetY, s.imagePath, s.imageOpacity, s.imageSize, s.imagePosition,
        s.imageOffsetX, s.imageOffsetY);
}

void WatermarkManager::loadSettings()
{
    // Filling a local default record first means m_settings is replaced in one assignment at the
    // end.
    WatermarkSettings s;
    SettingsManager::instance()->loadWatermarkSettings(
        s.enabled, s.isTextWatermark, s.text, s.font, s.fontSize, s.textColor, s.textOpacity,
        s.position, s.offsetX, s.offsetY, s.imagePath, s.imageOpacity, s.imageSize, s.imagePosition,
        s.imageOffsetX, s.imageOffsetY);
    m_settings = s;
}

void WatermarkManager::applyWatermark(QImage& image, const WatermarkSettings& settings)
{
    // paintWatermark returns false only when an image mark's file cannot be read. The image is
    // then unchanged, and the conversion goes on without a mark.
    if (!paintWatermark(image, settings))
        qCWarning(lcImage) << "水印图片加载失败:" << settings.imagePath;
}
