#pragma once
#include "image/WatermarkSettings.h"

#include <QImage>
#include <QObject>

// Holds the process-wide watermark settings and stores them in the settings group
// "Watermark". Used on the GUI thread only; a run works on its own copy of the record.
class WatermarkManager : public QObject
{
    Q_OBJECT
public:
    static WatermarkManager* instance();
    static void destroyInstance();

    WatermarkSettings settings() const;
    void setSettings(const WatermarkSettings& settings);
    // False when the settings file could not be written.
    bool saveSettings();
    void loadSettings();

    // Paints the mark of the single-file conversion; same result as a batch run gives.
    static void applyWatermark(QImage& image, const WatermarkSettings& settings);

private:
    explicit WatermarkManager(QObject* parent = nullptr);
    ~WatermarkManager() override;

    WatermarkSettings m_settings;
};
