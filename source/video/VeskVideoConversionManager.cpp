/*
 * Gives each manager its own job queue, created under the name "video".
 */
#include "video/VeskVideoConversionManager.h"

VeskVideoConversionManager::VeskVideoConversionManager() : m_queue(QStringLiteral("video")) {}

VeskVideoConversionManager::~VeskVideoConversionManager() = default;
