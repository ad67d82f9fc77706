/*
 * Keeps the running multipart uploads by UUID and stands between their callers and the uploaders.
 * uploadFile registers an uploader with its callbacks and starts it; the uploader then reports
 * progress and its end through the delegate methods, which find the entry and call those
 * callbacks. m_stateLock guards the map and the pause flag, and the callbacks run after it is
 * released, so they may call the manager again. The shared transfer session has a lock of its own
 * and is created on first use.
 */
#include "upload/MultipartUploadManager.h"

#include "platform/Log.h"
#include "upload/KivraMultipartUploader.h"
#include "upload/StorageTransfers.h"

#include <QCoreApplication>

#include <mutex>

MultipartUploadManager::MultipartUploadManager(Private) {}

MultipartUploadManager::~MultipartUploadManager() = default;

MultipartUploadManager& MultipartUploadManager::shared()
{
    static const std::shared_ptr<MultipartUploadManager> instance = [] {
        auto made = std::make_shared<MultipartUploadManager>(Private());
        // uploadFile hands this reference to each uploader as its delegate.
        made->m_self = made;
        return made;
    }();
    return *instance;
}

StorageTransfers& MultipartUploadManager::multipartSession()
{
    QMutexLocker locker(&m_sessionLock);
    if (!m_multipartSession) {
        // Each lane keeps up to six connections per host: two lanes carry the
        // ten parts in flight at once.
        m_multipartSession = std::make_unique<StorageTransfers>(QStringLiteral("multipart"), 2);
        // The session's threads end while the application object still
        // delivers posted events to them (not at its destroyed signal, when
        // they would wait out their time limits).
        static std::once_flag cleanup;
        // The routine is registered once per process, even if the session were created a second
        // time.
        std::call_once(cleanup, [] {
            qAddPostRoutine([] {
                MultipartUploadManager& manager = shared();
                std::unique_ptr<StorageTransfers> ending;
                {
                    QMutexLocker inner(&manager.m_sessionLock);
                    // The session is moved out under the lock but destroyed after it, when ending
                    // leaves the outer scope. Waiting for its threads therefore does not block
                    // others on m_sessionLock.
                    ending = std::move(manager.m_multipartSession);
                }
            });
        });
    }
    return *m_multipartSession;
}

void MultipartUploadManager::uploadFile(const QUrl& fileURL, const VeskUploadRef& upload,
                                        const QVariantMap& s3Data, Progress progress, Completion completion)
{
    // The UUID is the key of the map, and the end of the upload is matched by it, so an upload
    // without one is refused before an uploader exists.
    const QString uuid = upload ? upload->uuid() : QString();
    if (uuid.isEmpty()) {
        const PlatformError error{
            QStringLiteral("MultipartUploadManager"), -1, {}, QStringLiteral("Upload UUID is nil")};
        const VSKError wrapped = VSKError::errorWithError(
            error,
            VSKError::location(__FILE__, "uploadFile(fileURL:upload:s3Data:progress:completion:)", __LINE__));
        if (completion)
            completion(nullptr, wrapped);
        Log::error(QStringLiteral("[multipart_manager] Upload UUID is nil"));
        return;
    }
    auto uploader = KivraMultipartUploader::initWithDelegate(m_self);
    uploader->initUploadWithFileAtURL(fileURL);
    {
        QMutexLocker locker(&m_stateLock);
        // Registered before the start, so that early reports find their entry. Reading the pause
        // flag under the same lock closes a gap: pauseAllUploads either sees this uploader in the
        // map or has already set the flag.
        m_multipartUploaders.insert(uuid, {uploader, std::move(progress), std::move(completion)});
        if (m_isPaused)
            uploader->pause();
    }
    uploader->uploadWithUpload(upload, s3Data);
}

void MultipartUploadManager::pauseAllUploads()
{
    QList<std::shared_ptr<KivraMultipartUploader>> uploaders;
    {
        QMutexLocker locker(&m_stateLock);
        m_isPaused = true;
        // The uploaders are copied so that pause() runs without m_stateLock. The shared pointers
        // keep them alive if their entries are removed meanwhile.
        for (const auto& info : std::as_const(m_multipartUploaders))
            uploaders << info.uploader;
    }
    for (const auto& uploader : uploaders)
        uploader->pause();
}

