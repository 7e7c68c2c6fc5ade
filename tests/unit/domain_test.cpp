// The domain commands' pure pieces: arguments to options, and the decoding
// of DNS records as maps of text.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "api/domain_records.hpp"
#include "cli/commands/domain/domain.hpp"

namespace korvel::cli {
namespace {

// The options as one comparable line: subcommand and arguments in order.
std::string describe(const DomainOptions& options) {
    // One operator() per option type, picked by std::visit from the alternative held. Fields are
    // joined with "|", so empty or spaced arguments stay visible when compared.
    struct Visitor {
        std::string operator()(const DomainEnableOptions& o) const { return "enable|" + o.vpsName; }
        std::string operator()(const DomainListOptions& o) const { return "list|" + o.vpsName; }
        std::string operator()(const DomainAddOptions& o) const { return "add|" + o.vpsName + "|" + o.domain; }
        std::string operator()(const DomainVerifyOptions& o) const { return "verify|" + o.domain; }
        std::string operator()(const DomainRemoveOptions& o) const { return "remove|" + o.domain; }
    };
    return std::visit(Visitor{}, options);
}

// Arguments pass through untouched: case, trailing dots, spaces and URL characters are kept. Words
// after the needed ones are dropped, "ls" and "rm" select list and remove, and an empty string
// still counts as a given name.
TEST(ParseDomain, SubcommandsTakeTheirArgumentsVerbatim) {
    const struct {
        Args args;
        std::string want;
    } cases[] = {
        {{"enable", "My VM"}, "enable|My VM"},
        {{"list", "web", "extra"}, "list|web"},
        {{"ls", ""}, "list|"},
        {{"add", "web", "Shop.Example.COM.", "more"}, "add|web|Shop.Example.COM."},
        {{"verify", "a&b=c#d"}, "verify|a&b=c#d"},
        {{"remove", "x.example.com"}, "remove|x.example.com"},
        {{"rm", " spaced "}, "remove| spaced "},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDomain(c.args);
        ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args);
        EXPECT_EQ(describe(*parsed), c.want);
    }
}

// Each failure carries a usage line for display and a shorter error text, and never asks for help
// to be shown. Subcommand words match case-sensitively, so "Enable" is unknown, and "help" is not
// a subcommand here.
TEST(ParseDomain, MissingArgumentsAndUnknownWords) {
    const struct {
        Args args;
        std::string redLine, error;
    } cases[] = {
        {{"enable"}, "Usage: korvel domain enable <vps-name>", "missing VPS name"},
        {{"ls"}, "Usage: korvel domain list <vps-name>", "missing VPS name"},
        {{"add", "web"}, "Usage: korvel domain add <vps-name> <domain>", "missing VPS name or domain"},
        {{"verify"}, "Usage: korvel domain verify <domain>", "missing domain"},
        {{"rm"}, "Usage: korvel domain remove <domain>", "missing domain"},
        {{"Enable", "web"}, "Unknown domain subcommand: Enable", "unknown subcommand: Enable"},
        {{"help"}, "Unknown domain subcommand: help", "unknown subcommand: help"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDomain(c.args);
        ASSERT_FALSE(parsed) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.error().message, c.redLine);
        EXPECT_EQ(parsed.error().error.text(), c.error);
        EXPECT_FALSE(parsed.error().showHelp);
    }
}

// A null member reads as an empty string, a record without members as an empty map, and unknown
// members such as "extra" are kept.
TEST(DecodeDNSRecords, MembersAreTextAndMissingOnesReadEmpty) {
    const auto answer = api::decode<api::DomainAddResponse>(
        R"({"success":true,"data":{"dns_records":[{"type":"A","value":null,"Name":"n"},{},)"
        R"({"type":"TXT","name":"t","value":"v","extra":"kept"}]}})");
    ASSERT_TRUE(answer) << answer.error().text();
    const auto& records = answer->data.dnsRecords;
    ASSERT_EQ(records.size(), 3u);
    // Map keys match exactly: "Name" is not "name".
    EXPECT_EQ(records[0], (api::DNSRecord{{"type", "A"}, {"value", ""}, {"Name", "n"}}));
    EXPECT_TRUE(records[1].empty());
    EXPECT_EQ(records[2].at("extra"), "kept");
}

// Any member that is a number, boolean or object, or a record that is not an object, fails the
// whole decode. The error path names "data.dns_records" and the member, without the record's
// index.
TEST(DecodeDNSRecords, AnyValueButTextFailsTheWholeAnswer) {
    const struct {
        std::string record, error;
    } cases[] = {
        {R"({"type":"A","ttl":300})",
         R"(json: cannot unmarshal number 300 into field "data.dns_records.ttl" of type string)"},
        {R"({"type":true})", R"(json: cannot unmarshal bool into field "data.dns_records.type" of type string)"},
        {R"({"value":{"ip":"1.2.3.4"}})",
         R"(json: cannot unmarshal object into field "data.dns_records.value" of type string)"},
        {R"("A 1.2.3.4")", R"(json: cannot unmarshal string into field "data.dns_records" of type object)"},
    };
    for (const auto& c : cases) {
        // The same body has to fail both the verify and the add answer, since both decode
        // dns_records the same way.
        const std::string body = R"({"success":true,"data":{"status":"active","dns_records":[)" + c.record + "]}}";
        const auto verify = api::decode<api::DomainVerifyResponse>(body);
        ASSERT_FALSE(verify) << c.record;
        EXPECT_EQ(verify.error().text(), c.error);
        EXPECT_FALSE(api::decode<api::DomainAddResponse>(body));
    }
}

}  // namespace
}  // namespace korvel::cli
