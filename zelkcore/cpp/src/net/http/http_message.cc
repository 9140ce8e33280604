#include "net/http/http_message.h"

#include <stdio.h>
#include <string.h>

#include "rtc_base/logging.h"

namespace zelk {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Names whose repeated values cannot be joined by commas.
bool IsSeparateHeader(const std::string& name) {
  return HttpHeaderMatch(HH_PROXY_AUTHENTICATE, name) || HttpHeaderMatch(HH_SET_COOKIE, name) ||
         HttpHeaderMatch(HH_WWW_AUTHENTICATE, name);
}

}  // namespace

HttpMessageData::HttpMessageData() = default;
HttpMessageData::~HttpMessageData() = default;

void HttpMessageData::Clear(bool release_document) {
  headers_.clear();
  if (release_document) document_.reset();
}

bool HttpMessageData::StoreHeader(const std::string& name, const std::string& value,
                                  HeaderMergeMode mode) {
  if (!HttpIsValidHeaderName(name) || !HttpIsSafeLineText(value)) {
    RTC_LOG(LS_WARNING) << "refusing unsafe header: " << (HttpIsValidHeaderName(name) ? name : "");
    return false;
  }
  if (mode == HC_AUTO) mode = IsSeparateHeader(name) ? HC_SEPARATE : HC_COMBINE;
  switch (mode) {
    case HC_REPLACE:
      headers_.erase(name);
      headers_.emplace(name, value);
      break;
    case HC_COMBINE:
    case HC_KEEP: {
      auto it = headers_.find(name);
      if (it == headers_.end()) {
        headers_.emplace(name, value);
      } else if (mode == HC_COMBINE) {
        // find() may land on any entry of the name; the first is wanted.
        it = headers_.lower_bound(name);
        it->second.append(",");
        it->second.append(value);
      }
      break;
    }
    case HC_SEPARATE:
    case HC_AUTO:
      headers_.emplace(name, value);
      break;
  }
  return true;
}

bool HttpMessageData::SetHeader(const std::string& name, const std::string& value,
                                bool overwrite) {
  return StoreHeader(name, value, overwrite ? HC_REPLACE : HC_KEEP);
}
bool HttpMessageData::SetHeader(HttpHeaderId header, const std::string& value, bool overwrite) {
  return SetHeader(ToString(header), value, overwrite);
}
bool HttpMessageData::AddHeader(const std::string& name, const std::string& value, bool append) {
  return StoreHeader(name, value, append ? HC_AUTO : HC_SEPARATE);
}
bool HttpMessageData::AddHeader(HttpHeaderId header, const std::string& value, bool append) {
  return AddHeader(ToString(header), value, append);
}
void HttpMessageData::ClearHeader(const std::string& name) { headers_.erase(name); }
void HttpMessageData::ClearHeader(HttpHeaderId header) { ClearHeader(ToString(header)); }

bool HttpMessageData::FindHeader(const std::string& name, std::string* value) const {
  auto it = headers_.lower_bound(name);
  if (it == headers_.end() || strcasecmp(it->first.c_str(), name.c_str()) != 0) return false;
  if (value) *value = it->second;
  return true;
}
bool HttpMessageData::FindHeader(HttpHeaderId header, std::string* value) const {
  return FindHeader(ToString(header), value);
}

void HttpMessageData::SetContent(const std::string& content_type,
                                 std::unique_ptr<Stream> document) {
  SetHeader(HH_CONTENT_TYPE, content_type);
  SetDocument(std::move(document));
}

void HttpMessageData::SetDocument(std::unique_ptr<Stream> document) {
  document_ = std::move(document);
  size_t available = 0;
  if (!document_) {
    // No body at all: announcing chunks that never come would hang the peer.
    ClearHeader(HH_TRANSFER_ENCODING);
    ClearHeader(HH_CONTENT_LENGTH);
  } else if (document_->GetAvailable(&available)) {
    char text[32];
    snprintf(text, sizeof(text), "%d", static_cast<int>(available));
    SetHeader(HH_CONTENT_LENGTH, text);
  } else {
    SetHeader(HH_TRANSFER_ENCODING, "chunked");
  }
}

bool HttpMessageData::IsSafeToSend() const {
  for (const auto& header : headers_) {
    if (!HttpIsValidHeaderName(header.first) || !HttpIsSafeLineText(header.second)) return false;
  }
  return true;
}

size_t HttpRequestMessage::FormatStartLine(char* buffer, size_t capacity) const {
  return HttpSprintf(buffer, capacity, "%s %.*s HTTP/%s", ToString(method),
                     static_cast<int>(path.size()), path.data(), ToString(version));
}

HttpErrorKind HttpRequestMessage::ParseStartLine(const char* line, size_t length) {
  std::string text(line, length);
  unsigned int vmajor = 0, vminor = 0;
  int verb_end = 0, path_start = 0, path_end = 0;
  if (sscanf(text.c_str(), "%*s%n %n%*s%n HTTP/%u.%u", &verb_end, &path_start, &path_end,
             &vmajor, &vminor) != 2 ||
      vmajor != 1) {
    return HE_PROTOCOL;
  }
  if (vminor == 0) {
    version = HVER_1_0;
  } else if (vminor == 1) {
    version = HVER_1_1;
  } else {
    return HE_PROTOCOL;
  }
  if (!FromString(&method, text.substr(0, verb_end))) return HE_PROTOCOL;
  path = text.substr(path_start, path_end - path_start);
  return HE_NONE;
}

void HttpRequestMessage::Clear(bool release_document) {
  HttpMessageData::Clear(release_document);
  method = HM_GET;
  path.clear();
}

size_t HttpResponseMessage::FormatStartLine(char* buffer, size_t capacity) const {
  size_t length = HttpSprintf(buffer, capacity, "HTTP/%s %lu", ToString(version),
                              static_cast<unsigned long>(status));
  if (!reason.empty() && length + 1 < capacity) {
    length += HttpSprintf(buffer + length, capacity - length, " %.*s",
                          static_cast<int>(reason.size()), reason.data());
  }
  return length;
}

HttpErrorKind HttpResponseMessage::ParseStartLine(const char* line, size_t length) {
  std::string text(line, length);
  unsigned int vmajor = 0, vminor = 0, code = 0;
  int pos = 0;
  if (sscanf(text.c_str(), "HTTP %u%n", &code, &pos) == 1) {
    RTC_LOG(LS_VERBOSE) << "HTTP version missing from response";
    version = HVER_UNKNOWN;
  } else if (sscanf(text.c_str(), "HTTP/%u.%u %u%n", &vmajor, &vminor, &code, &pos) == 3 &&
             vmajor == 1 && (vminor == 0 || vminor == 1)) {
    version = vminor == 0 ? HVER_1_0 : HVER_1_1;
  } else {
    return HE_PROTOCOL;
  }
  status = code;
  size_t start = static_cast<size_t>(pos);
  while (start < text.size() && IsSpace(text[start])) ++start;
  reason = text.substr(start);
  return HE_NONE;
}

void HttpResponseMessage::Clear(bool release_document) {
  HttpMessageData::Clear(release_document);
  status = 500;
  reason.clear();
}

bool HttpShouldKeepAlive(const HttpMessageData& message) {
  std::string value;
  if (message.FindHeader(HH_PROXY_CONNECTION, &value) ||
      message.FindHeader(HH_CONNECTION, &value)) {
    return value.size() == 10 && strcasecmp(value.c_str(), "Keep-Alive") == 0;
  }
  return message.version == HVER_1_1;
}

}  // namespace zelk
