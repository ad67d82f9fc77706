/*
 * Wraps the upload services that are currently installed and passes every call on to them. The two
 * calls that start a transfer first run the create answer through the rewrite function, so the
 * wrapped pipeline sees the changed addresses. install() captures the current services and takes
 * their place, and uninstall() puts the captured ones back. No transfer state is kept here.
 */
#pragma once

#include "service/VSKAPIClient.h"
#include "service/VSKAPIClientServices.h"

#include <functional>
#include <memory>

// While it lives, the upload pipeline's transfers to object storage go through
// the proxy: the pipeline installed before is kept and does everything, but with
// the service's storage addresses rewritten to the proxy's. The pipeline before
// it is put back when it goes.
class StorageThroughProxy final : public VSKAPIClientServices
{
public:
    // Rewrites a create (or update) answer's storage addresses.
    using Rewrite = std::function<QVariantMap(const QVariantMap& answer)>;

    // The current services are read before they are replaced, otherwise the object would wrap
    // itself. The constructor is private, which rules out std::make_shared. Keep the returned
    // pointer, as uninstall() is called on it.
    static std::shared_ptr<StorageThroughProxy> install(Rewrite rewrite)
    {
        auto installed = std::shared_ptr<StorageThroughProxy>(
            new StorageThroughProxy(VSKAPIClient::services(), std::move(rewrite)));
        VSKAPIClient::setServices(installed);
        return installed;
    }
    ~StorageThroughProxy() override = default;
    // Installs whatever was captured, without looking at what is installed now. Nested installs
    // must therefore be undone in reverse order, or a later one is dropped too.
    void uninstall() { VSKAPIClient::setServices(m_pipeline); }

    QString addKivraBrandingIfNeeded(const QString& name) const override
    {
        return m_pipeline->addKivraBrandingIfNeeded(name);
    }
    QString determineMimeType(const QString& extension) const override
    {
        return m_pipeline->determineMimeType(extension);
    }
    VSKDropRef dropForIdentifier(const QString& identifier) const override
    {
        return m_pipeline->dropForIdentifier(identifier);
    }
    void saveRecoveryFile(const VSKDropRef& drop) override { m_pipeline->saveRecoveryFile(drop); }
    bool openDropInBrowser(const VSKDropRef& drop) override { return m_pipeline->openDropInBrowser(drop); }
    void cacheThumbnail(const QUrl& file, const VSKDropRef& drop) override
    {
        m_pipeline->cacheThumbnail(file, drop);
    }
    void copyDropToCache(const VSKDropRef& drop, const QUrl& file) override
    {
        m_pipeline->copyDropToCache(drop, file);
    }
    // The rewrite works on its own result, so the caller's answer keeps its addresses. The drop is
    // passed on as it is, and the callbacks are moved to the pipeline, which reports to them
    // directly.
    void startMultipartUpload(const QUrl& file, const VSKDropRef& drop, const QVariantMap& answer,
                              Progress progress, TransferCompletion completion) override
    {
        m_pipeline->startMultipartUpload(file, drop, m_rewrite(answer), std::move(progress),
                                         std::move(completion));
    }
    void startFormUpload(const QUrl& file, const QString& fileName, const QString& mimeType,
                         const VSKDropRef& drop, const QVariantMap& answer, bool shouldFinalize,
                         Progress progress, TransferCompletion completion) override
    {
        m_pipeline->startFormUpload(file, fileName, mimeType, drop, m_rewrite(answer), shouldFinalize,
                                    std::move(progress), std::move(completion));
    }
    // Cancelling needs no rewriting: the wrapped pipeline began the transfer and finds it by the
    // same drop or uuid.
    bool cancelFormUpload(const VSKDropRef& drop) override { return m_pipeline->cancelFormUpload(drop); }
    bool cancelMultipartUpload(const QString& uuid) override
    {
        return m_pipeline->cancelMultipartUpload(uuid);
    }

private:
    StorageThroughProxy(std::shared_ptr<VSKAPIClientServices> pipeline, Rewrite rewrite)
        : m_pipeline(std::move(pipeline)), m_rewrite(std::move(rewrite))
    {
    }

    // Shared ownership keeps the earlier pipeline alive while it is not the installed one.
    const std::shared_ptr<VSKAPIClientServices> m_pipeline;
    // Must hold a function, since calling an empty std::function throws.
    const Rewrite m_rewrite;
};
