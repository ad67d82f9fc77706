#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class Job;

// Builds a job from its type name and parameter map. Every JobManager is built
// with one; the manager calls it on the thread that schedules the job. Answers
// null for a type it does not know.
class JobCreator
{
public:
    virtual ~JobCreator() = default;
    virtual std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) = 0;
};
