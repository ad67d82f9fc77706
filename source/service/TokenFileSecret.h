#pragma once

#include "service/TokenStoreError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The random secret that token-file keys are derived from. It is made once, on
// the first save, and kept in the Secret Service (see Keychain); when no Secret
// Service answers it goes into a key file of mode 0600 beside the token file.
class TokenFileSecret
{
public:
    // `folder` is the token file's private folder, which also holds the key file.
    explicit TokenFileSecret(QString folder);

    static QString keychainService();
    static QString keychainAccount();
    static QString keyFileName();
    QString keyFilePath() const;

    // Every secret that may have sealed an existing file: the Secret Service's
    // first, then the key file's. Empty when neither store holds one.
    QList<QByteArray> known() const;

    // Where current() found or put the secret: the key file (its path), and
    // then why not the Secret Service.
    struct Placement
    {
        bool inKeyFile = false;
        QString keyFile;
        QString secretServiceProblem;
    };

    // The secret to seal with: the first known one, else a new one made and kept
    // now. Nothing, with the error set, when there is none and neither store can
    // keep a new one. `placement`, when given, says where the secret is kept.
    std::optional<QByteArray> current(TokenStoreError& error, Placement* placement = nullptr) const;

private:
    std::optional<QByteArray> fromKeyFile() const;

    QString m_folder;
};