void MultipartUploadManager::resumeAllUploads()
{
    QList<std::shared_ptr<KivraMultipartUploader>> uploaders;
    {
        QMutexLocker locker(&m_stateLock);
        m_isPaused = false;
        for (const auto& info : std::as_const(m_multipartUploaders))
            uploaders << info.uploader;
    }
    for (const auto& uploader : uploaders)
        uploader->resume();
}

bool MultipartUploadManager::isPaused() const
{
    QMutexLocker locker(&m_stateLock);
    return m_isPaused;
}

bool MultipartUploadManager::cancelUpload(const QString& uuid)
{
    std::shared_ptr<KivraMultipartUploader> uploader;
    {
        QMutexLocker locker(&m_stateLock);
        // An unknown UUID gives a default entry with a null uploader.
        uploader = m_multipartUploaders.value(uuid).uploader;
    }
    if (!uploader) {
        Log::error(QStringLiteral("[multipart_manager] No uploader found for UUID: ") + uuid);
        return false;
    }
    uploader->cancel();
    QMutexLocker locker(&m_stateLock);
    // If the entry has already been taken out by the completion report, removing it again does
    // nothing.
    m_multipartUploaders.remove(uuid);
    return true;
}

void MultipartUploadManager::cancelAllUploads()
{
    QStringList uuids;
    {
        QMutexLocker locker(&m_stateLock);
        // The keys are copied first, because cancelUpload takes the lock and changes the map.
        uuids = m_multipartUploaders.keys();
    }
    for (const QString& uuid : uuids)
        cancelUpload(uuid);
}

QStringList MultipartUploadManager::uploadUUIDs() const
{
    QMutexLocker locker(&m_stateLock);
    return m_multipartUploaders.keys();
}

void MultipartUploadManager::multipartUploaderDidUpdateProgress(KivraMultipartUploader* uploader)
{
    Progress progress;
    {
        QMutexLocker locker(&m_stateLock);
        // Looked up by the uploader's address, so an uploader no longer in the map reports no
        // progress.
        for (const auto& info : std::as_const(m_multipartUploaders))
            if (info.uploader.get() == uploader)
                progress = info.progress;
    }
    const VeskUploadRef upload = uploader->upload();
    if (progress && upload)
        progress(upload->bytesWritten(), upload->totalBytes());
}

void MultipartUploadManager::multipartUploaderDidCompleteWithError(
    KivraMultipartUploader* uploader, const std::optional<MultipartUploaderError>& error)
{
    const VeskUploadRef upload = uploader->upload();
    const QString uuid = upload ? upload->uuid() : QString();
    if (uuid.isEmpty())
        return;
    MultipartUploadInfo info;
    {
        QMutexLocker locker(&m_stateLock);
        const auto found = m_multipartUploaders.find(uuid);
        // Checks the uploader as well as the UUID: a newer upload under the same UUID replaces the
        // entry, and the old one must not complete it.
        if (found == m_multipartUploaders.end() || found->uploader.get() != uploader)
            return;
        info = *found;
        // The entry is taken out before the completion is called, so a second report finds nothing
        // and the completion runs at most once.
        m_multipartUploaders.erase(found);
    }
    const VSKDropRef drop = upload->drop();
    if (drop)
        drop->setUploading(false);
    if (!error) {
        // Repeats the total as the bytes written, so the caller sees a full bar before its
        // completion runs.
        if (info.progress)
            info.progress(upload->totalBytes(), upload->totalBytes());
        if (info.completion)
            info.completion(drop, std::nullopt);
        return;
    }
    if (const auto* app = std::get_if<VSKError>(&*error)) {
        Log::error(QStringLiteral("[multipart_manager] Multipart upload failed: ") +
                   app->localizedDescription());
        if (info.completion)
            info.completion(drop, *app);
        return;
    }
    const PlatformError& cause = std::get<PlatformError>(*error);
    Log::error(QStringLiteral("[multipart_manager] Multipart upload failed: ") + cause.debugDescription());
    // Callers get a VSKError in either case: one that already is passes unchanged above, and a
    // platform error is wrapped here.
    const VSKError wrapped = VSKError::errorWithError(
        cause, VSKError::location(__FILE__, "multipartUploader(_:didCompleteWithError:)", __LINE__));
    if (info.completion)
        info.completion(drop, wrapped);
}
