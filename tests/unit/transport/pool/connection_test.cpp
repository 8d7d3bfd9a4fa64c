// One connection by itself, against the scripted server.
#include "transport/pool/connection.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/ftp_server.h"
#include "tests/unit/transport/curl_recorder.h"
#include "tests/unit/transport/http_responder.h"
#include "tests/unit/transport/pool/connection_fixture.h"
#include "tests/unit/transport/recording_log.h"
#include "transport/pool/transfer.h"

namespace ftp_plugin {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

TEST_F(Connection, DoesNothingBeforeItsLogin) {
  connection con{settings()};
  EXPECT_EQ(con.GETCURL(), nullptr);
  EXPECT_EQ(con.request(), nullptr);
  EXPECT_EQ(con.exec(10, true), CURLE_FAILED_INIT);
  con.quit();
  con.close();
  con.forget_control();
  EXPECT_EQ(con.get_url(), server.url());
  EXPECT_EQ(server.connections_seen(), 0U);
}

TEST_F(Connection, LogsInOnceForManyRequests) {
  connection con{settings({{"user", "jane"}, {"pwd", "p"}})};
  ASSERT_EQ(con.connect(), SUCCESS);
  EXPECT_EQ(send(con, "NOOP"), CURLE_OK);
  EXPECT_EQ(send(con, "NOOP"), CURLE_OK);
  EXPECT_THAT(server.dialogue(), ElementsAre("1: USER jane", "1: PASS p", "1: PWD", "1: NOOP", "1: NOOP"));
}

TEST_F(Connection, WithoutAUrlFailsToLogIn) {
  connection con{settings_map{{"type", "ftp"}}};
  EXPECT_EQ(con.connect(), FAILED);
  EXPECT_EQ(con.GETCURL(), nullptr);
  EXPECT_EQ(con.get_url(), "");
}

TEST_F(Connection, NeverSendsAUserOrPasswordThatHoldsALineBreak) {
  server.add_file("/a", "x");
  for (const std::string text : {"jane\r\nDELE /a", "jane\n", "\rjane"}) {
    for (const char* type : {"ftp", "sftp"}) {
      const auto log_in = [&](const std::string& user, const std::string& password) {
        return connection{settings({{"type", type}, {"user", user}, {"pwd", password}})}.connect();
      };
      EXPECT_EQ(log_in(text, "p"), FAILED) << type << text;
      EXPECT_EQ(log_in("jane", text), FAILED) << type << text;
    }
  }
  EXPECT_EQ(server.connections_seen(), 0U);
  EXPECT_EQ(server.file("/a"), "x");
}

TEST_F(Connection, FailsToLogInWithATextThatLibcurlDoesNotTake) {
  const testing_tools::recording_log log;
  connection con{settings({{"user", std::string(8000001, 'x')}})};
  EXPECT_EQ(con.connect(), FAILED);
  EXPECT_THAT(log.lines(),
              Contains(testing_tools::log_line{
                  LOGLEVEL_ERROR, "[NETWORK   ] no login: libcurl takes no text of this length"}));
  EXPECT_EQ(server.connections_seen(), 0U);
}

TEST_F(Connection, TellsThreeKindsOfFailureApart) {
  server.accept_only("jane", "right");
  connection refused{settings({{"user", "jane"}, {"pwd", "wrong"}})};
  EXPECT_EQ(refused.connect(), ACCESS_DENIED);
  EXPECT_EQ(refused.GETCURL(), nullptr);
  server.on("CONNECT").hang_up();
  connection cut{settings()};
  EXPECT_EQ(cut.connect(), FAILED);
  EXPECT_EQ(cut.GETCURL(), nullptr);
  server.stop();
  connection unreachable{settings()};
  EXPECT_EQ(unreachable.connect(), PATH_NOT_FOUND);
  EXPECT_EQ(unreachable.GETCURL(), nullptr);
}

TEST_F(Connection, MayTryToLogInAgain) {
  server.on("USER").reply("530 Not now.").times(1);
  connection con{settings()};
  EXPECT_EQ(con.connect(), ACCESS_DENIED);
  EXPECT_EQ(con.connect(), SUCCESS);
  EXPECT_EQ(send(con, "NOOP"), CURLE_OK);
}

TEST_F(Connection, KeepsItsHandleWhenALaterLoginFails) {
  connection con{settings()};
  ASSERT_EQ(con.connect(), SUCCESS);
  CURL* const first = con.GETCURL();
  server.on("USER").reply("530 Not now.");
  EXPECT_EQ(con.connect(), ACCESS_DENIED);
  EXPECT_EQ(con.GETCURL(), first);
  EXPECT_EQ(send(con, "NOOP"), CURLE_OK);
  EXPECT_EQ(server.dialogue(1).back(), "NOOP");
}

TEST_F(Connection, ReplacesItsHandleWhenALaterLoginSucceeds) {
  connection con{settings()};
  ASSERT_EQ(con.connect(), SUCCESS);
  ASSERT_EQ(con.connect(), SUCCESS);
  EXPECT_EQ(send(con, "NOOP"), CURLE_OK);
  EXPECT_EQ(server.dialogue(2).back(), "NOOP");
  EXPECT_TRUE(server.wait_for([&] { return server.open_connections() == 1; }));
}

TEST_F(Connection, DoesNotStormAServerThatLibcurlCannotInitialiseFor) {
  // What libcurl's SSH side answers to a server that hangs up before it has said anything.
  server.on("CONNECT").hang_up();
  connection con{settings_map{{"url", "sftp" + server.url().substr(3)}, {"type", "sftp"}}};
  EXPECT_EQ(con.connect(), FAILED);
  EXPECT_EQ(server.connections_seen(), 5U);
}

TEST_F(Connection, EveryRequestHasTheSameLimits) {
  connection con{settings({{"active", "true"}})};
  ASSERT_EQ(con.connect(), SUCCESS);
  transfer request{con};
  request.set(CURLOPT_NOBODY, 1L, 0L);
  EXPECT_THAT(options_of([&] { EXPECT_EQ(con.exec(7, false), CURLE_OK); }),
              ElementsAre("FTPPORT=\"-\"", "TIMEOUT=0", "CONNECTTIMEOUT=7", "LOW_SPEED_LIMIT=1",
                          "LOW_SPEED_TIME=20", "VERBOSE=1", "DEBUGFUNCTION=set"));
}

TEST_F(Connection, KeepsItsSocketsFromTheProgramsThatTheHostStarts) {
  // A child that holds a copy of a data connection keeps the server waiting for the end of an upload.
  server.add_file("/a", "x");
  std::set<int> inherited;
  const auto look = [](char*, std::size_t size, std::size_t count, void* found) {
    for (const auto& entry : std::filesystem::directory_iterator{"/proc/self/fd"}) {
      const int descriptor = std::stoi(entry.path().filename());
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
      if (address.ss_family != AF_INET || (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0) continue;
      static_cast<std::set<int>*>(found)->insert(descriptor);
    }
    return size * count;
  };
  for (const char* active : {"false", "true"}) {
    connection con{settings({{"active", active}})};
    ASSERT_EQ(con.connect(), SUCCESS);
    EXPECT_EQ(transfer{con}
                  .set(CURLOPT_URL, server.url("/a").c_str(), nullptr)
                  .write_to(static_cast<curl_write_callback>(look), &inherited)
                  .run(),
              CURLE_OK);
    EXPECT_THAT(inherited, IsEmpty()) << "active mode: " << active;
  }
}

// libcurl would take the waiting reply for the answer to the next command: a refused delete would be a
// success.
TEST_F(Connection, TakesAReplyThatNobodyAskedForAsTheAnswerToNoCommand) {
  fakes::Gate gate;
  server.on("NOOP").extra("250 Deleted.\r\n", gate).times(1);
  server.on("DELE").reply("550 Not you.");
  connection con{settings()};
  ASSERT_EQ(con.connect(), SUCCESS);
  ASSERT_EQ(send(con, "NOOP"), CURLE_OK);
  gate.open();
  curl_socket_t control = CURL_SOCKET_BAD;
  ASSERT_EQ(curl_easy_getinfo(con.GETCURL(), CURLINFO_ACTIVESOCKET, &control), CURLE_OK);
  pollfd waiting{control, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 10'000), 1);
  EXPECT_EQ(send(con, "DELE a"), CURLE_QUOTE_ERROR);
  EXPECT_THAT(server.dialogue(2), Contains("DELE a")) << "on a control connection of its own";
}

/// Opens a gate when libcurl has chosen the open connection for its next request, and waits for what comes.
class LateReply final : public ILog {
 public:
  LateReply(fakes::Gate& gate, curl_socket_t control) : gate_{gate}, control_{control} {
    (void)bind_logger(this);
  }
  LateReply(const LateReply&) = delete;
  LateReply& operator=(const LateReply&) = delete;
  ~LateReply() { unbind_logger(); }
  void Reserved() override {}
  int IsTracing() override { return 0; }
  void Write(LOGLEVEL, const char* format, va_list arguments) override {
    std::array<char, 256> line{};
    std::vsnprintf(line.data(), line.size(), format, arguments);
    if (std::string_view{line.data()}.find("Re-using existing ") == std::string_view::npos) return;
    gate_.open();
    pollfd waiting{control_, POLLIN, 0};
    came_ = came_ || poll(&waiting, 1, 10'000) == 1;
  }
  [[nodiscard]] bool came() const { return came_; }

 private:
  fakes::Gate& gate_;
  curl_socket_t control_;
  bool came_ = false;
};

// A request that has nothing to send before its post-quote list looks at the control connection all the same,
// and reads with a pointer into the freed buffer of the request before.
TEST_F(Connection, BeginsAfreshAtAReplyThatComesBeforeTheFirstCommand) {
  server.add_file("/a", "x");
  fakes::Gate gate;
  server.on("NOOP").extra("250 Deleted.\r\n", gate).times(1);
  connection con{settings()};
  ASSERT_EQ(con.connect(), SUCCESS);
  ASSERT_EQ(send(con, "NOOP"), CURLE_OK);
  curl_socket_t control = CURL_SOCKET_BAD;
  ASSERT_EQ(curl_easy_getinfo(con.GETCURL(), CURLINFO_ACTIVESOCKET, &control), CURLE_OK);
  command_list commands;
  add(commands, "DELE a");
  const LateReply late{gate, control};
  EXPECT_EQ(
      transfer{con}.set(CURLOPT_POSTQUOTE, commands.get(), nullptr).set(CURLOPT_NOBODY, 1L, 0L).run_once(),
      CURLE_OK);
  EXPECT_TRUE(late.came());
  EXPECT_EQ(server.file("/a"), std::nullopt);
  EXPECT_THAT(server.dialogue(2), Contains("DELE a")) << "on a control connection of its own";
}

/// Stores "secret" under the base URL.
CURLcode store(connection& con) {
  char bytes[] = "secret";
  std::string_view rest{bytes};
  const curl_read_callback take = [](char* out, std::size_t size, std::size_t count, void* from) {
    auto& left = *static_cast<std::string_view*>(from);
    const std::size_t taken = left.copy(out, size * count);
    left.remove_prefix(taken);
    return taken;
  };
  return transfer{con}
      .set(CURLOPT_URL, (con.get_url() + "/new").c_str(), nullptr)
      .set(CURLOPT_UPLOAD, 1L, 0L)
      .set(CURLOPT_READFUNCTION, take, nullptr)
      .set(CURLOPT_READDATA, &rest, nullptr)
      .run_once();
}

// libcurl 7.88.1 begins no TLS handshake on a data connection that it accepts: the bytes would leave in
// clear.
TEST_F(Connection, SendsNothingInClearInActiveModeWhereTheServerAwaitsTls) {
  server.on("PROT").reply("200 Private.").times(1);
  connection con{settings({{"active", "true"}})};
  ASSERT_EQ(con.connect(), SUCCESS);
  ASSERT_EQ(send(con, "PROT P"), CURLE_OK);
  EXPECT_EQ(store(con), CURLE_ABORTED_BY_CALLBACK);
  ASSERT_TRUE(server.wait_until_idle());
  for (const auto& upload : server.uploads()) EXPECT_EQ(upload.bytes, "");

  EXPECT_EQ(store(con), CURLE_OK) << "on a connection of its own, where TLS was not agreed on";
  EXPECT_EQ(server.file("/new"), "secret");
}

TEST_F(Connection, SendsInActiveModeWhereTheServerRefusesTlsForData) {
  server.on("PROT").reply("534-Not\r\n534 here.").times(1);
  connection con{settings({{"active", "true"}})};
  ASSERT_EQ(con.connect(), SUCCESS);
  ASSERT_EQ(send(con, "*PROT P"), CURLE_OK);
  EXPECT_EQ(store(con), CURLE_OK);
  EXPECT_EQ(server.file("/new"), "secret");
}

TEST_F(Connection, FailsToLogInWithoutMemoryForAHandle) {
  connection con{settings()};
  {
    const no_memory now;
    EXPECT_EQ(con.connect(), FAILED);
  }
  EXPECT_EQ(con.GETCURL(), nullptr);
  EXPECT_EQ(server.connections_seen(), 0U);
}

TEST_F(Connection, KeepsItsHandleWhenThereIsNoMemoryForALaterLogin) {
  connection con{settings({{"user", "jane"}})};
  ASSERT_EQ(con.connect(), SUCCESS);
  refused_option = CURLOPT_USERNAME;
  EXPECT_THROW((void)con.connect(), std::bad_alloc);
  refused_option = CURLOPT_LASTENTRY;
  EXPECT_EQ(send(con, "NOOP"), CURLE_OK);
  EXPECT_EQ(server.connections_seen(), 1U);
}

TEST_F(Connection, TheTraceHidesThePasswordInTheUrlThatAProxyIsSent) {
  const testing_tools::http_responder proxy{
      [](const testing_tools::http_request&) { return testing_tools::http_reply("403 Forbidden", "", ""); }};
  const testing_tools::recording_log log;
  connection con{settings({{"user", "jane"},
                           {"pwd", "s3cret"},
                           {"proxy_type", "HTTP without TUNNEL"},
                           {"proxy_host", "127.0.0.1"},
                           {"proxy_port", std::to_string(proxy.port())}})};
  (void)con.connect();
  ASSERT_THAT(proxy.last().target, HasSubstr("jane:s3cret@")) << "libcurl puts the login into the URL";
  for (const testing_tools::log_line& line : log.lines()) EXPECT_THAT(line.text, Not(HasSubstr("s3cret")));
  EXPECT_THAT(log.lines("[NETWORK   ] [HEADER   <<]"),
              Contains(Field(&testing_tools::log_line::text, HasSubstr("ftp://jane:***@127.0.0.1"))));
}

}  // namespace
}  // namespace ftp_plugin
