/*
 * Routes every secret through SecretStore(), which returns the store installed by SetSecretStore
 * or else one keychain store built on first call and kept for the process. The keychain store runs
 * each QtKeychain job to its end through RunJob and sets available_ from the error, so Available
 * reflects the last operation. The memory store answers from its map and refuses every call while
 * its flag is false.
 */
#include "platform/secretstore.h"

#include "platform/system.h"

#include <qt6keychain/keychain.h>

namespace {
ISecretStore *Installed = nullptr;

// Runs `job` to its end; its error code.
QKeychain::Error RunJob(QKeychain::Job &job) {
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&done] { done = true; });
    // Auto-delete would have the finished job delete itself, but it lives on the caller's stack
    // frame.
    job.setAutoDelete(false);
    job.start();
    WaitUntil([&done] { return done; });
    return job.error();
}

// Errors that mean no usable keyring, as distinct from a missing entry; only these clear
// available_ on read and remove.
bool NoStore(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented ||
           e == QKeychain::OtherError || e == QKeychain::AccessDenied || e == QKeychain::AccessDeniedByUser;
}
} // namespace

ISecretStore &SecretStore() {
    if (Installed)
        return *Installed;
    static KeychainSecretStore keyring(QStringLiteral("K7 Link Software"));
    return keyring;
}

void SetSecretStore(ISecretStore *store) {
    Installed = store;
}

KeychainSecretStore::KeychainSecretStore(const QString &service) : service_(service) {}

std::optional<QString> KeychainSecretStore::Read(const QString &key) {
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(key);
    const QKeychain::Error e = RunJob(job);
    if (e == QKeychain::NoError) {
        available_ = true;
        return job.textData();
    }
    // Other errors, such as EntryNotFound, leave available_ as it was.
    if (NoStore(e))
        available_ = false;
    return std::nullopt;
}

bool KeychainSecretStore::Write(const QString &key, const QString &secret) {
    QKeychain::WritePasswordJob job(service_);
    job.setKey(key);
    job.setTextData(secret);
    const QKeychain::Error e = RunJob(job);
    // Any write error clears available_, including errors that NoStore does not list.
    available_ = e == QKeychain::NoError;
    return available_;
}

bool KeychainSecretStore::Remove(const QString &key) {
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(key);
    const QKeychain::Error e = RunJob(job);
    if (NoStore(e))
        available_ = false;
    // Removing a key that is not there counts as success.
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

std::optional<QString> MemorySecretStore::Read(const QString &key) {
    if (!available)
        return std::nullopt;
    const auto it = secrets.find(key);
    if (it == secrets.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecretStore::Write(const QString &key, const QString &secret) {
    if (!available)
        return false;
    secrets[key] = secret;
    return true;
}

bool MemorySecretStore::Remove(const QString &key) {
    if (!available)
        return false;
    secrets.erase(key);
    return true;
}
