#ifndef NET_PROTOCOL_WEBSOCKET_URL_H_
#define NET_PROTOCOL_WEBSOCKET_URL_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

// A small absolute-URL parser: scheme (http or https here, ws and wss in
// WebSocketUrl), host, port, path and query. Text past a NUL is ignored.
// An unknown scheme leaves host "", port 80, path "/", no query.
class Url {
 public:
  Url();
  explicit Url(const std::string& url);
  virtual ~Url();

  Url(const Url&) = default;
  Url& operator=(const Url&) = default;

  // True when the scheme is known and the port, if given, is a number from
  // 1 to 65535; otherwise the fields hold what could be taken (port 0 for
  // a bad port, so that no connect to a guessed port is made).
  virtual bool Parse(const char* url, size_t length);
  bool Parse(const std::string& url) { return Parse(url.data(), url.size()); }

  // "user@host:port": the user part is dropped; without a port the scheme's
  // default applies. "[v6]" and "[v6]:port" give the address without brackets.
  virtual bool SetAddress(const char* address, size_t length);
  // "/path?query": an empty path becomes "/"; the query keeps its "?".
  virtual void SetFullPath(const char* full_path, size_t length);

  const std::string& host() const { return host_; }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }
  uint16_t port() const { return port_; }
  bool secure() const { return secure_; }
  bool valid() const { return valid_; }
  std::string FullPath() const { return path_ + query_; }
  // Host as written in a Host header: IPv6 addresses in brackets.
  std::string HostForHeader() const;

  void set_host(const std::string& host) { host_ = host; }
  void set_port(uint16_t port) { port_ = port; }
  void set_secure(bool secure) { secure_ = secure; }

 protected:
  // Length of the scheme prefix ("http://") `url` starts with, or 0; sets
  // *secure for a known one.
  virtual size_t MatchScheme(const char* url, size_t length, bool* secure) const;

 private:
  void Reset();

  std::string host_;
  std::string path_;
  std::string query_;
  uint16_t port_ = 80;
  bool secure_ = false;
  bool valid_ = false;
};

// Also takes ws:// (plain) and wss:// (secure).
class WebSocketUrl : public Url {
 public:
  WebSocketUrl();
  explicit WebSocketUrl(const std::string& url);
  ~WebSocketUrl() override;

 protected:
  size_t MatchScheme(const char* url, size_t length, bool* secure) const override;
};

// RFC 3986 percent-encoding of a query value: ASCII letters, digits and
// "-._~" stay; every other byte becomes "%XX" (upper-case hex).
std::string UrlEncode(const std::string& text);

}  // namespace zelk

#endif  // NET_PROTOCOL_WEBSOCKET_URL_H_
