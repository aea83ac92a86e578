// Which addresses the services may contact, the fixed paths on each server
// and the stored form of the feedback key.
#include "services/ServiceEndpoints.h"

#include <gtest/gtest.h>

namespace Quorvex3 {
namespace {

TEST(ServiceEndpointCheck, AllowsHttpsAnywhereAndPlainHttpOnlyToLoopback) {
    const struct {
        const char* url;
        EndpointStatus status;
    } cases[] = {
        {"https://updates.example.com", EndpointStatus::Usable},
        {"https://updates.example.com:8443/x", EndpointStatus::Usable},
        {"http://127.0.0.1:8080", EndpointStatus::Usable},
        {"http://127.1.2.3", EndpointStatus::Usable},
        {"http://localhost:1234", EndpointStatus::Usable},
        {"http://[::1]:99", EndpointStatus::Usable},
        {"http://updates.example.com", EndpointStatus::NotAllowed},
        {"http://127.0.0.1.example.com", EndpointStatus::NotAllowed},
        {"http://127.0.0.300", EndpointStatus::NotAllowed},
        {"http://128.0.0.1", EndpointStatus::NotAllowed},
        {"http://10.0.0.1", EndpointStatus::NotAllowed},
        {"ftp://example.com", EndpointStatus::NotAllowed},
        {"file:///tmp/feed.json", EndpointStatus::NotAllowed},
        {"https://user:secret@example.com", EndpointStatus::NotAllowed},
        {"https://", EndpointStatus::NotAllowed},
        {"", EndpointStatus::NotConfigured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(checkEndpoint(QUrl(QString::fromLatin1(c.url))), c.status);
    }
}

TEST(ServiceEndpointCheck, ExplainsWhyAnEndpointCannotBeUsed) {
    EXPECT_TRUE(endpointProblem(EndpointStatus::Usable, "update server").isEmpty());
    EXPECT_EQ(endpointProblem(EndpointStatus::NotConfigured, "update server"),
              "No update server is configured in this build.");
    EXPECT_TRUE(endpointProblem(EndpointStatus::NotAllowed, "feedback server").contains("HTTPS"));
}

TEST(ServiceEndpointUrls, PutTheFixedPathsOnTheConfiguredServers) {
    ServiceEndpoints endpoints;
    endpoints.updateServer = QUrl("https://www.example.com:8443/ignored/path?q=1#f");
    endpoints.feedbackServer = QUrl("https://feedback.example.com");
    EXPECT_EQ(endpoints.updateFeedUrl().toString(),
              "https://www.example.com:8443/media/public_001/Downloads/Quorvex_3/"
              "quorvex3_latest.json");
    EXPECT_EQ(endpoints.downloadsPageUrl().toString(), "https://www.example.com:8443/downloads");
    EXPECT_EQ(endpoints.feedbackUrl().toString(), "https://feedback.example.com/upload/");

    const ServiceEndpoints unconfigured;
    EXPECT_TRUE(unconfigured.updateFeedUrl().isEmpty());
    EXPECT_TRUE(unconfigured.feedbackUrl().isEmpty());
    EXPECT_EQ(checkEndpoint(unconfigured.updateFeedUrl()), EndpointStatus::NotConfigured);
}

TEST(ServiceEndpointUrls, InstalledEndpointsReplaceTheBuildDefaults) {
    ServiceEndpoints endpoints;
    endpoints.updateServer = QUrl("http://127.0.0.1:1");
    endpoints.updateTimeoutMs = 250;
    setServiceEndpoints(endpoints);
    EXPECT_EQ(serviceEndpoints().updateServer, endpoints.updateServer);
    EXPECT_EQ(serviceEndpoints().updateTimeoutMs, 250);
    setServiceEndpoints(ServiceEndpoints::buildDefaults());
}

// ===== the access key ==========================================================

TEST(FeedbackAccessKey, IsBuiltByteByByteFromItsStoredTable) {
    // Hand-computed: a table of zero bytes yields the mask itself,
    // (0x5C + 37 i) mod 256.
    const QByteArray key = decodeAccessKey(QByteArray(kAccessKeyLength, '\0'));
    ASSERT_EQ(key.size(), kAccessKeyLength);
    EXPECT_EQ(static_cast<unsigned char>(key[0]), 0x5C);
    EXPECT_EQ(static_cast<unsigned char>(key[1]), 0x81);
    EXPECT_EQ(static_cast<unsigned char>(key[42]), 0x6E);

    const QByteArray secret = "qv3-test-key-0123456789abcdefghijklmnopqrst";
    ASSERT_EQ(secret.size(), kAccessKeyLength);
    const QByteArray table = encodeAccessKey(secret);
    EXPECT_EQ(decodeAccessKey(table), secret);
    // The stored table never holds the key in plain, not even one byte.
    for (int i = 0; i < kAccessKeyLength; ++i)
        EXPECT_NE(table[i], secret[i]) << "byte " << i;
}

TEST(FeedbackAccessKey, ATableOfTheWrongLengthGivesNoKey) {
    EXPECT_TRUE(decodeAccessKey(QByteArray()).isEmpty());
    EXPECT_TRUE(decodeAccessKey(QByteArray(kAccessKeyLength - 1, 'a')).isEmpty());
    EXPECT_TRUE(decodeAccessKey(QByteArray(kAccessKeyLength + 1, 'a')).isEmpty());
}

} // namespace
} // namespace Quorvex3
