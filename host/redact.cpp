#include "host/redact.h"

#include <algorithm>
#include <cctype>

#include "host/text.h"

namespace ftp_host {
namespace {

constexpr std::string_view kStars = "***";

std::size_t line_end(std::string_view text, std::size_t from) {
  return std::min(text.find_first_of("\r\n", from), text.size());
}

/// Replaces what stands between every `word` (case does not count) and the end of its line.
std::string hide_after(std::string_view text, std::string_view word) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const bool starts = at == 0 || std::isalnum(static_cast<unsigned char>(text[at - 1])) == 0;
    if (starts && equal_ignoring_case(text.substr(at, word.size()), word)) {
      out.append(text.substr(at, word.size())).append(kStars);
      at = line_end(text, at + word.size());
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

/// Hides the password in "scheme://user:password@host". It may hold any character but "/" and blanks; an "@"
/// belongs to it as well.
std::string hide_url_passwords(std::string text) {
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const std::size_t start = at + 3;
    const std::size_t end = std::min(text.find_first_of("/ \t\r\n\"'[]", start), text.size());
    const std::size_t host = text.rfind('@', end == 0 ? 0 : end - 1);
    const std::size_t colon = text.find(':', start);
    if (host == std::string::npos || host < start || colon == std::string::npos || colon > host) continue;
    text.replace(colon + 1, host - colon - 1, kStars);
  }
  return text;
}

}  // namespace

std::string redact(std::string_view line) {
  std::string text = hide_after(line, "PASS ");
  text = hide_after(text, "Authorization:");  // "Proxy-Authorization:" ends in it
  return hide_url_passwords(std::move(text));
}

}  // namespace ftp_host
