#include "net/http/httpbase.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

constexpr int kNotConnected = 2;  // the socket error a step on a closed stream reports
constexpr int kEaccess = 13;  // permission denied
constexpr int kCertificateExpired = static_cast<int>(0x80090328);
// Bytes around each chunk of output: 8 hex digits and CRLF before, CRLF after.
constexpr size_t kChunkPrefix = 10;
constexpr size_t kChunkReserve = 12;
constexpr int kMaxPacingSleepMs = 100;
constexpr int kPacingFloorMs = 500;
// Longest start line we grow the buffer for (long report queries).
constexpr size_t kMaxStartLine = 64 * 1024;

}  // namespace

HttpBase::HttpBase() : buffer_(kInitialBufferSize), capacity_(kInitialBufferSize) {}

HttpBase::~HttpBase() {
  if (data_ && data_->document() && document_connected_) {
    data_->document()->SignalEvent.disconnect(this);
  }
  if (http_stream_) http_stream_->SignalEvent.disconnect(this);
}

bool HttpBase::Attach(rtc::StreamInterface* stream) {
  if (mode_ != HMODE_NONE || http_stream_ || !stream) return false;
  http_stream_ = stream;
  http_stream_->SignalEvent.connect(this, &HttpBase::OnHttpStreamEvent);
  mode_ = (http_stream_->GetState() == rtc::SS_OPENING) ? HMODE_CONNECT : HMODE_NONE;
  last_step_received_ = false;
  return true;
}

rtc::StreamInterface* HttpBase::Detach() {
  if (mode_ != HMODE_NONE) return nullptr;
  rtc::StreamInterface* stream = http_stream_;
  http_stream_ = nullptr;
  if (stream) stream->SignalEvent.disconnect(this);
  return stream;
}

bool HttpBase::isConnected() const {
  return http_stream_ && http_stream_->GetState() == rtc::SS_OPEN;
}

void HttpBase::SetPacing(int budget_ms) {
  time_paced_remainder_ = budget_ms;
  capacity_ = kConnectionBufferSize;
  buffer_.assign(capacity_, 0);
  len_ = 0;
}

void HttpBase::Send(HttpMessageData* data) {
  if (mode_ != HMODE_NONE) return;
  if (!isConnected()) {
    HandleClose(kNotConnected);
    return;
  }
  mode_ = HMODE_SEND;
  data_ = data;
  len_ = 0;
  ignore_data_ = chunk_data_ = headers_done_ = false;
  last_step_received_ = false;
  if (data_->document()) {
    data_->document()->SignalEvent.connect(this, &HttpBase::OnDocumentEvent);
    document_connected_ = true;
  }
  std::string encoding;
  if (data_->FindHeader(HH_TRANSFER_ENCODING, &encoding) && encoding == "chunked") {
    chunk_data_ = true;
  }
  // The start line must go out whole: a long query is worth a larger buffer.
  std::vector<char> line(capacity_);
  size_t line_length = data_->FormatStartLine(line.data(), line.size());
  while (line_length + 1 >= line.size() && line.size() < kMaxStartLine) {
    line.resize(line.size() * 2);
    line_length = data_->FormatStartLine(line.data(), line.size());
  }
  if (line_length + 1 >= line.size()) {
    RTC_LOG(LS_ERROR) << "request line too long: " << line_length;
    DoCompleteStep(HE_PROTOCOL);
    return;
  }
  if (line_length + 2 + 3 >= capacity_) {
    capacity_ = line_length + 2 + kConnectionBufferSize;
    buffer_.assign(capacity_, 0);
  }
  memcpy(buffer_.data(), line.data(), line_length);
  len_ = line_length;
  memcpy(buffer_.data() + len_, "\r\n", 2);
  len_ += 2;
  header_ = data_->begin();
  FlushData();
}

void HttpBase::Receive(HttpMessageData* data) {
  if (mode_ != HMODE_NONE) return;
  if (!isConnected()) {
    HandleClose(kNotConnected);
    return;
  }
  mode_ = HMODE_RECV;
  data_ = data;
  // Bytes read past an interim (1xx) response belong to the next one.
  if (!last_step_received_) len_ = 0;
  ignore_data_ = chunk_data_ = false;
  body_bytes_ = 0;
  reset();
  ReadAndProcessData();
}

void HttpBase::Abort(HttpErrorKind error) {
  if (mode_ == HMODE_NONE) return;
  if (http_stream_) http_stream_->Close();
  DoCompleteStep(error);
}

HttpErrorKind HttpBase::ProcessLeader(const char* line, size_t length) {
  return data_->ParseStartLine(line, length);
}

void HttpBase::ProcessHeader(const std::string& name, const std::string& value) {
  if (!data_->AddHeader(name, value, true)) {
    RTC_LOG(LS_WARNING) << "ignoring a malformed response header";
  }
}

