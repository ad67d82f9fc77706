#pragma once

#include <QMetaType>

#include <functional>

// The outcome of one live segment upload, as its job reports it to the uploader.
// The segment job reports only success and failed; the uploader still handles
// retry (it schedules the segment again two seconds later).
enum class HLSUploadStatus
{
    retry,
    failed,
    success,
};

// The uploader's outcome handler, carried in a segment job's parameters under
// "completion" (JobParameter::wrap).
using HLSUploadCompletion = std::function<void(HLSUploadStatus)>;

Q_DECLARE_METATYPE(HLSUploadCompletion)
