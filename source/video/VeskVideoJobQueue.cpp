/*
 * Owns a job manager and lets it outlive its owner while jobs are left. The destructor hands a
 * busy manager to the shared Lingering object, which looks at its managers on the main thread at a
 * fixed interval and drops those without jobs. A manager dropped there is destroyed after the lock
 * is released, and quitting the application drops the rest.
 */
#include "video/VeskVideoJobQueue.h"

#include "platform/Dispatch.h"
#include "platform/JobManager.h"
#include "video/VeskVideoJobCreator.h"

#include <QCoreApplication>
#include <QMutex>

#include <vector>

namespace {
constexpr int ReleaseCheckMs = 200;

// Queues whose owner let go while they still had jobs. Checked on the main
// thread until their jobs are gone; ended there, or when the application quits.
class Lingering
{
public:
    static Lingering& shared()
    {
        static Lingering* instance = new Lingering; // outlives every static user
        return *instance;
    }

    void keep(std::shared_ptr<JobManager> manager)
    {
        {
            QMutexLocker locker(&m_lock);
            m_managers.push_back(std::move(manager));
            // One chain of checks serves all managers. If it is already running, its next check
            // picks up the new entry.
            if (m_checking)
                return;
            m_checking = true;
        }
        Dispatch::onMainThread([this] {
            if (auto* app = QCoreApplication::instance(); app && !m_quitHooked) {
                m_quitHooked = true;
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { releaseAll(); });
            }
            Dispatch::afterOnMain(ReleaseCheckMs, [this] { check(); });
        });
    }

private:
    void check()
    {
        std::vector<std::shared_ptr<JobManager>> ended;
        bool more = false;
        {
            QMutexLocker locker(&m_lock);
            for (auto it = m_managers.begin(); it != m_managers.end();) {
                // With checks about 200 ms apart, a manager whose last job goes at 450 ms is
                // dropped at about 600 ms.
                if ((*it)->jobCount() == 0) {
                    ended.push_back(std::move(*it));
                    it = m_managers.erase(it);
                } else {
                    ++it;
                }
            }
            // Decided under the same lock that keep() takes, so a manager added around this moment
            // is either counted here or finds m_checking false and starts a new chain.
            more = !m_managers.empty();
            m_checking = more;
        }
        ended.clear(); // ends them here, on the main thread, outside the lock
        if (more)
            Dispatch::afterOnMain(ReleaseCheckMs, [this] { check(); });
    }

    void releaseAll()
    {
        // Declared outside the locked block, so the managers are destroyed after the lock is
        // released.
        std::vector<std::shared_ptr<JobManager>> ended;
        {
            QMutexLocker locker(&m_lock);
            ended.swap(m_managers);
        }
    }

    // Guards m_managers and m_checking. m_quitHooked needs no lock because it is used on the main
    // thread only.
    QMutex m_lock;
    std::vector<std::shared_ptr<JobManager>> m_managers;
    bool m_checking = false;
    bool m_quitHooked = false;
};
} // namespace

VeskVideoJobQueue::VeskVideoJobQueue(const QString& name)
    : m_manager(std::make_shared<JobManager>(std::make_unique<VeskVideoJobCreator>(), name))
{
}

VeskVideoJobQueue::~VeskVideoJobQueue()
{
    // An idle manager is not handed over and ends right here, on the owner's thread.
    if (m_manager->jobCount() > 0)
        Lingering::shared().keep(std::move(m_manager));
}

quint64 VeskVideoJobQueue::schedule(const QString& type, const QVariantMap& params)
{
    return m_manager->schedule(JobDescription(type, params)
                                   .setQueueName(JobDescription::DefaultQueue)
                                   .setPriority(JobPriority::VeryHigh));
}
