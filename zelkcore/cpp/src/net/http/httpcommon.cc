#include "net/http/httpcommon.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace zelk {
namespace {

const char* const kMethodNames[] = {"GET", "POST", "PUT", "DELETE", "CONNECT", "HEAD"};
const char* const kVersionNames[] = {"1.0", "1.1", "Unknown"};
const char* const kHeaderNames[] = {
    "Age",           "Cache-Control",      "Connection",          "Content-Disposition",
    "Content-Length", "Content-Range",     "Content-Type",        "Cookie",
    "Date",          "ETag",               "Expires",             "Host",
    "If-Modified-Since", "If-None-Match",  "Keep-Alive",          "Last-Modified",
    "Location",      "Proxy-Authenticate", "Proxy-Authorization", "Proxy-Connection",
    "Range",         "Set-Cookie",         "TE",                  "Trailers",
    "Transfer-Encoding", "Upgrade",        "User-Agent",          "WWW-Authenticate",
};

static_assert(sizeof(kMethodNames) / sizeof(kMethodNames[0]) == HM_LAST + 1, "methods");
static_assert(sizeof(kVersionNames) / sizeof(kVersionNames[0]) == HVER_LAST + 1, "versions");
static_assert(sizeof(kHeaderNames) / sizeof(kHeaderNames[0]) == HH_LAST + 1, "headers");

template <class E, size_t N>
bool FindName(const char* const (&table)[N], const std::string& text, E* out) {
  for (size_t i = 0; i < N; ++i) {
    if (strcasecmp(table[i], text.c_str()) == 0 && strlen(table[i]) == text.size()) {
      *out = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

template <size_t N>
const char* NameOf(const char* const (&table)[N], int value) {
  if (value < 0 || static_cast<size_t>(value) >= N) return "";
  return table[value];
}

}  // namespace

const char* ToString(HttpMethod method) { return NameOf(kMethodNames, method); }
bool FromString(HttpMethod* method, const std::string& text) {
  return FindName(kMethodNames, text, method);
}
const char* ToString(HttpVersion version) { return NameOf(kVersionNames, version); }
bool FromString(HttpVersion* version, const std::string& text) {
  return FindName(kVersionNames, text, version);
}
const char* ToString(HttpHeaderId header) { return NameOf(kHeaderNames, header); }
bool FromString(HttpHeaderId* header, const std::string& text) {
  return FindName(kHeaderNames, text, header);
}

bool HttpHeaderMatch(HttpHeaderId header, const std::string& name) {
  const char* known = ToString(header);
  return strlen(known) == name.size() && strncasecmp(known, name.data(), name.size()) == 0;
}

bool HttpCodeHasBody(uint32_t code) {
  return !(code >= 100 && code <= 199) && code != 204 && code != 304;
}

bool HttpCodeIsRedirection(uint32_t code) { return code >= 300 && code <= 399; }

std::string HttpHostText(const std::string& host, int port, bool secure) {
  int default_port = secure ? kHttpsDefaultPort : kHttpDefaultPort;
  if (port == default_port) return host;
  // An IPv6 literal needs brackets once a port follows it.
  if (host.find(':') != std::string::npos && (host.empty() || host[0] != '[')) {
    return "[" + host + "]:" + std::to_string(port);
  }
  return host + ":" + std::to_string(port);
}

bool HttpIsSafeLineText(const std::string& text) {
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool HttpIsValidHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  return true;
}

size_t HttpSprintf(char* buffer, size_t capacity, const char* format, ...) {
  if (capacity == 0) return 0;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, capacity, format, args);
  va_end(args);
  if (written < 0) {
    // A formatting failure leaves the buffer undefined; keep it a string.
    buffer[capacity - 1] = '\0';
    return strlen(buffer);
  }
  if (static_cast<size_t>(written) >= capacity) return capacity - 1;
  return static_cast<size_t>(written);
}

size_t HttpStrcpyn(char* buffer, size_t capacity, const char* source, size_t length) {
  if (capacity == 0) return 0;
  if (length == static_cast<size_t>(-1)) length = strlen(source);
  size_t count = length < capacity - 1 ? length : capacity - 1;
  memcpy(buffer, source, count);
  buffer[count] = '\0';
  return count;
}

}  // namespace zelk
