#include "transport/curl_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/unit/transport/recording_log.h"

namespace ftp_plugin {
namespace {

using testing_tools::log_line;
using testing_tools::recording_log;

// The trace function only compares the handle; any address will do.
int one_handle;
int other_handle;

int trace(curl_infotype type, std::string text, void* handle = &one_handle) {
  return CURLDebug(handle, type, text.data(), text.size(), nullptr);
}

/// The texts of the lines that `blocks`, sent one after the other, leave in the log, joined by "|".
std::string sent(const std::vector<std::string>& blocks) {
  const recording_log log;
  trace(CURLINFO_HEADER_OUT, "\n");  // whatever an earlier test left open ends here
  const std::size_t before = log.lines().size();
  for (const std::string& block : blocks) trace(CURLINFO_HEADER_OUT, block);
  std::string joined;
  const auto lines = log.lines();
  for (std::size_t i = before; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].level, LOGLEVEL_INFO);
    const std::string mark = "[NETWORK   ] [HEADER   <<] ";
    EXPECT_TRUE(lines[i].text.starts_with(mark)) << lines[i].text;
    joined += (i == before ? "" : "|") + lines[i].text.substr(mark.size());
  }
  return joined;
}

TEST(CURLDebug, WritesInformationAtDebugLevel) {
  const recording_log log;
  EXPECT_EQ(trace(CURLINFO_TEXT, "Connected to host\n"), 0);
  EXPECT_EQ(log.lines(),
            (std::vector<log_line>{{LOGLEVEL_DEBUG, "[NETWORK   ] [INFORMATION] Connected to host\n"}}));
}

TEST(CURLDebug, WritesRepliesAsReceivedLineEndingIncluded) {
  const recording_log log;
  EXPECT_EQ(trace(CURLINFO_HEADER_IN, "220 ready\r\n"), 0);
  EXPECT_EQ(log.lines(),
            (std::vector<log_line>{{LOGLEVEL_INFO, "[NETWORK   ] [HEADER   >>] 220 ready\r\n"}}));
}

TEST(CURLDebug, WritesCommandsAsSent) { EXPECT_EQ(sent({"USER bob\r\n"}), "USER bob\r\n"); }

TEST(CURLDebug, LeavesOutThePasswordButNotTheUserName) {
  EXPECT_EQ(sent({"USER bob\r\n", "PASS secret\r\n", "PWD\r\n"}), "USER bob\r\n|PWD\r\n");
}

