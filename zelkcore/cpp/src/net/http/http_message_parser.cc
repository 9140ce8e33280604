#include "net/http/http_message_parser.h"

#include <string.h>
#include <strings.h>

#include "rtc_base/logging.h"

namespace zelk {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A Content-Length value: decimal digits only. A sign or a value past what
// we hold in memory is an overflow (never reserved); anything else that is
// not a number is a protocol error.
HttpErrorKind ParseContentLength(const std::string& text, size_t* size) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    return text[i] == '-' ? HE_OVERFLOW : HE_PROTOCOL;
  }
  if (i == text.size()) return HE_PROTOCOL;
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return HE_PROTOCOL;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > kHttpMaxBodySize) return HE_OVERFLOW;
  }
  *size = static_cast<size_t>(value);
  return HE_NONE;
}

// A chunk-size line: hexadecimal digits and nothing else.
HttpErrorKind ParseChunkSize(const char* line, size_t length, size_t* size) {
  if (length == 0) return HE_PROTOCOL;
  unsigned long long value = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = line[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return HE_PROTOCOL;
    }
    value = value * 16 + digit;
    if (value > kHttpMaxBodySize) return HE_OVERFLOW;
  }
  *size = static_cast<size_t>(value);
  return HE_NONE;
}

}  // namespace

HttpMessageParser::HttpMessageParser() = default;
HttpMessageParser::~HttpMessageParser() = default;

void HttpMessageParser::reset() {
  state_ = ST_LEADER;
  chunked_ = false;
  data_size_ = kSizeUnknown;
  completed_ = false;
}

HttpMessageParser::ProcessResult HttpMessageParser::Process(const char* buffer, size_t length,
                                                            size_t* processed,
                                                            HttpErrorKind* error) {
  *processed = 0;
  *error = HE_NONE;
  while (true) {
    if (state_ == ST_COMPLETE) return PR_COMPLETE;
    if (state_ < ST_DATA) {
      const char* start = buffer + *processed;
      size_t left = length - *processed;
      const char* newline = static_cast<const char*>(memchr(start, '\n', left));
      if (!newline) return PR_CONTINUE;
      size_t line_length = static_cast<size_t>(newline - start);
      *processed += line_length + 1;
      while (line_length > 0 && IsSpace(start[line_length - 1])) --line_length;
      ProcessResult result = ProcessLine(start, line_length, error);
      RTC_LOG(LS_VERBOSE) << "Processed line, result=" << result;
      if (result != PR_CONTINUE) return result;
      continue;
    }
    // ST_DATA
    if (data_size_ == 0) {
      if (chunked_) {
        state_ = ST_CHUNKTERM;
        continue;
      }
      state_ = ST_COMPLETE;
      return PR_COMPLETE;
    }
    size_t available = length - *processed;
    if (available == 0) return PR_CONTINUE;
    if (data_size_ != kSizeUnknown && available > data_size_) available = data_size_;
    size_t read = 0;
    ProcessResult result = ProcessData(buffer + *processed, available, &read, error);
    RTC_LOG(LS_VERBOSE) << "Processed data, result: " << result << " read: " << read
                        << " err: " << *error;
    if (result != PR_CONTINUE) return result;
    *processed += read;
    if (data_size_ != kSizeUnknown) data_size_ -= read;
  }
}

HttpMessageParser::ProcessResult HttpMessageParser::ProcessLine(const char* line, size_t length,
                                                                HttpErrorKind* error) {
  switch (state_) {
    case ST_LEADER:
      state_ = ST_HEADERS;
      *error = ProcessLeader(line, length);
      return *error != HE_NONE ? PR_COMPLETE : PR_CONTINUE;

    case ST_HEADERS:
      if (length > 0) {
        const char* colon = static_cast<const char*>(memchr(line, ':', length));
        if (!colon) {
          *error = HE_PROTOCOL;
          return PR_COMPLETE;
        }
        std::string name(line, static_cast<size_t>(colon - line));
        const char* value_start = colon + 1;
        const char* line_end = line + length;
        while (value_start < line_end && IsSpace(*value_start)) ++value_start;
        std::string value(value_start, static_cast<size_t>(line_end - value_start));
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
          size_t size = 0;
          *error = ParseContentLength(value, &size);
          if (*error != HE_NONE) return PR_COMPLETE;
          data_size_ = size;
        } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
          if (value.size() == 7 && strcasecmp(value.c_str(), "chunked") == 0) {
            chunked_ = true;
          } else if (value.size() == 8 && strcasecmp(value.c_str(), "identity") == 0) {
            chunked_ = false;
          } else {
            *error = HE_PROTOCOL;
            return PR_COMPLETE;
          }
        }
        ProcessHeader(name, value);
      } else {
        state_ = chunked_ ? ST_CHUNKSIZE : ST_DATA;
        *error = ProcessHeaderComplete(chunked_, data_size_);
        if (*error != HE_NONE) return PR_COMPLETE;
      }
      return PR_CONTINUE;

    case ST_CHUNKSIZE: {
      size_t size = 0;
      *error = ParseChunkSize(line, length, &size);
      if (*error != HE_NONE) return PR_COMPLETE;
      data_size_ = size;
      state_ = size == 0 ? ST_TRAILERS : ST_DATA;
      return PR_CONTINUE;
    }

    case ST_CHUNKTERM:
      if (length > 0) {
        *error = HE_PROTOCOL;
        return PR_COMPLETE;
      }
      state_ = chunked_ ? ST_CHUNKSIZE : ST_DATA;
      return PR_CONTINUE;

    case ST_TRAILERS:
      if (length == 0) {
        state_ = ST_COMPLETE;
        return PR_COMPLETE;
      }
      return PR_CONTINUE;  // trailers are skipped

    case ST_DATA:
    case ST_COMPLETE:
      break;
  }
  return PR_COMPLETE;
}

void HttpMessageParser::complete(HttpErrorKind error) {
  if (completed_) return;
  completed_ = true;
  state_ = ST_COMPLETE;
  OnComplete(error);
}

}  // namespace zelk
