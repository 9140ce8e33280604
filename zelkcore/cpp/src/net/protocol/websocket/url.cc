#include "net/protocol/websocket/url.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace zelk {
namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

bool StartsWithNoCase(const char* text, size_t length, const char* prefix) {
  size_t n = strlen(prefix);
  return length >= n && strncasecmp(text, prefix, n) == 0;
}

// Decimal 1..65535, digits only.
bool ParsePort(const char* text, size_t length, uint16_t* port) {
  if (length == 0 || length > 5) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

const char* Find(const char* text, size_t length, char c) {
  return static_cast<const char*>(memchr(text, c, length));
}

}  // namespace

Url::Url() { Reset(); }

Url::Url(const std::string& url) {
  Reset();
  Parse(url.data(), url.size());
}

Url::~Url() = default;

void Url::Reset() {
  host_.clear();
  path_ = "/";
  query_.clear();
  port_ = kHttpPort;
  secure_ = false;
  valid_ = false;
}

size_t Url::MatchScheme(const char* url, size_t length, bool* secure) const {
  if (StartsWithNoCase(url, length, "http://")) {
    *secure = false;
    return 7;
  }
  if (StartsWithNoCase(url, length, "https://")) {
    *secure = true;
    return 8;
  }
  return 0;
}

bool Url::Parse(const char* url, size_t length) {
  Reset();
  length = strnlen(url, length);
  bool secure = false;
  size_t prefix = MatchScheme(url, length, &secure);
  if (prefix == 0) return false;
  secure_ = secure;
  const char* rest = url + prefix;
  size_t rest_length = length - prefix;
  // The address ends at the path or, when there is none, at the query:
  // "ws://host:port?token=..." must keep both its port and its query.
  size_t address_length = strcspn(std::string(rest, rest_length).c_str(), "/?");
  valid_ = SetAddress(rest, address_length);
  SetFullPath(rest + address_length, rest_length - address_length);
  return valid_;
}

bool Url::SetAddress(const char* address, size_t length) {
  length = strnlen(address, length);
  // The last "@": a user part may not hold "@", but being lenient here only
  // drops more of what is not the host.
  for (size_t i = length; i > 0; --i) {
    if (address[i - 1] == '@') {
      address += i;
      length -= i;
      break;
    }
  }
  const char* port_text = nullptr;
  size_t port_length = 0;
  if (length > 0 && address[0] == '[') {
    const char* close = Find(address, length, ']');
    if (close == nullptr) {
      host_.assign(address + 1, length - 1);
      port_ = 0;
      return false;
    }
    host_.assign(address + 1, static_cast<size_t>(close - address - 1));
    size_t after = static_cast<size_t>(close - address) + 1;
    if (after < length) {
      if (address[after] != ':') {
        port_ = 0;
        return false;
      }
      port_text = address + after + 1;
      port_length = length - after - 1;
    }
  } else {
    const char* colon = Find(address, length, ':');
    if (colon) {
      host_.assign(address, static_cast<size_t>(colon - address));
      port_text = colon + 1;
      port_length = length - host_.size() - 1;
    } else {
      host_.assign(address, length);
    }
  }
  if (port_text == nullptr) {
    port_ = secure_ ? kHttpsPort : kHttpPort;
    return !host_.empty();
  }
  if (!ParsePort(port_text, port_length, &port_)) {
    port_ = 0;
    return false;
  }
  return !host_.empty();
}

void Url::SetFullPath(const char* full_path, size_t length) {
  length = strnlen(full_path, length);
  const char* question = Find(full_path, length, '?');
  size_t path_length = question ? static_cast<size_t>(question - full_path) : length;
  path_.assign(full_path, path_length);
  if (path_.empty()) path_ = "/";
  query_.assign(full_path + path_length, length - path_length);
}

std::string Url::HostForHeader() const {
  if (host_.find(':') != std::string::npos) return "[" + host_ + "]";
  return host_;
}

WebSocketUrl::WebSocketUrl() = default;

WebSocketUrl::WebSocketUrl(const std::string& url) { Parse(url.data(), url.size()); }

WebSocketUrl::~WebSocketUrl() = default;

size_t WebSocketUrl::MatchScheme(const char* url, size_t length, bool* secure) const {
  if (StartsWithNoCase(url, length, "ws://")) {
    *secure = false;
    return 5;
  }
  if (StartsWithNoCase(url, length, "wss://")) {
    *secure = true;
    return 6;
  }
  return Url::MatchScheme(url, length, secure);
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

}  // namespace zelk
