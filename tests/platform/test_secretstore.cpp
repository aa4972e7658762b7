// The secret store: the desktop's keyring where there is one, and a clear "not available" where
// there is none, so that callers fall back to keeping the secret for the session.
#include "platform/secretstore.h"

#include <gtest/gtest.h>

TEST(SecretStore, MemoryStoreKeepsAndForgets) {
    MemorySecretStore m;
    EXPECT_FALSE(m.Read(QStringLiteral("k")));
    EXPECT_TRUE(m.Write(QStringLiteral("k"), QStringLiteral("s")));
    EXPECT_EQ(m.Read(QStringLiteral("k")), QStringLiteral("s"));
    EXPECT_TRUE(m.Remove(QStringLiteral("k")));
    EXPECT_FALSE(m.Read(QStringLiteral("k")));
    m.available = false;
    EXPECT_FALSE(m.Write(QStringLiteral("k"), QStringLiteral("s")));
    EXPECT_FALSE(m.Read(QStringLiteral("k")));
    EXPECT_FALSE(m.Available());
}

// The test runs have no unlocked keyring (no session bus): the store says so instead of keeping the
// secret anywhere else.
TEST(SecretStore, KeyringWithoutADesktopIsNotAvailable) {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is there; its keyring may work";
    KeychainSecretStore store(QStringLiteral("K7 Link Software test"));
    EXPECT_FALSE(store.Write(QStringLiteral("probe"), QStringLiteral("secret")));
    EXPECT_FALSE(store.Available());
    EXPECT_FALSE(store.Read(QStringLiteral("probe")));
}
