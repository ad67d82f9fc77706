#pragma once

#include <QVariant>

// The one logging call of the newer code. It also watches for the video
// encoder's failure text: when a logged message reports it, the running
// recording is cancelled and the failure goes to the analytics client.
class Logger
{
public:
    // The text whose appearance in a logged message means the encoder failed.
    static QString encoderFailureText();
    // Domain of the error handed to the analytics client on an encoder failure.
    static QString encoderFailureErrorDomain();

    // Logs the value's description at info level. Only a string value is watched
    // for the encoder failure text (case-sensitive); on a match it posts
    // "VeskUploadCancelledFromLoggerNotification" synchronously on the calling
    // thread and reports the error. Any thread.
    static void common(const QVariant& value);

    // The text logged for a value: a string as it is, a number or other value
    // with a plain text form by that text, anything else by its debug
    // description (or its type name when it has none); "(null)" for no value.
    static QString description(const QVariant& value);
};