HttpErrorKind HttpBase::ProcessHeaderComplete(bool chunked, size_t& data_size) {
  HttpErrorKind error = notify_ ? notify_->OnHttpHeaderComplete(chunked, data_size) : HE_NONE;
  if (error != HE_NONE) return error;
  if (data_->document() && !document_connected_) {
    data_->document()->SignalEvent.connect(this, &HttpBase::OnDocumentEvent);
    document_connected_ = true;
  }
  return HE_NONE;
}

HttpMessageParser::ProcessResult HttpBase::ProcessData(const char* data, size_t length,
                                                       size_t* read, HttpErrorKind* error) {
  if (ignore_data_ || !data_->document()) {
    *read = length;
    return PR_CONTINUE;
  }
  // Chunked or open-ended bodies have no announced size to check up front.
  if (body_bytes_ + length > kHttpMaxBodySize) {
    RTC_LOG(LS_ERROR) << "response body larger than " << kHttpMaxBodySize;
    *error = HE_OVERFLOW;
    return PR_COMPLETE;
  }
  int write_error = 0;
  rtc::StreamResult result = data_->document()->Write(data, length, read, &write_error);
  switch (result) {
    case rtc::SR_SUCCESS:
      body_bytes_ += *read;
      return PR_CONTINUE;
    case rtc::SR_BLOCK:
      return PR_BLOCK;
    case rtc::SR_EOS:
      RTC_LOG(LS_ERROR) << "Unexpected EOS";
      *error = HE_STREAM;
      return PR_COMPLETE;
    case rtc::SR_ERROR:
    default:
      RTC_LOG(LS_ERROR) << "Write error: " << write_error;
      *error = HE_STREAM;
      return PR_COMPLETE;
  }
}

void HttpBase::OnComplete(HttpErrorKind error) {
  RTC_LOG(LS_VERBOSE) << "OnComplete";
  DoCompleteStep(error);
}

bool HttpBase::QueueHeaders() {
  if (headers_done_) return true;
  while (header_ != data_->end()) {
    std::string line = header_->first + ": " + header_->second + "\r\n";
    if (len_ + line.size() < capacity_ - 3) {
      memcpy(buffer_.data() + len_, line.data(), line.size());
      len_ += line.size();
      ++header_;
    } else if (len_ == 0) {
      RTC_LOG(LS_WARNING) << "discarding header that is too long: " << header_->first;
      ++header_;
    } else {
      return false;
    }
  }
  memcpy(buffer_.data() + len_, "\r\n", 2);
  len_ += 2;
  headers_done_ = true;
  return true;
}

void HttpBase::FlushData() {
  pacing_last_ms_ = rtc::TimeMillis();
  while (mode_ == HMODE_SEND) {
    bool send_required = (len_ >= capacity_);
    if (!send_required) send_required = !QueueHeaders();
    Stream* document = data_->document();
    if (!send_required && headers_done_ && document) {
      size_t offset = chunk_data_ ? len_ + kChunkPrefix : len_;
      size_t reserve = chunk_data_ ? kChunkReserve : 0;
      if (capacity_ <= len_ + reserve) {
        send_required = true;
      } else {
        size_t read = 0;
        int error = 0;
        rtc::StreamResult result =
            document->Read(buffer_.data() + offset, capacity_ - len_ - reserve, &read, &error);
        if (result == rtc::SR_SUCCESS) {
          if (chunk_data_) {
            char digits[16];
            snprintf(digits, sizeof(digits), "%.*x", 8, static_cast<unsigned>(read));
            memcpy(buffer_.data() + len_, digits, 8);
            memcpy(buffer_.data() + len_ + 8, "\r\n", 2);
            memcpy(buffer_.data() + offset + read, "\r\n", 2);
            len_ += read + kChunkReserve;
          } else {
            len_ += read;
          }
        } else if (result == rtc::SR_BLOCK) {
          send_required = true;
        } else if (result == rtc::SR_EOS) {
          if (chunk_data_) {
            memcpy(buffer_.data() + len_, "0\r\n\r\n", 5);
            len_ += 5;
            chunk_data_ = false;
            send_required = true;
          } else if (len_ == 0) {
            DoCompleteStep(HE_NONE);
            return;
          } else {
            send_required = true;
          }
        } else {
          RTC_LOG(LS_ERROR) << "Read error: " << error;
          DoCompleteStep(HE_STREAM);
          return;
        }
      }
    }

    if (len_ == 0) {
      if (!document) DoCompleteStep(HE_NONE);
      return;
    }

    size_t written = 0;
    int error = 0;
    rtc::StreamResult result = http_stream_->Write(buffer_.data(), len_, &written, &error);
    if (result == rtc::SR_SUCCESS) {
      memmove(buffer_.data(), buffer_.data() + written, len_ - written);
      len_ -= written;
      ApplyPacing(written);
      if (time_paced_remainder_ > 0) {
        RTC_LOG(LS_INFO) << "time_paced_remainder:" << time_paced_remainder_;
      }
    } else if (result == rtc::SR_BLOCK) {
      // Without a body left to pack there is nothing to do but wait.
      if (send_required || !headers_done_ || !document) return;
    } else {
      RTC_LOG(LS_ERROR) << "error";
      HandleClose(error);
      return;
    }
  }
}

