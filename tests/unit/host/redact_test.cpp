#include "host/redact.h"

#include <gtest/gtest.h>

namespace ftp_host {
namespace {

struct RedactCase {
  const char *label, *line, *logged;
};
class Redact : public testing::TestWithParam<RedactCase> {};
TEST_P(Redact, TakesSecretsOut) { EXPECT_EQ(redact(GetParam().line), GetParam().logged); }
INSTANTIATE_TEST_SUITE_P(
    , Redact,
    testing::Values(
        RedactCase{"PassCommand", "[HEADER   <<] PASS se cret\r\nUSER a", "[HEADER   <<] PASS ***\r\nUSER a"},
        RedactCase{"PassInSmallLetters", "pass x", "pass ***"},
        RedactCase{"WordsThatEndInPass", "COMPASS north", "COMPASS north"},
        RedactCase{"Authorization", "Authorization: Basic QTpC\r\nHost: h", "Authorization:***\r\nHost: h"},
        RedactCase{"ProxyAuthorization", "CONNECT h:21\r\nProxy-Authorization: Basic x\r\n",
                   "CONNECT h:21\r\nProxy-Authorization:***\r\n"},
        RedactCase{"UrlPassword", "url:[ftp://ann:se@cret@host:21/x]", "url:[ftp://ann:***@host:21/x]"},
        RedactCase{"TwoUrls", "ftp://a:b@c ftp://d:e@f", "ftp://a:***@c ftp://d:***@f"},
        RedactCase{"UserWithoutPassword", "ftp://ann@host:21/a@b:c", "ftp://ann@host:21/a@b:c"},
        RedactCase{"PortIsNoPassword", "ftp://host:2121/a", "ftp://host:2121/a"},
        RedactCase{"PlainLine", "230 Login successful.", "230 Login successful."}),
    [](const auto& row) { return row.param.label; });

}  // namespace
}  // namespace ftp_host
