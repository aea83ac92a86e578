// The GUI-free services: judging the update feed, which addresses may be
// contacted, the access key, the feedback report and its scrubbing, the
// session summary and where the licence texts are looked for.
#include "model/DatasetEntry.h"
#include "services/AppLocations.h"
#include "services/FeedbackReport.h"
#include "services/ServiceEndpoints.h"
#include "services/SessionSummary.h"
#include "services/UpdateFeed.h"
#include "support/RtdcFixtureWriter.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>
#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

namespace Quorvex3 {
namespace {

TEST(UpdateFeed, ComparesVersionsAndOffersOnlyWebAddressesWithAHost) {
    using V = UpdateFeedVerdict;
    const QString page = QStringLiteral("https://dl.example.com/downloads");
    // version, url, outcome, whether the url is offered
    const std::tuple<const char*, const char*, V::Outcome, bool> cases[] = {
        {"3.4", "https://example.com/q3.dmg", V::Newer, true},
        {"3.3.99.1", "http://example.com/get", V::Newer, true},
        {"3.10", "HTTPS://Example.com/x", V::Newer, true}, // numerically
        {"3.4-beta", "file:///etc/passwd", V::Newer, false},
        {"3.3.99", "smb://server/share/setup.exe", V::UpToDate, false},
        {"2.99.99", "javascript:alert(1)", V::UpToDate, false},
        {"3.3.99.0.0", "https://", V::Newer, false},
        {"v3.4", "//example.com/x", V::UnrecognisedVersion, false},
        {"", "quorvex3://install", V::UnrecognisedVersion, false},
        {"3.4", "", V::Newer, false},
        {"3.4", "https:/example.com", V::Newer, false},
    };
    for (const auto& [version, url, outcome, offered] : cases) {
        const QString body = QStringLiteral(R"({"version": "%1", "url": "%2"})").arg(version, url);
        const UpdateFeedVerdict verdict = judgeUpdateFeed(body.toUtf8(), "3.3.99", page);
        EXPECT_EQ(verdict.outcome, outcome) << version;
        EXPECT_EQ(verdict.downloadUrl, offered ? QString(url) : page) << url;
    }
    for (const char* body : {"not json", "", R"(["3.4"])", R"({"version": "3.4")"})
        EXPECT_EQ(judgeUpdateFeed(body, "3.3.99", page).outcome, V::Unreadable);
}

TEST(ServiceEndpoints, AllowHttpsAnywhereAndPlainHttpOnlyToLoopback) {
    const std::pair<const char*, EndpointStatus> cases[] = {
        {"https://updates.example.com:8443", EndpointStatus::Usable},
        {"http://127.1.2.3:8080", EndpointStatus::Usable},
        {"http://[::1]:99", EndpointStatus::Usable},
        {"http://updates.example.com", EndpointStatus::NotAllowed},
        {"http://127.0.0.1.example.com", EndpointStatus::NotAllowed},
        {"https://user:secret@example.com", EndpointStatus::NotAllowed},
        {"", EndpointStatus::NotConfigured},
    };
    for (const auto& [url, status] : cases)
        EXPECT_EQ(checkEndpoint(QUrl(url)), status) << url;
    // The key, hand-computed: a table of zero bytes yields the mask (0x5C + 37 i) mod 256.
    EXPECT_EQ(decodeAccessKey(QByteArray(kAccessKeyLength, '\0')).toHex().left(6), "5c81a6");
    EXPECT_EQ(decodeAccessKey(QByteArray(kAccessKeyLength, '\0')).toHex().right(2), "6e");
    EXPECT_TRUE(decodeAccessKey(QByteArray(kAccessKeyLength - 1, 'a')).isEmpty());
}

TEST(FeedbackReport, WritesTheGivenBlocksInOrder) {
    FeedbackReportParts parts{
        "3.3.99",  "2026-01-31T09:15:02Z", "Debian 12", "x86_64", "Disk Error",
        QString(), "Datasets: 0\n",        "started\n"};
    const QByteArray head = "=== Quorvex3 Feedback Report ===\nVersion: 3.3.99\nTimestamp: "
                            "2026-01-31T09:15:02Z\nOS: Debian 12\nArch: x86_64\n\n";
    const QByteArray tail = "=== Session ===\nDatasets: 0\n\n\n=== Log ===\nstarted\n";
    EXPECT_EQ(composeReport(parts, QString::fromUtf8("5 µm")),
              head +
                  "=== Error ===\nTitle: Disk Error\nMessage: \n\n=== User Comment ===\n5 "
                  "\xC2\xB5m\n\n" +
                  tail);
    parts.errorTitle.clear();
    EXPECT_EQ(composeReport(parts, QString()), head + tail);
}

TEST(FeedbackReport, TakesTheTimeInUtcToTheSecondAndTheSystemNow) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const FeedbackReportParts parts = collectReportParts("3.3.99", "S\n", "T", "M", "L\n");
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    static const QRegularExpression s_format(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"));
    EXPECT_TRUE(s_format.match(parts.timestamp).hasMatch()) << parts.timestamp.toStdString();
    const QDateTime stamp = QDateTime::fromString(parts.timestamp, Qt::ISODate);
    EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
    EXPECT_TRUE(stamp >= before && stamp <= after) << parts.timestamp.toStdString();
    EXPECT_EQ(parts.os, QSysInfo::prettyProductName());
    EXPECT_EQ(parts.arch, QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(QStringList({parts.version, parts.sessionSummary, parts.errorTitle,
                           parts.errorMessage, parts.log}),
              QStringList({"3.3.99", "S\n", "T", "M", "L\n"}));
}

TEST(FeedbackReport, ScrubsListedPathsThenOtherPathsThenNames) {
    const PrivateTextScrubber scrubber(
        PrivateTerms{{"/home/alice", "/data/Project X/run 1/"},
                     {"alice", "SECRET_SAMPLE_42", "Sample", "Sample_2 long", "ab", "path"}});
    const std::pair<const char*, const char*> cases[] = {
        {"Opened /data/Project X/run 1/a.rtdc now", "Opened <path> now"},
        {"read '/mnt/my share/f 1.rtdc' failed", "read '<path>' failed"},
        {"file /tmp/x.rtdc, next (/var/tmp/q)", "file <path>, next (<path>)"},
        {"user alice: SECRET_SAMPLE_42", "user <name>: <name>"},
        {"Sample_2 long, Sample", "<name>, <name>"},
        {"/x/y and path", "<path> and <name>"}, // a replacement is not searched again
        // Left alone: web addresses, ratios, units, names too short to replace.
        {"see https://example.com/a/b?c=1, 1/2, 5 um/s, about ab",
         "see https://example.com/a/b?c=1, 1/2, 5 um/s, about ab"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(scrubber.scrub(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(FeedbackReport, ScrubsThePathOfFileUrlsDecodedOrPercentEncoded) {
    const PrivateTextScrubber scrubber(PrivateTerms{
        {"/home/alice", "/data/Project X/run 1/"}, {"alice", "SECRET_SAMPLE_42", "Sample_2 long"}});
    const std::pair<const char*, const char*> cases[] = {
        // As the platform's services log a licence text they cannot open.
        {"Unable to detect a launcher for 'file:///opt/q3/licenses/Software License "
         "Agreement.md'",
         "Unable to detect a launcher for 'file://<path>'"},
        {"This plugin does not support QPlatformServices::openDocument() for "
         "\"file:///home/alice/My Data/x.rtdc\".",
         "This plugin does not support QPlatformServices::openDocument() for "
         "\"file://<path>\"."},
        {"open file:///data/Project%20X/run%201/a.rtdc now", "open file://<path> now"},
        {"open file:///srv/Sample_2%20long/SECRET_SAMPLE_42.rtdc", "open file://<path>"},
        {"dropped file:///home/alice/x.rtdc, file:/tmp/y.rtdc",
         "dropped file://<path>, file://<path>"},
        {"share file://fileserver/alice/x%2Frtdc (retry)", "share file://<path> (retry)"},
        {"FILE:///Home/x.rtdc", "FILE://<path>"},
        // Left alone: other schemes, and "file:" that starts no URL.
        {"see https://example.com/file:///x and profile:/x",
         "see https://example.com/file:///x and profile:/x"},
        {"file: none", "file: none"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(scrubber.scrub(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SessionSummary, DescribesEachDatasetWithoutItsNames) {
    EXPECT_EQ(buildSessionSummary({}, true), "Datasets: 0\nGlobal filter: active\n");
    std::vector<std::unique_ptr<DatasetEntry>> datasets;
    auto& entry = *datasets.emplace_back(std::make_unique<DatasetEntry>());
    entry.featuresLoaded = true;
    entry.displayName = "Shown";
    entry.metadata.experiment = {{"sample", "SECRET_SAMPLE_42"}, {"date", "2024"}, {"Run", "1"}};
    entry.metadata.setup = {{"sample", "flow cell 3"}};
    entry.metadata.exportSection = {{"changed sample name", "Renamed"}};
    entry.ctcApplied = entry.emodApplied = true;
    EXPECT_EQ(buildSessionSummary(datasets, false),
              "Datasets: 1\n\n--- Dataset 1 ---\nLoaded: yes\n[experiment]\n  Run: 1\n  date: "
              "2024\n[setup]\n  sample: flow cell 3\n[export]\nCalculations: "
              "crosstalk-compensation, emodulus\n");
    EXPECT_EQ(datasetPrivateTerms(datasets).names,
              QStringList({"Shown", "SECRET_SAMPLE_42", "Renamed"}));
}

TEST(AppLocations, FindTheFirstLicencesFolderInOrderAndCleaned) {
    testing::TempDir root;
    const QString base = QString::fromStdString(root.path()) + "/Q.app/";
    const QStringList candidates = {base + "Resources/licenses", base + "MacOS/licenses",
                                    base + "share/quorvex3/licenses"};
    EXPECT_EQ(licensesDirCandidates(base + "MacOS/"), candidates);
    QDir().mkpath(base + "MacOS");
    QFile file(candidates[1]); // a file of that name is not the folder
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(findLicensesDir(base + "MacOS").isEmpty());
    for (int i = 2; i >= 0; --i) {
        QFile::remove(candidates[i]);
        QDir().mkpath(candidates[i]);
        EXPECT_EQ(findLicensesDir(base + "MacOS/"), candidates[i]);
    }
}

} // namespace
} // namespace Quorvex3
