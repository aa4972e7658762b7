#pragma once
// The desktop's secret store (the keyring), for the few secrets the program keeps. Where the
// desktop has none, callers keep the secret for the session only; nothing is ever written in clear.
#include <QString>
#include <map>
#include <optional>

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // Whether secrets can be kept across runs. Learnt from the last operation; true until one failed
    // for want of a store.
    virtual bool Available() const = 0;
    // The secret under `key`; nothing when there is none or the store cannot be reached.
    virtual std::optional<QString> Read(const QString &key) = 0;
    // False when the store could not keep it.
    virtual bool Write(const QString &key, const QString &secret) = 0;
    virtual bool Remove(const QString &key) = 0;
};

// The installed store: the desktop's keyring unless a test installed another.
ISecretStore &SecretStore();
// Installs `store` (not owned); nullptr goes back to the keyring.
void SetSecretStore(ISecretStore *store);

// The desktop's keyring through QtKeychain; each call waits for the keyring while window messages
// are processed.
class KeychainSecretStore : public ISecretStore {
public:
    explicit KeychainSecretStore(const QString &service);
    bool Available() const override { return available_; }
    std::optional<QString> Read(const QString &key) override;
    bool Write(const QString &key, const QString &secret) override;
    bool Remove(const QString &key) override;

private:
    QString service_;
    bool available_ = true;
};

// Secrets held in memory: the tests' store, and what a session without a keyring would keep.
class MemorySecretStore : public ISecretStore {
public:
    bool Available() const override { return available; }
    std::optional<QString> Read(const QString &key) override;
    bool Write(const QString &key, const QString &secret) override;
    bool Remove(const QString &key) override;

    // A test sets this to false to stand for a desktop without a keyring.
    bool available = true;
    std::map<QString, QString> secrets;
};
