#include "transport/sftp/ssh_login.h"

#include <gtest/gtest.h>

#include <tuple>

namespace ftp_plugin {
namespace {

using namespace std::string_literals;

struct LoginCase {
  const char* label;
  settings_map settings;
  credentials want;
};

// The cases with credentials in the URL are what libcurl 7.88.1 sent to a server when it was asked the same.
const LoginCase kLoginCases[] = {
    {"Nothing", {}, {"", "", "", ""}},
    {"UserAndPassword", {{"user", "u"}, {"pwd", "p"}, {"url", "sftp://h"}}, {"u", "p", "", ""}},
    {"UrlAlone", {{"url", "sftp://u:p@h/"}}, {"u", "p", "", ""}},
    {"UrlIsDecoded", {{"url", "sftp://a%40b:p%20w@h/"}}, {"a@b", "p w", "", ""}},
    {"SettingsBeforeTheUrl", {{"url", "sftp://u:p@h"}, {"user", "s"}, {"pwd", "t"}}, {"s", "t", "", ""}},
    {"UserOfTheUrlWithoutPassword", {{"url", "sftp://u@h"}, {"user", "s"}, {"pwd", "t"}}, {"s", "t", "", ""}},
    {"UserOfTheSettingsAlone", {{"url", "sftp://u@h"}, {"user", "s"}}, {"s", "", "", ""}},
    {"APasswordInTheUrlBringsItsUser", {{"url", "sftp://u:p@h"}, {"user", "s"}}, {"u", "p", "", ""}},
    {"APasswordSettingForTheUserOfTheUrl", {{"url", "sftp://u:p@h"}, {"pwd", "t"}}, {"u", "t", "", ""}},
    {"EmptySettingsDoNotCount", {{"url", "sftp://u:p@h"}, {"user", ""}, {"pwd", ""}}, {"u", "p", "", ""}},
    {"Key", {{"user", "u"}, {"key_file", "k"}}, {"u", "", "k", ""}},
    {"KeyWithPassPhrase", {{"user", "u"}, {"key_file", "k"}, {"pwd", "p"}}, {"u", "", "k", "p"}},
    {"KeyWithTheProxyPassword", {{"user", "u"}, {"key_file", "k"}, {"proxy_pwd", "x"}}, {"u", "", "k", "x"}},
    {"ThePasswordComesBeforeTheProxyPassword",
     {{"user", "u"}, {"key_file", "k"}, {"pwd", "p"}, {"proxy_pwd", "x"}},
     {"u", "", "k", "p"}},
    {"TheProxyPasswordLogsNobodyIn", {{"user", "u"}, {"proxy_pwd", "x"}}, {"u", "", "", ""}},
    {"ANulByteEndsAText", {{"user", "u\0v"s}, {"pwd", "p\0q"s}}, {"u", "p", "", ""}},
    {"AnUnreadableUrl", {{"user", "u"}, {"pwd", "p"}, {"url", "sftp://[/"}}, {"u", "p", "", ""}},
};

class SshLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(SshLogin, FollowsLibcurl) {
  settings_map settings = GetParam().settings;
  settings["type"] = "sftp";
  const credentials got = ssh_login_of(read_settings(settings));
  const credentials& want = GetParam().want;
  EXPECT_EQ(std::tie(got.user, got.password, got.key_file, got.pass_phrase),
            std::tie(want.user, want.password, want.key_file, want.pass_phrase));
}

INSTANTIATE_TEST_SUITE_P(, SshLogin, testing::ValuesIn(kLoginCases),
                         [](const auto& row) { return row.param.label; });

struct UrlCase {
  const char* label;
  const char* url;
  const char* want;
};

constexpr UrlCase kUrlCases[] = {
    {"PortOfSshUnlessNamed", "sftp://host", "telnet://host:22/"},
    {"NamedPort", "sftp://host:2222/", "telnet://host:2222/"},
    {"CredentialsStayBehind", "sftp://u:p%40@host/", "telnet://host:22/"},
    {"ThePathStaysBehind", "sftp://host/a b/~/c?d#e", "telnet://host:22/"},
    {"Ipv6", "sftp://[::1]:2222", "telnet://[::1]:2222/"},
    {"Malformed", "sftp://[/", ""},
    {"Empty", "", ""},
    {"BadPort", "sftp://host:99999", ""},
};

class BareConnectionUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(BareConnectionUrl, NamesTheServerAlone) {
  EXPECT_EQ(bare_connection_url(GetParam().url), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(, BareConnectionUrl, testing::ValuesIn(kUrlCases),
                         [](const auto& row) { return row.param.label; });

}  // namespace
}  // namespace ftp_plugin