void HttpBase::ApplyPacing(size_t /*written*/) {
  if (time_paced_remainder_ <= 0 || !data_ || !data_->document()) return;
  size_t available = 0;
  if (!data_->document()->GetAvailable(&available) || available <= capacity_) {
    time_paced_remainder_ = 0;
    return;
  }
  size_t pieces = (available + capacity_ - 1) / capacity_;
  int delay = static_cast<int>(static_cast<unsigned>(time_paced_remainder_) / pieces);
  delay = std::min(delay, kMaxPacingSleepMs);
  int64_t now = rtc::TimeMillis();
  time_paced_remainder_ -= static_cast<int>(now - pacing_last_ms_);
  rtc::Thread::SleepMs(delay);
  pacing_last_ms_ = rtc::TimeMillis();
  if (time_paced_remainder_ <= kPacingFloorMs) time_paced_remainder_ = 0;
}

void HttpBase::ReadAndProcessData() {
  HttpErrorKind error = HE_NONE;
  if (DoReceiveLoop(&error)) complete(error);
}

bool HttpBase::DoReceiveLoop(HttpErrorKind* error) {
  bool needs_more_data = false;
  for (int pass = 0; pass < kMaxReadPasses; ++pass) {
    if (len_ < capacity_) {
      size_t read = 0;
      int read_error = 0;
      rtc::StreamResult result =
          http_stream_->Read(buffer_.data() + len_, capacity_ - len_, &read, &read_error);
      if (result == rtc::SR_SUCCESS) {
        len_ += read;
      } else if (result == rtc::SR_BLOCK) {
        if (needs_more_data) return false;
      } else {
        *error = CloseAndMapError(result == rtc::SR_EOS ? 0 : read_error);
        return true;
      }
    } else if (needs_more_data) {
      // One line longer than the whole buffer.
      *error = HE_OVERFLOW;
      return true;
    }

    size_t processed = 0;
    ProcessResult result = Process(buffer_.data(), len_, &processed, error);
    memmove(buffer_.data(), buffer_.data() + processed, len_ - processed);
    len_ -= processed;
    if (result == PR_CONTINUE) {
      needs_more_data = true;
    } else if (result == PR_BLOCK) {
      return false;
    } else {
      return true;
    }
  }
  RTC_LOG(LS_WARNING) << "danger of starvation";
  return false;
}

HttpErrorKind HttpBase::CloseAndMapError(int error) {
  if (http_stream_) http_stream_->Close();
  if (error == 0) {
    if (mode_ == HMODE_RECV && state() == ST_DATA && data_size() == kSizeUnknown) return HE_NONE;
    return HE_DISCONNECTED;
  }
  if (error == kEaccess) return HE_AUTH;
  if (error == kCertificateExpired) return HE_CERTIFICATE_EXPIRED;
  RTC_LOG(LS_ERROR) << "(" << error << ")";
  return mode_ == HMODE_CONNECT ? HE_CONNECT_FAILED : HE_SOCKET_ERROR;
}

void HttpBase::HandleClose(int error) {
  HttpErrorKind kind = CloseAndMapError(error);
  if (mode_ == HMODE_RECV) {
    complete(kind);
  } else if (mode_ != HMODE_NONE) {
    DoCompleteStep(kind);
  } else if (notify_) {
    notify_->OnHttpClosed(kind);
  }
}

void HttpBase::OnHttpStreamEvent(rtc::StreamInterface* stream, int events, int error) {
  if (stream != http_stream_) return;
  if ((events & rtc::SE_OPEN) && mode_ == HMODE_CONNECT) {
    DoCompleteStep(HE_NONE);
    return;
  }
  if ((events & rtc::SE_WRITE) && mode_ == HMODE_SEND) {
    FlushData();
    return;
  }
  if ((events & rtc::SE_READ) && mode_ == HMODE_RECV) {
    ReadAndProcessData();
    return;
  }
  if (!(events & rtc::SE_CLOSE)) return;
  HandleClose(error);
}

void HttpBase::OnDocumentEvent(rtc::StreamInterface* /*stream*/, int events, int error) {
  if ((events & rtc::SE_WRITE) && mode_ == HMODE_RECV) {
    ReadAndProcessData();
    return;
  }
  if ((events & rtc::SE_READ) && mode_ == HMODE_SEND) {
    FlushData();
    return;
  }
  if (events & rtc::SE_CLOSE) {
    RTC_LOG(LS_ERROR) << "Read error: " << error;
    DoCompleteStep(HE_STREAM);
  }
}

void HttpBase::DoCompleteStep(HttpErrorKind error) {
  HttpMode mode = mode_;
  mode_ = HMODE_NONE;
  // Bytes after an interim response are the next response's; after an
  // error they are garbage.
  last_step_received_ = (mode == HMODE_RECV && error == HE_NONE);
  if (data_ && data_->document() && document_connected_) {
    data_->document()->SignalEvent.disconnect(this);
  }
  document_connected_ = false;
  data_ = nullptr;
  if (notify_) notify_->OnHttpComplete(mode, error);
}

}  // namespace zelk
