#ifndef NET_HTTP_HTTPBASE_H_
#define NET_HTTP_HTTPBASE_H_

// Moves one HTTP message at a time over a connected stream: writes a
// request (start line, headers, body, chunked when asked) and reads a
// response into the records of http_message.h. Driven by the stream's
// events; each finished step is reported to the notification target.
// Single-threaded: everything runs on the thread of the stream's sockets.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/http/http_message.h"
#include "net/http/http_message_parser.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {

enum HttpMode { HMODE_NONE = 0, HMODE_CONNECT = 1, HMODE_RECV = 2, HMODE_SEND = 3 };

class IHttpNotify {
 public:
  virtual ~IHttpNotify() = default;
  // The response headers are read; `data_size` may be changed (0: no body).
  virtual HttpErrorKind OnHttpHeaderComplete(bool chunked, size_t& data_size) = 0;
  virtual void OnHttpComplete(HttpMode mode, HttpErrorKind error) = 0;
  virtual void OnHttpClosed(HttpErrorKind error) = 0;
};

class HttpBase : private HttpMessageParser, public sigslot::has_slots<> {
 public:
  static constexpr size_t kInitialBufferSize = 32768;
  static constexpr size_t kConnectionBufferSize = 1024;
  static constexpr int kMaxReadPasses = 21;

  HttpBase();
  ~HttpBase() override;

  void notify(IHttpNotify* notify) { notify_ = notify; }
  bool Attach(rtc::StreamInterface* stream);
  rtc::StreamInterface* stream() { return http_stream_; }
  rtc::StreamInterface* Detach();
  bool isConnected() const;

  void Send(HttpMessageData* data);
  void Receive(HttpMessageData* data);
  void Abort(HttpErrorKind error);

  // Sets the pacing budget and a fresh 1024-byte buffer (every connection).
  void SetPacing(int budget_ms);
  // Ignore the body of the message being received (it will be redirected).
  void set_ignore_data(bool ignore) { ignore_data_ = ignore; }
  bool ignore_data() const { return ignore_data_; }
  HttpMode mode() const { return mode_; }
  size_t buffer_capacity() const { return capacity_; }

 private:
  // HttpMessageParser
  HttpErrorKind ProcessLeader(const char* line, size_t length) override;
  void ProcessHeader(const std::string& name, const std::string& value) override;
  HttpErrorKind ProcessHeaderComplete(bool chunked, size_t& data_size) override;
  ProcessResult ProcessData(const char* data, size_t length, size_t* read,
                            HttpErrorKind* error) override;
  void OnComplete(HttpErrorKind error) override;

  void OnHttpStreamEvent(rtc::StreamInterface* stream, int events, int error);
  void OnDocumentEvent(rtc::StreamInterface* stream, int events, int error);

  // False when the buffer must be written before more headers fit.
  bool QueueHeaders();
  void FlushData();
  void ReadAndProcessData();
  // True when the message ended; `error` says how.
  bool DoReceiveLoop(HttpErrorKind* error);
  // Closes the stream and maps its error to an HttpErrorKind.
  HttpErrorKind CloseAndMapError(int error);
  void HandleClose(int error);
  void DoCompleteStep(HttpErrorKind error);
  void ApplyPacing(size_t written_total_before);

  HttpMode mode_ = HMODE_NONE;
  HttpMessageData* data_ = nullptr;
  IHttpNotify* notify_ = nullptr;
  rtc::StreamInterface* http_stream_ = nullptr;
  std::vector<char> buffer_;
  size_t capacity_ = 0;
  size_t len_ = 0;
  int time_paced_remainder_ = 0;
  int64_t pacing_last_ms_ = 0;
  bool ignore_data_ = false;
  bool chunk_data_ = false;
  bool headers_done_ = false;
  bool last_step_received_ = false;
  size_t body_bytes_ = 0;
  HttpMessageData::const_iterator header_;
  // Set while this object runs a step's code, so that a re-entrant event
  // (a stream signalling from inside Write) is noticed.
  bool document_connected_ = false;
};

}  // namespace zelk

#endif  // NET_HTTP_HTTPBASE_H_