TEST(CURLDebug, LeavesOutAReplyThatIsOnlyALineEnding) {
  const recording_log log;
  EXPECT_EQ(trace(CURLINFO_HEADER_IN, "\r\n"), 0);
  EXPECT_EQ(trace(CURLINFO_HEADER_IN, "\r anything"), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(CURLDebug, LeavesOutACommandThatBeginsWithACarriageReturn) { EXPECT_EQ(sent({"\r\n"}), ""); }

TEST(CURLDebug, LeavesOutDataAndTlsTraffic) {
  const recording_log log;
  for (const auto type :
       {CURLINFO_DATA_IN, CURLINFO_DATA_OUT, CURLINFO_SSL_DATA_IN, CURLINFO_SSL_DATA_OUT, CURLINFO_END}) {
    EXPECT_EQ(trace(type, "bytes"), 0);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(CURLDebug, TellsOfALineThatNoMemoryCanHold) {
  const recording_log log;
  char text[] = "x";
  const std::size_t too_long = std::string{}.max_size() + 1;
  EXPECT_EQ(CURLDebug(nullptr, CURLINFO_TEXT, text, too_long, nullptr), 0);
  EXPECT_EQ(log.lines(),
            (std::vector<log_line>{{LOGLEVEL_ERROR, "[NETWORK   ] no memory for a line of the trace"}}));
}

TEST(CURLDebug, DoesNothingWhenNoLoggerIsBound) {
  unbind_logger();
  EXPECT_EQ(trace(CURLINFO_TEXT, "text"), 0);
  EXPECT_EQ(trace(CURLINFO_HEADER_IN, "220 ready\r\n"), 0);
  EXPECT_EQ(trace(CURLINFO_HEADER_OUT, "PWD\r\n"), 0);
}

TEST(CURLDebug, TakesAnEmptyBlock) {
  unbind_logger();
  EXPECT_EQ(CURLDebug(nullptr, CURLINFO_HEADER_OUT, nullptr, 0, nullptr), 0);
  EXPECT_EQ(CURLDebug(nullptr, CURLINFO_HEADER_IN, nullptr, 0, nullptr), 0);
}

struct SecretCase {
  const char* label;
  std::vector<std::string> blocks;
  const char* lines;
};
const SecretCase kSecretCases[] = {
    {"AProxyRequestLosesOnlyTheValue",
     {"CONNECT host:21 HTTP/1.1\r\nHost: host:21\r\nProxy-Authorization: Basic Ym9i\r\nUser-Agent: "
      "x\r\n\r\n"},
     "CONNECT host:21 HTTP/1.1\r\nHost: host:21\r\nProxy-Authorization: ***\r\nUser-Agent: x\r\n\r\n"},
    {"AnAuthorizationLosesItsValue",
     {"GET / HTTP/1.1\r\nAuthorization: Bearer t0ken\r\n\r\n"},
     "GET / HTTP/1.1\r\nAuthorization: ***\r\n\r\n"},
    {"BothInOneBlock",
     {"GET / HTTP/1.1\r\nProxy-Authorization: Basic a\r\nAuthorization: Basic b\r\nAccept: */*\r\n\r\n"},
     "GET / HTTP/1.1\r\nProxy-Authorization: ***\r\nAuthorization: ***\r\nAccept: */*\r\n\r\n"},
    {"LetterCaseDoesNotMatter",
     {"G / H\r\nAUTHORIZATION: Basic a\r\nproxy-authorization:Basic b\r\n\r\n"},
     "G / H\r\nAUTHORIZATION: ***\r\nproxy-authorization: ***\r\n\r\n"},
    {"OtherHeadersThatMentionTheWordStay",
     {"G / H\r\nX-Authorization: shown\r\nAuthorization-Info: shown\r\nVia: Authorization: shown\r\n\r\n"},
     "G / H\r\nX-Authorization: shown\r\nAuthorization-Info: shown\r\nVia: Authorization: shown\r\n\r\n"},
    {"TheBlockEndsInTheMiddleOfTheValue",
     {"G / H\r\nAuthorization: Basic Ym9", "iOnNlY3JldA==\r\nAccept: */*\r\n\r\n"},
     "G / H\r\nAuthorization: ***|\r\nAccept: */*\r\n\r\n"},
    {"TheBlockEndsBeforeTheValue",
     {"G / H\r\nAuthorization:", " Basic Ym9i\r\n\r\n"},
     "G / H\r\nAuthorization: ***|\r\n\r\n"},
    {"TheBlockEndsInTheMiddleOfTheName",
     {"G / H\r\nProxy-Author", "ization: Basic Ym9i\r\n\r\n"},
     "G / H\r\nProxy-Author|ization: ***\r\n\r\n"},
    {"ThreePiecesOfOneValue",
     {"G / H\r\nAuthorization: Ba", "sic Ym", "9i\r\nA: b\r\n"},
     "G / H\r\nAuthorization: ***||\r\nA: b\r\n"},
    {"APieceThatIsLeftOutStillCounts",
     {"G / H", "\r\nAuthorization: Ba", "sic Ym9i\r\nA: b\r\n"},
     "G / H|\r\nA: b\r\n"},
    {"AFoldedValueIsSecretToTheEnd",
     {"G / H\r\nAuthorization: Digest a=1,\r\n b=2\r\nA: b\r\n"},
     "G / H\r\nAuthorization: ***\r\n\r\nA: b\r\n"},
    {"APasswordInPiecesStaysOut", {"PASS sec", "ret\r\n", "PWD\r\n"}, "\r\n|PWD\r\n"},
    {"APasswordAfterItsCutCommandStaysOut", {"PA", "SS secret\r\n", "PWD\r\n"}, "PA|SS ***\r\n|PWD\r\n"},
    {"SmallLettersAreNoPasswordCommand", {"pass word\r\n"}, "pass word\r\n"},
    {"AnotherCommandThatBeginsAlikeIsShown", {"PASV\r\n"}, "PASV\r\n"},
    {"TheUrlThatAProxyIsAskedForLosesItsPassword",
     {"HEAD ftp://bob:s3cret@host:21/a?b HTTP/1.1\r\nHost: host:21\r\n\r\n"},
     "HEAD ftp://bob:***@host:21/a?b HTTP/1.1\r\nHost: host:21\r\n\r\n"},
    {"APasswordInAUrlMayHoldAnAtSign", {"G ftp://bob:s@ecret@host/ H\r\n"}, "G ftp://bob:***@host/ H\r\n"},
    {"EachUrlOfALineLosesItsPassword",
     {"G ftp://:a@h/ http://b:c@h H\r\nA: x://d:e@"},
     "G ftp://:***@h/ http://b:***@h H\r\nA: x://d:***@"},
    {"UrlsWithoutAPasswordStay",
     {"G ftp://bob@host:21/c:d@e ftp://[::1]:21/@ http://h:80 :// @ H\r\n"},
     "G ftp://bob@host:21/c:d@e ftp://[::1]:21/@ http://h:80 :// @ H\r\n"},
    {"ALoneLineFeedEndsAValueToo",
     {"G / H\nAuthorization: Basic a\nA: b\n"},
     "G / H\nAuthorization: ***\nA: b\n"},
};
class TracedRequest : public testing::TestWithParam<SecretCase> {};
TEST_P(TracedRequest, ShowsNoSecret) { EXPECT_EQ(sent(GetParam().blocks), GetParam().lines); }
INSTANTIATE_TEST_SUITE_P(, TracedRequest, testing::ValuesIn(kSecretCases),
                         [](const auto& row) { return row.param.label; });

TEST(CURLDebug, ForgetsACutLineWhenAnotherHandleSpeaks) {
  const recording_log log;
  trace(CURLINFO_HEADER_OUT, "Authorization: Basic a", &one_handle);
  trace(CURLINFO_HEADER_OUT, "USER bob\r\n", &other_handle);
  EXPECT_EQ(log.lines().back().text, "[NETWORK   ] [HEADER   <<] USER bob\r\n");
}

TEST(CURLDebug, KeepsTheThreadsApart) {
  const recording_log log;
  trace(CURLINFO_HEADER_OUT, "\n");
  trace(CURLINFO_HEADER_OUT, "Authorization: Basic a");
  std::thread{[] { trace(CURLINFO_HEADER_OUT, "USER bob\r\n"); }}.join();
  trace(CURLINFO_HEADER_OUT, "Ym9i\r\n");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[2].text, "[NETWORK   ] [HEADER   <<] USER bob\r\n");
  EXPECT_EQ(lines[3].text, "[NETWORK   ] [HEADER   <<] \r\n");
}

}  // namespace
}  // namespace ftp_plugin
