#ifndef NET_HTTP_HTTPCOMMON_H_
#define NET_HTTP_HTTPCOMMON_H_

// The fixed tables of HTTP/1.x (methods, versions, header names), the error
// kinds of one exchange, and the small rules and text helpers that the
// message model, the reader and writer and the client share.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

enum HttpMethod {
  HM_GET = 0,
  HM_POST = 1,
  HM_PUT = 2,
  HM_DELETE = 3,
  HM_CONNECT = 4,
  HM_HEAD = 5,
  HM_LAST = HM_HEAD,
};

enum HttpVersion {
  HVER_1_0 = 0,
  HVER_1_1 = 1,
  HVER_UNKNOWN = 2,
  HVER_LAST = HVER_UNKNOWN,
};

enum HttpHeaderId {
  HH_AGE,
  HH_CACHE_CONTROL,
  HH_CONNECTION,
  HH_CONTENT_DISPOSITION,
  HH_CONTENT_LENGTH,
  HH_CONTENT_RANGE,
  HH_CONTENT_TYPE,
  HH_COOKIE,
  HH_DATE,
  HH_ETAG,
  HH_EXPIRES,
  HH_HOST,
  HH_IF_MODIFIED_SINCE,
  HH_IF_NONE_MATCH,
  HH_KEEP_ALIVE,
  HH_LAST_MODIFIED,
  HH_LOCATION,
  HH_PROXY_AUTHENTICATE,
  HH_PROXY_AUTHORIZATION,
  HH_PROXY_CONNECTION,
  HH_RANGE,
  HH_SET_COOKIE,
  HH_TE,
  HH_TRAILERS,
  HH_TRANSFER_ENCODING,
  HH_UPGRADE,
  HH_USER_AGENT,
  HH_WWW_AUTHENTICATE,
  HH_LAST = HH_WWW_AUTHENTICATE,
};

// Result of one exchange or of one of its steps.
enum HttpErrorKind {
  HE_NONE = 0,
  HE_PROTOCOL = 1,
  HE_DISCONNECTED = 2,
  HE_OVERFLOW = 3,
  HE_CONNECT_FAILED = 4,
  HE_SOCKET_ERROR = 5,
  HE_SHUTDOWN = 6,
  HE_OPERATION_CANCELLED = 7,
  HE_AUTH = 8,
  HE_CERTIFICATE_EXPIRED = 9,
  HE_STREAM = 10,
  HE_CACHE = 11,
  HE_DEFAULT = 12,  // what a waiter holds before any result is known
};

// How a header value is stored when the name may already be present.
enum HeaderMergeMode {
  HC_COMBINE = 0,
  HC_SEPARATE = 1,  // always a separate entry
  HC_AUTO = 2,
  HC_REPLACE = 3,
  HC_KEEP = 4,  // keep an existing entry, add only when absent
};

// Largest body we agree to hold in memory. Everything the engine exchanges
// is small JSON; a server announcing more is broken or hostile.
constexpr size_t kHttpMaxBodySize = 8 * 1024 * 1024;

constexpr uint16_t kHttpDefaultPort = 80;
constexpr uint16_t kHttpsDefaultPort = 443;

// Table lookups. The ToString forms index the table; the From forms compare
// without regard to case and fail when nothing matches.
const char* ToString(HttpMethod method);
bool FromString(HttpMethod* method, const std::string& text);
const char* ToString(HttpVersion version);
bool FromString(HttpVersion* version, const std::string& text);
const char* ToString(HttpHeaderId header);
bool FromString(HttpHeaderId* header, const std::string& text);

// True when `name` is the name of `header` (same length, case ignored).
bool HttpHeaderMatch(HttpHeaderId header, const std::string& name);

// A response with this status carries a body (not 1xx, 204 or 304).
bool HttpCodeHasBody(uint32_t code);
bool HttpCodeIsRedirection(uint32_t code);

// "host" on the default port (80, or 443 when secure), else "host:port".
std::string HttpHostText(const std::string& host, int port, bool secure);

// True when `text` holds no CR, LF or NUL: what may go into a start line or
// a header value without ending it early.
bool HttpIsSafeLineText(const std::string& text);
// A header name: non-empty visible ASCII without ':' or white space.
bool HttpIsValidHeaderName(const std::string& name);

// Bounded print: formats into `buffer`; when the output does not fit or
// formatting fails, the buffer holds the first capacity-1 characters,
// terminated. Returns the count of characters held.
size_t HttpSprintf(char* buffer, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Bounded copy of at most capacity-1 characters (up to the source's zero
// when `length` is npos); terminates and returns the count copied.
size_t HttpStrcpyn(char* buffer, size_t capacity, const char* source,
                   size_t length = static_cast<size_t>(-1));

}  // namespace zelk

#endif  // NET_HTTP_HTTPCOMMON_H_
