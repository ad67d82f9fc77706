#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

// Whether an HTTP answer came whole. Qt ends a reply without an error when the
// server closes the connection in the middle of a body whose length it named
// (it takes the close for the end of an answer that named none), so a reply
// that "finished" may hold only the start of its body.
class ReplyLength
{
public:
    // True when the reply named its body's length (and the body is not
    // compressed on the wire, where that length is the compressed one) and
    // fewer bytes than that came. Answers that carry no body never are.
    static bool isCutShort(const QNetworkReply& reply, qint64 receivedBytes);
    // For an error: "the connection closed after <received> of <named> bytes".
    static QString cutShortText(const QNetworkReply& reply, qint64 receivedBytes);
};
