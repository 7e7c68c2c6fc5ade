/*
 * Checks how API answers in JSON are decoded into records. Each response type is checked field by
 * field, and the VPS list is also run against a table of lenient rules and expected error texts.
 * The same table drives the streamed VPS decoder, which must give the same records and the same
 * error text as whole decoding however its input is cut into pieces. Whole decoding goes through
 * decode<T>, whose Result holds either the record or an error whose text names the dotted key path
 * at fault. Streamed decoding pulls text from a ChunkSource and hands each VPS to a callback.
 * Records are compared through encode(vps, false), so one string comparison covers every field.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/records.hpp"
#include "api/streamed_lists.hpp"

using namespace korvel;
using namespace korvel::api;

namespace {

// A one-element VPS list that sets every key. The VPS's expiry key is expired_at, while containers
// and deployments use expires_at.
const char* const fullVPSList = R"({
  "success": true,
  "data": [{
    "id": "3f2a9c4e-1b2d-4b1d-9e8f-001122334455",
    "name": "web-1",
    "display_name": "Web server",
    "status": "RUNNING",
    "vcpu": 2,
    "ram": 4096,
    "storage": 40,
    "storage_type": "NVMe",
    "bandwidth": 300,
    "price": 150000,
    "expired_at": "2025-06-01T00:00:00Z",
    "region": "id-jkt",
    "node": "node-07",
    "ipv4_public": "103.87.1.2",
    "ipv4_local": "10.20.0.2",
    "domain": "web-1.korvel.app",
    "custom_domain_enabled": 1,
    "custom_domain_price": 15000
  }]
})";

// Each snake_case key must land in its camelCase field. custom_domain_enabled is read as a number
// here, not a bool.
TEST(DecodeVPSList, FillsEveryFieldFromItsKey) {
    auto decoded = decode<VPSListResponse>(fullVPSList);
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_TRUE(decoded->success);
    // ASSERT stops the test on a wrong size, so data[0] below is never read from an empty list.
    ASSERT_EQ(decoded->data.size(), 1u);
    const VPS& vps = decoded->data[0];
    EXPECT_EQ(vps.id, "3f2a9c4e-1b2d-4b1d-9e8f-001122334455");
    EXPECT_EQ(vps.name, "web-1");
    EXPECT_EQ(vps.displayName, "Web server");
    EXPECT_EQ(vps.status, "RUNNING");
    EXPECT_EQ(vps.vcpu, 2);
    EXPECT_EQ(vps.ram, 4096);
    EXPECT_EQ(vps.storage, 40);
    EXPECT_EQ(vps.storageType, "NVMe");
    EXPECT_EQ(vps.bandwidth, 300);
    EXPECT_EQ(vps.price, 150000);
    EXPECT_EQ(vps.expiresAt, "2025-06-01T00:00:00Z");
    EXPECT_EQ(vps.region, "id-jkt");
    EXPECT_EQ(vps.node, "node-07");
    EXPECT_EQ(vps.publicIP, "103.87.1.2");
    EXPECT_EQ(vps.localIP, "10.20.0.2");
    EXPECT_EQ(vps.domain, "web-1.korvel.app");
    EXPECT_EQ(vps.customDomainEnabled, 1);
    EXPECT_EQ(vps.customDomainPrice, 15000);
}

// One row per decoding rule: the body, then either a check of the record
// or the text the error must contain (the key at fault).
struct VPSCase {
    // Shown by SCOPED_TRACE, so a failure names the rule that broke.
    const char* rule;
    const char* body;
    // Runs on the decoded record when the body must decode. It is null on error rows, which are
    // never passed to it.
    std::function<void(const VPSListResponse&)> check;
    // A piece the error text must contain, usually the quoted dotted key path. When it is null,
    // the body must decode and check runs instead.
    const char* errorNames = nullptr;
};

// Shared by the whole-decoding test and the streamed test, so every rule is checked both ways.
std::vector<VPSCase> vpsCases() {
    return {
        {"unknown keys are ignored, nested or not",
         R"({"success":true,"data":[{"name":"a","image":"ubuntu","tags":["x"],"backup":{"on":1}}],"meta":{}})",
         [](const VPSListResponse& r) {
             ASSERT_EQ(r.data.size(), 1u);
             EXPECT_EQ(r.data[0].name, "a");
         }},
        {"missing keys and nulls leave zero values",
         R"({"data":[{"name":"a","vcpu":null,"display_name":null}]})",
         [](const VPSListResponse& r) {
             // success is absent from this body, so it must stay false rather than fail.
             EXPECT_FALSE(r.success);
             ASSERT_EQ(r.data.size(), 1u);
             EXPECT_EQ(r.data[0].displayName, "");
             EXPECT_EQ(r.data[0].vcpu, 0);
             EXPECT_EQ(r.data[0].region, "");
         }},
        {"null data is an empty list", R"({"success":true,"data":null})",
         [](const VPSListResponse& r) { EXPECT_TRUE(r.data.empty()); }},
        {"a null list entry is a zero record", R"({"data":[null]})",
         [](const VPSListResponse& r) {
             ASSERT_EQ(r.data.size(), 1u);
             EXPECT_EQ(r.data[0].name, "");
         }},
        {"null top level is a zero record", "null",
         [](const VPSListResponse& r) {
             EXPECT_FALSE(r.success);
             EXPECT_TRUE(r.data.empty());
         }},
        {"keys match regardless of letter case", R"({"SUCCESS":true,"Data":[{"Name":"a","VCpu":3}]})",
         [](const VPSListResponse& r) {
             // SUCCESS, Data, Name and VCpu reach their fields only through case-insensitive key
             // matching.
             EXPECT_TRUE(r.success);
             ASSERT_EQ(r.data.size(), 1u);
             EXPECT_EQ(r.data[0].name, "a");
             EXPECT_EQ(r.data[0].vcpu, 3);
         }},
        {"an exact key wins over a case variant", R"({"data":[{"Name":"folded","name":"exact"}]})",
         [](const VPSListResponse& r) { EXPECT_EQ(r.data[0].name, "exact"); }},
        {"the whole int64 range fits",
         R"({"data":[{"price":9223372036854775807,"custom_domain_price":-9223372036854775808}]})",
         [](const VPSListResponse& r) {
             // Both ends of the int64 range come back exactly, which a double could not do for
             // these values.
             EXPECT_EQ(r.data[0].price, std::numeric_limits<std::int64_t>::max());
             EXPECT_EQ(r.data[0].customDomainPrice, std::numeric_limits<std::int64_t>::min());
         }},
        {"expires_at is not the VPS's key", R"({"data":[{"name":"a","expires_at":"2025-01-01"}]})",
         [](const VPSListResponse& r) { EXPECT_EQ(r.data[0].expiresAt, ""); }},
        {"invalid UTF-8 becomes U+FFFD", "{\"data\":[{\"name\":\"vm\xff-\xc3\"}]}",
         [](const VPSListResponse& r) { EXPECT_EQ(r.data[0].name, "vm\xEF\xBF\xBD-\xEF\xBF\xBD"); }},
        {"an unpaired surrogate escape becomes U+FFFD", R"({"data":[{"name":"a\ud83d","node":"\ud83d\ude00"}]})",
         [](const VPSListResponse& r) {
             // A high surrogate escape with no low one after it becomes one U+FFFD. In node, the
             // pair becomes the four-byte UTF-8 of a single character.
             EXPECT_EQ(r.data[0].name, "a\xEF\xBF\xBD");
             EXPECT_EQ(r.data[0].node, "\xF0\x9F\x98\x80");
         }},
        {"a string where a number is due", R"({"data":[{"vcpu":"2"}]})", nullptr, "\"data.vcpu\""},
        {"a fraction", R"({"data":[{"ram":1.5}]})", nullptr, "\"data.ram\""},
        {"a whole number written as a fraction", R"({"data":[{"ram":1.0}]})", nullptr, "\"data.ram\""},
        {"an exponent", R"({"data":[{"storage":1e3}]})", nullptr, "\"data.storage\""},
        {"above int64", R"({"data":[{"price":9223372036854775808}]})", nullptr, "\"data.price\""},
        {"below int64", R"({"data":[{"price":-9223372036854775809}]})", nullptr, "\"data.price\""},
        {"a number where a string is due", R"({"data":[{"name":5}]})", nullptr, "\"data.name\""},
        {"a bool where a number is due", R"({"data":[{"vcpu":true}]})", nullptr, "\"data.vcpu\""},
        {"a string where a bool is due", R"({"success":"true"})", nullptr, "\"success\""},
        {"an object where a list is due", R"({"success":true,"data":{}})", nullptr, "\"data\""},
        {"a list entry that is no object", R"({"data":[1]})", nullptr, "\"data\""},
        {"a case-folded key of the wrong type", R"({"data":[{"NAME":[]}]})", nullptr, "\"data.name\""},
        {"a top-level list", "[]", nullptr, "api.VPSListResponse"},
        {"a top-level string", R"("ok")", nullptr, "api.VPSListResponse"},
        {"an empty body", "", nullptr, "unexpected end of JSON input"},
        {"a blank body", " \n", nullptr, "unexpected end of JSON input"},
        {"truncated JSON", R"({"success":true,"data":[{"name":"a")", nullptr, "unexpected end of JSON input"},
        {"truncated inside a string", R"({"success":true,"da)", nullptr, "unexpected end of JSON input"},
        {"an HTML error page", "<html>502 Bad Gateway</html>", nullptr, "invalid JSON"},
        {"text after the value", R"({"success":true} x)", nullptr, "invalid JSON"},
    };
}

// Each row is decoded whole. Error rows must fail with the named text, and the others must succeed
// and pass their check.
TEST(DecodeVPSList, FollowsTheLenientRules) {
    for (const auto& c : vpsCases()) {
        SCOPED_TRACE(c.rule);
        // Starts as a failure, so a decode that throws leaves the row failing instead of passing
        // by accident.
        Result<VPSListResponse> decoded = fail("not run");
        EXPECT_NO_THROW(decoded = decode<VPSListResponse>(c.body));
        if (c.errorNames != nullptr) {
            ASSERT_FALSE(decoded);
            // Only a substring is required, so the wording around the key path is free to change.
            EXPECT_NE(decoded.error().text().find(c.errorNames), std::string::npos) << decoded.error().text();
            continue;
        }
        ASSERT_TRUE(decoded) << decoded.error().text();
        c.check(*decoded);
    }
}

// The body in pieces: cut at each of `cuts`, in order (an empty piece would
// be the end).
ChunkSource piecesOf(const std::string& body, std::vector<std::size_t> cuts) {
    // The body's size becomes the last cut, so the final piece runs to the end. For "abcd" with
    // cuts {2}, the source yields "ab", then "cd", then an empty view.
    cuts.push_back(body.size());
    // The body is captured by reference and must outlive the source. The cuts and both positions
    // are copied into the lambda and advanced on each call.
    return [&body, cuts, next = std::size_t{0}, from = std::size_t{0}]() mutable -> Result<std::string_view> {
        while (next < cuts.size() && cuts[next] == from) ++next;
        // Reached once every cut is used, and the empty view marks the end. The skip loop above
        // drops cuts at the current position, so a cut at 0, at the size or a repeated cut never
        // yields an early empty piece, which would end the text there.
        if (next == cuts.size()) return std::string_view();
        const std::size_t to = cuts[next++];
        const std::string_view piece = std::string_view(body).substr(from, to - from);
        from = to;
        return piece;
    };
}

// The service list reads VPS one at a time into its rows as the answer
// arrives; every rule must hold there too, with the same records and the
// same error texts, wherever the text is cut into pieces.
TEST(DecodeVPSList, StreamedDecodingGivesWhatWholeDecodingGivesWhereverTheTextIsCut) {
    // Extra bodies aimed at piece boundaries and error order, followed below by every table body.
    std::vector<std::string> bodies = {
        fullVPSList, R"({"data":null})", R"({"data":[{},{"NAME":"b"},{"name":"c"}]})",
        // Characters and escapes that span pieces.
        R"({"data":[{"name":"h\u00e9llo \ud83d\ude00 é€😀","vcpu":-12}]})",
        // A wrong type before a syntax error: the syntax error is the answer.
        R"({"data":[{"name":5},{"name":"b"}], x})", R"({"success":"yes","data":[{"name":"a"}],})",
        // A wrong type in a later element, after the list, and with a null top level.
        R"({"data":[{"name":"a"},{"vcpu":"2"}]})", R"({"data":[{"name":"a"}],"success":"yes"})", "null x",
    };
    for (const auto& c : vpsCases()) bodies.emplace_back(c.body);
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        // Whole decoding is the reference: the streamed decoder must match either its records or
        // its exact error text.
        const auto whole = decode<VPSListResponse>(body);
        std::vector<std::string> expectedRecords;
        if (whole) {
            for (const VPS& vps : whole->data) expectedRecords.push_back(encode(vps, false));
        }
        // Cuttings are: no cut, one cut at each position from 0 to the size, and a cut at every
        // byte so each piece is one byte long. A 10-byte body gets 1 + 11 + 1 = 13 runs.
        std::vector<std::vector<std::size_t>> cuttings = {{}};
        std::vector<std::size_t> everyByte;
        for (std::size_t at = 0; at <= body.size(); ++at) {
            cuttings.push_back({at});
            everyByte.push_back(at);
        }
        cuttings.push_back(everyByte);
        for (const auto& cuts : cuttings) {
            SCOPED_TRACE(cuts.size() == 1 ? "cut at " + std::to_string(cuts[0]) : std::to_string(cuts.size()) + " cuts");
            std::vector<std::string> streamed;
            // Each VPS is encoded as it arrives, so the order of callbacks is checked along with
            // their content.
            const Status status = decodeVPSList(piecesOf(body, cuts),
                                                {[&](VPS&& vps) { streamed.push_back(encode(vps, false)); }});
            // Success must agree. On failure, records streamed before the error are not compared,
            // only the error text.
            ASSERT_EQ(bool(status), bool(whole));
            if (!whole) {
                ASSERT_EQ(status.error().text(), whole.error().text());
                continue;
            }
            ASSERT_EQ(streamed, expectedRecords);
        }
    }
}

// A failure of the source (the connection, mid-answer) is the error, not
// what the cut text would have decoded to.
TEST(DecodeVPSList, AFailingSourceIsTheError) {
    const std::string body = R"({"data":[{"name":"a"},{"name":"b"}]})";
    // 0 fails on the first call, and 5 hands out a partial piece and then fails. The body's size
    // hands out the whole valid text and then fails, so the decoder must still ask for the end and
    // report that failure rather than the finished list.
    for (const std::size_t at : {std::size_t{0}, std::size_t{5}, body.size()}) {
        bool given = false;
        const Status status = decodeVPSList(
            [&]() -> Result<std::string_view> {
                // given makes every call after the first one fail.
                if (given || at == 0) return fail("connection closed before the whole answer was received");
                given = true;
                return std::string_view(body).substr(0, at);
            },
            {[](VPS&&) {}});
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().text(), "connection closed before the whole answer was received");
    }
}

// Text read from a source is forgotten as the list goes on: a list far
// longer than what is kept still decodes, and records arrive before its end.
TEST(DecodeVPSList, ReadsALongListAsItArrives) {
    const std::string element = R"({"name":"vm","status":"RUNNING","region":"id-jkt","ipv4_public":"103.87.1.2"})";
    // Fifty thousand copies of one element, so the text runs to megabytes and is far longer than
    // one piece.
    constexpr std::size_t kCount = 50'000;
    std::string body = R"({"success":true,"data":[)";
    for (std::size_t i = 0; i < kCount; ++i) body.append(i == 0 ? "" : ",").append(element);
    body += "]}";
    constexpr std::size_t kPiece = 4096;
    std::size_t from = 0;
    std::size_t takenBeforeHalf = 0, taken = 0;
    const Status status = decodeVPSList(
        [&]() -> Result<std::string_view> {
            // Hands out the next 4096 bytes. Once from reaches the end, substr gives an empty
            // view, which ends the text.
            const std::string_view piece = std::string_view(body).substr(from, kPiece);
            from += piece.size();
            return piece;
        },
        {[&](VPS&& vps) {
            ASSERT_EQ(vps.name, "vm");
            ++taken;
            // from is how much text has been handed out when the record arrives. A record counts
            // as early while at most half the text has been read.
            if (from <= body.size() / 2) ++takenBeforeHalf;
        }});
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(taken, kCount);
    // More than a third of the records must arrive before the second half of the text has been
    // read.
    EXPECT_GT(takenBeforeHalf, kCount / 3);
}

TEST(DecodeVPSList, SurvivesDeeplyNestedUnknownValues) {
    // Wraps 100000 nested empty lists in a key the VPS list does not have.
    const std::string deep = R"({"success":true,"junk":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    Result<VPSListResponse> decoded = fail("not run");
    // Either a decoded record or an error is allowed here; decoding only has to return rather than
    // throw.
    EXPECT_NO_THROW(decoded = decode<VPSListResponse>(deep));
    if (decoded) {
        EXPECT_TRUE(decoded->success);
    }
}

// The decoder reads lists in one pass without a document in between: a
// long list must give, record for record, what a one-element list gives.
TEST(DecodeVPSList, ALargeListDecodesToTheSameRecordsAsASmallOne) {
    const std::string small = fullVPSList;
    // Cuts the element out of fullVPSList. It runs from the first brace after the outer one to the
    // last brace before the list's closing bracket, both braces included.
    const std::string element = small.substr(small.find('{', 1), small.rfind('}', small.rfind(']')) - small.find('{', 1) + 1);
    auto one = decode<VPSListResponse>(small);
    ASSERT_TRUE(one) << one.error().text();
    ASSERT_EQ(one->data.size(), 1u);
    // The single element's encoding is the expected text for every copy in the large list.
    const std::string want = encode(one->data[0], false);

    constexpr std::size_t kCount = 20'000;
    std::string large = R"({"success":true,"data":[)";
    for (std::size_t i = 0; i < kCount; ++i) large.append(i == 0 ? "" : ",").append(element);
    large += "]}";
    auto many = decode<VPSListResponse>(large);
    ASSERT_TRUE(many) << many.error().text();
    EXPECT_TRUE(many->success);
    ASSERT_EQ(many->data.size(), kCount);
    // ASSERT stops at the first mismatch instead of reporting up to twenty thousand.
    for (const VPS& vps : many->data) ASSERT_EQ(encode(vps, false), want);
}

// A list of empty records costs hundreds of bytes per element for three
// bytes of text: refused rather than grown to gigabytes.
TEST(DecodeVPSList, RefusesAListOfRecordsFarLargerThanItsText) {
    // Two million empty objects make about six megabytes of text.
    std::string body = R"({"success":true,"data":[{})";
    for (int i = 1; i < 2'000'000; ++i) body += ",{}";
    body += "]}";
    Result<VPSListResponse> decoded = fail("not run");
    EXPECT_NO_THROW(decoded = decode<VPSListResponse>(body));
    ASSERT_FALSE(decoded);
    // The whole error text is fixed here, unlike the key-path errors, which are matched by
    // substring.
    EXPECT_EQ(decoded.error().text(), "answer too large or too deep");
}

TEST(DecodeContainerList, ReadsTheListOneLevelDown) {
    // For containers, data is an object, and its containers key holds the list.
    auto decoded = decode<ContainerListResponse>(
        R"({"success":true,"data":{"containers":[{"id":"c1","name":"db","container_type":"postgres",)"
        R"("status":"RUNNING","plan":"small","expires_at":"2025-02-01"}]}})");
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_EQ(decoded->data.containers.size(), 1u);
    const Container& c = decoded->data.containers[0];
    EXPECT_EQ(c.id, "c1");
    EXPECT_EQ(c.name, "db");
    EXPECT_EQ(c.containerType, "postgres");
    EXPECT_EQ(c.status, "RUNNING");
    EXPECT_EQ(c.plan, "small");
    EXPECT_EQ(c.expiresAt, "2025-02-01");
}

TEST(DecodeContainerList, FailsWhenDataIsAList) {
    // A list where the containers object is due fails, and the error names data.
    auto decoded = decode<ContainerListResponse>(R"({"success":true,"data":[{"id":"c1"}]})");
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().text().find("\"data\""), std::string::npos) << decoded.error().text();
}

TEST(DecodeDeploymentList, ReadsTheListItself) {
    // For deployments, unlike containers, data holds the list itself.
    auto decoded = decode<DeploymentListResponse>(
        R"({"success":true,"data":[{"id":"d1","name":"site","status":"live","repo_url":"https://git.example/site",)"
        R"("branch":"main","url":"https://site.korvel.app","expires_at":"2025-03-01"}]})");
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_EQ(decoded->data.size(), 1u);
    const Deployment& d = decoded->data[0];
    EXPECT_EQ(d.id, "d1");
    EXPECT_EQ(d.repoURL, "https://git.example/site");
    EXPECT_EQ(d.branch, "main");
    EXPECT_EQ(d.url, "https://site.korvel.app");
    EXPECT_EQ(d.expiresAt, "2025-03-01");
}

TEST(DecodeTransactions, ReadsPagingAndSignedAmounts) {
    // Transaction ids are numbers, amounts may be negative, and the paging fields sit beside the
    // list inside data.
    auto decoded = decode<TransactionsResponse>(
        R"({"success":true,"data":{"transactions":[{"id":7,"type":"spend","amount":-150000,)"
        R"("balance_after":350000,"description":"VPS web-1","reference":"INV-1","created_at":"2025-01-02"}],)"
        R"("total":31,"page":1,"limit":25}})");
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_EQ(decoded->data.transactions.size(), 1u);
    const Transaction& t = decoded->data.transactions[0];
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.type, "spend");
    EXPECT_EQ(t.amount, -150000);
    EXPECT_EQ(t.balanceAfter, 350000);
    EXPECT_EQ(t.description, "VPS web-1");
    EXPECT_EQ(t.reference, "INV-1");
    EXPECT_EQ(t.createdAt, "2025-01-02");
    EXPECT_EQ(decoded->data.total, 31);
    EXPECT_EQ(decoded->data.page, 1);
    EXPECT_EQ(decoded->data.limit, 25);
}

TEST(DecodeTransactions, NamesTheNestedKeyOfAWrongValue) {
    // The key path runs through nested objects and the list with no element index; here it is
    // data.transactions.amount.
    auto decoded = decode<TransactionsResponse>(R"({"data":{"transactions":[{"amount":"5000"}]}})");
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().text().find("\"data.transactions.amount\""), std::string::npos)
        << decoded.error().text();
}

TEST(DecodeEnvelopes, ReadTheirDataAndFurtherKeys) {
    auto balance = decode<BalanceResponse>(
        R"({"success":true,"data":{"balance":500000,"total_topup":1000000,"total_spent":450000,"total_commission":-50000}})");
    ASSERT_TRUE(balance) << balance.error().text();
    EXPECT_EQ(balance->data.balance, 500000);
    EXPECT_EQ(balance->data.totalTopup, 1000000);
    EXPECT_EQ(balance->data.totalSpent, 450000);
    EXPECT_EQ(balance->data.totalCommission, -50000);

    auto topup = decode<TopupResponse>(
        R"({"success":true,"message":"Invoice created","data":{"invoice_url":"https://pay.example/i/1","invoice_id":"i-1","amount":50000}})");
    ASSERT_TRUE(topup) << topup.error().text();
    EXPECT_EQ(topup->message, "Invoice created");
    EXPECT_EQ(topup->data.invoiceURL, "https://pay.example/i/1");
    EXPECT_EQ(topup->data.invoiceID, "i-1");
    EXPECT_EQ(topup->data.amount, 50000);

    auto init = decode<CLIAuthInitResponse>(
        R"({"success":true,"data":{"device_code":"dc","user_code":"ABCD-1234","verification_url":"https://korvel.cloud/device","expires_in":600,"interval":5}})");
    ASSERT_TRUE(init) << init.error().text();
    EXPECT_EQ(init->data.deviceCode, "dc");
    EXPECT_EQ(init->data.userCode, "ABCD-1234");
    EXPECT_EQ(init->data.verificationURL, "https://korvel.cloud/device");
    EXPECT_EQ(init->data.expiresIn, 600);
    EXPECT_EQ(init->data.interval, 5);

    // success false still decodes, since it is a value of the answer and not a decoding failure.
    // message and error sit at top level beside data.
    auto poll = decode<CLIAuthPollResponse>(
        R"({"success":false,"message":"waiting","error":"authorization_pending","data":{"access_token":"at","refresh_token":"rt","email":"a@b.c","expires_in":3600}})");
    ASSERT_TRUE(poll) << poll.error().text();
    EXPECT_FALSE(poll->success);
    EXPECT_EQ(poll->message, "waiting");
    EXPECT_EQ(poll->error, "authorization_pending");
    EXPECT_EQ(poll->data.accessToken, "at");
    EXPECT_EQ(poll->data.refreshToken, "rt");
    EXPECT_EQ(poll->data.email, "a@b.c");
    EXPECT_EQ(poll->data.expiresIn, 3600);

    auto me = decode<MeResponse>(R"({"success":true,"data":{"id":42,"email":"a@b.c","role":"user"}})");
    ASSERT_TRUE(me) << me.error().text();
    EXPECT_EQ(me->data.id, 42);
    EXPECT_EQ(me->data.email, "a@b.c");
    EXPECT_EQ(me->data.role, "user");

    // This answer has no data key at all and still decodes.
    auto message = decode<MessageResponse>(R"({"success":false,"message":"VPS is busy","error":"conflict"})");
    ASSERT_TRUE(message) << message.error().text();
    EXPECT_FALSE(message->success);
    EXPECT_EQ(message->message, "VPS is busy");
    EXPECT_EQ(message->error, "conflict");
}

TEST(DecodeEnvelopes, FailWhenDataIsNoObject) {
    // A string where the data object is due fails, and the error names data.
    auto me = decode<MeResponse>(R"({"success":true,"data":"me"})");
    ASSERT_FALSE(me);
    EXPECT_NE(me.error().text().find("\"data\""), std::string::npos) << me.error().text();
}

TEST(EncodeRecords, WritesEveryKeyOfAVPSInFieldOrder) {
    // A zero VPS still writes every key, strings as empty and numbers as 0, with no spaces. The
    // keys come in the same order the struct declares its fields.
    EXPECT_EQ(encode(VPS{}, false),
              R"({"id":"","name":"","display_name":"","status":"","vcpu":0,"ram":0,"storage":0,)"
              R"("storage_type":"","bandwidth":0,"price":0,"expired_at":"","region":"","node":"",)"
              R"("ipv4_public":"","ipv4_local":"","domain":"","custom_domain_enabled":0,"custom_domain_price":0})");
}

}  // namespace
