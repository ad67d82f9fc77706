#pragma once

#include "platform/JobCreator.h"

// Builds every job of the application from its type name and parameters. Each
// job manager gets an instance of its own. A name it does not know, or
// parameters a job cannot read, are programming errors and stop the program.
class VeskJobCreator final : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override;

    // The type names in the order they are compared.
    static const QStringList& typeNames();
};
