#ifndef NET_HTTP_HTTP_MESSAGE_PARSER_H_
#define NET_HTTP_HTTP_MESSAGE_PARSER_H_

// A line-oriented parser of one HTTP/1.x message: start line, headers and a
// body of known length, chunked, or running to the end of the connection.
// It consumes what it can of a buffer and hands each piece to its owner
// through the virtual hooks; it never reads past what it was given.

#include <cstddef>
#include <string>

#include "net/http/httpcommon.h"

namespace zelk {

class HttpMessageParser {
 public:
  enum State {
    ST_LEADER = 0,
    ST_HEADERS = 1,
    ST_CHUNKSIZE = 2,
    ST_CHUNKTERM = 3,
    ST_TRAILERS = 4,
    ST_DATA = 5,
    ST_COMPLETE = 6,
  };
  enum ProcessResult { PR_CONTINUE = 0, PR_BLOCK = 1, PR_COMPLETE = 2 };
  static constexpr size_t kSizeUnknown = static_cast<size_t>(-1);

  HttpMessageParser();
  virtual ~HttpMessageParser();

  void reset();
  // Consumes from `buffer`; `processed` tells how many bytes are done with.
  ProcessResult Process(const char* buffer, size_t length, size_t* processed,
                        HttpErrorKind* error);
  // Ends the message with `error`: after Process reported PR_COMPLETE, or
  // when the connection closed. OnComplete runs once per message, from here
  // only, so an owner may start the next message inside it.
  void complete(HttpErrorKind error);

  State state() const { return state_; }
  bool chunked() const { return chunked_; }
  size_t data_size() const { return data_size_; }

 protected:
  virtual HttpErrorKind ProcessLeader(const char* line, size_t length) = 0;
  virtual void ProcessHeader(const std::string& name, const std::string& value) = 0;
  virtual HttpErrorKind ProcessHeaderComplete(bool chunked, size_t& data_size) = 0;
  // Takes up to `length` body bytes; `read` says how many were taken.
  virtual ProcessResult ProcessData(const char* data, size_t length, size_t* read,
                                    HttpErrorKind* error) = 0;
  virtual void OnComplete(HttpErrorKind error) = 0;

 private:
  ProcessResult ProcessLine(const char* line, size_t length, HttpErrorKind* error);

  State state_ = ST_LEADER;
  bool chunked_ = false;
  size_t data_size_ = kSizeUnknown;
  bool completed_ = false;
};

}  // namespace zelk

#endif  // NET_HTTP_HTTP_MESSAGE_PARSER_H_
