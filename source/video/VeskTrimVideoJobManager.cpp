/*
 * Packs an edit request into a parameter map and queues it by type name; the job is built from
 * that map by VeskTrimVideoJob::create().
 */
#include "video/VeskTrimVideoJobManager.h"

#include "platform/JobParameter.h"
#include "video/VeskTrimVideoJob.h"

VeskTrimVideoJobManager::VeskTrimVideoJobManager() : m_queue(QStringLiteral("trimVideo")) {}

void VeskTrimVideoJobManager::processVideo(const QUrl& inputVideo, VeskTimeRange fromTime,
                                           VeskTimeRange toTime, bool isCut,
                                           VeskVideoJobCompletion completion, const QString& outputFolder)
{
    // The keys and value types must match what create() reads, since it returns null when a
    // required one is missing. VeskTimeRange travels in a QVariant through its metatype
    // declaration.
    m_queue.schedule(QString::fromLatin1(VeskTrimVideoJob::TypeName),
                     {{QStringLiteral("inputVideo"), inputVideo},
                      {QStringLiteral("fromTime"), QVariant::fromValue(fromTime)},
                      {QStringLiteral("toTime"), QVariant::fromValue(toTime)},
                      {QStringLiteral("isCut"), isCut},
                      {QStringLiteral("completion"), JobParameter::wrap(std::move(completion))},
                      {QStringLiteral("outputFolder"), outputFolder}});
}
