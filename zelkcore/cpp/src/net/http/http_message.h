#ifndef NET_HTTP_HTTP_MESSAGE_H_
#define NET_HTTP_HTTP_MESSAGE_H_

// The request and response records every HTTP exchange is built from: a
// version, a header list ordered by name (case ignored, entries of one name
// in insertion order) and an owned body stream.

#include <strings.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "net/base/stream.h"
#include "net/http/httpcommon.h"

namespace zelk {

struct HttpHeaderLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

class HttpMessageData {
 public:
  typedef std::multimap<std::string, std::string, HttpHeaderLess> HeaderMap;
  typedef HeaderMap::const_iterator const_iterator;
  typedef HeaderMap::iterator iterator;

  HttpMessageData();
  virtual ~HttpMessageData();

  // The start line into `buffer` (at most capacity-1 characters, terminated);
  // returns its length.
  virtual size_t FormatStartLine(char* buffer, size_t capacity) const = 0;
  // HE_NONE or HE_PROTOCOL.
  virtual HttpErrorKind ParseStartLine(const char* line, size_t length) = 0;

  void Clear(bool release_document);

  // Stores a header as `mode` says. Refuses (false, nothing stored) a name
  // that is not a header token or a name or value holding CR, LF or NUL:
  // such text would end the line early and smuggle headers into a request.
  bool StoreHeader(const std::string& name, const std::string& value, HeaderMergeMode mode);
  bool SetHeader(const std::string& name, const std::string& value, bool overwrite = true);
  bool SetHeader(HttpHeaderId header, const std::string& value, bool overwrite = true);
  bool AddHeader(const std::string& name, const std::string& value, bool append = true);
  bool AddHeader(HttpHeaderId header, const std::string& value, bool append = true);
  void ClearHeader(const std::string& name);
  void ClearHeader(HttpHeaderId header);
  bool FindHeader(const std::string& name, std::string* value = nullptr) const;
  bool FindHeader(HttpHeaderId header, std::string* value = nullptr) const;
  bool HasHeader(HttpHeaderId header) const { return FindHeader(header); }

  const HeaderMap& headers() const { return headers_; }
  const_iterator begin() const { return headers_.begin(); }
  const_iterator end() const { return headers_.end(); }
  const_iterator begin(const std::string& name) const { return headers_.lower_bound(name); }
  const_iterator end(const std::string& name) const { return headers_.upper_bound(name); }

  // Sets Content-Type (replacing), then the document.
  void SetContent(const std::string& content_type, std::unique_ptr<Stream> document);
  // Replaces the document. Content-Length is set from what the document can
  // tell is available; a document that cannot tell is sent chunked.
  void SetDocument(std::unique_ptr<Stream> document);
  Stream* document() const { return document_.get(); }
  std::unique_ptr<Stream> ReleaseDocument() { return std::move(document_); }

  // True when no header and no document would break a start line or a
  // header line: checked once more before anything is written.
  bool IsSafeToSend() const;

  HttpVersion version = HVER_1_1;

 private:
  HeaderMap headers_;
  std::unique_ptr<Stream> document_;
};

class HttpRequestMessage : public HttpMessageData {
 public:
  size_t FormatStartLine(char* buffer, size_t capacity) const override;
  HttpErrorKind ParseStartLine(const char* line, size_t length) override;
  void Clear(bool release_document);

  HttpMethod method = HM_GET;
  std::string path;
};

class HttpResponseMessage : public HttpMessageData {
 public:
  size_t FormatStartLine(char* buffer, size_t capacity) const override;
  HttpErrorKind ParseStartLine(const char* line, size_t length) override;
  void Clear(bool release_document);

  uint32_t status = 500;
  std::string reason;
};

struct HttpExchange {
  HttpRequestMessage request;
  HttpResponseMessage response;
};

// Whether the connection stays open after `message`: Proxy-Connection or
// else Connection must say Keep-Alive; without either, HTTP/1.1 keeps it.
bool HttpShouldKeepAlive(const HttpMessageData& message);

}  // namespace zelk

#endif  // NET_HTTP_HTTP_MESSAGE_H_
