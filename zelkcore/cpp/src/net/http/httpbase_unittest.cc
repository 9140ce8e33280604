#include "net/http/httpbase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/base/memory_stream.h"
#include "net/base/string_stream.h"

namespace zelk {
namespace {

// A connection whose peer is the test: what the reader may read is queued
// by hand, what the writer writes is collected, and writes can be limited
// to show partial writes and blocking.
class ScriptedStream : public rtc::StreamInterface {
 public:
  rtc::StreamState GetState() const override { return state_; }
  rtc::StreamResult Read(void* buffer, size_t buffer_len, size_t* read, int* error) override {
    if (input_.empty()) {
      if (eos_) return rtc::SR_EOS;
      if (read_error_) {
        if (error) *error = read_error_;
        return rtc::SR_ERROR;
      }
      return rtc::SR_BLOCK;
    }
    size_t n = std::min(buffer_len, input_.size());
    memcpy(buffer, input_.data(), n);
    input_.erase(0, n);
    if (read) *read = n;
    return rtc::SR_SUCCESS;
  }
  rtc::StreamResult Write(const void* data, size_t data_len, size_t* written,
                          int* /*error*/) override {
    if (write_budget_ == 0) return rtc::SR_BLOCK;
    size_t n = std::min(data_len, write_budget_);
    if (write_budget_ != kUnlimited) write_budget_ -= n;
    output_.append(static_cast<const char*>(data), n);
    ++writes_;
    if (written) *written = n;
    return rtc::SR_SUCCESS;
  }
  void Close() override {
    state_ = rtc::SS_CLOSED;
    ++closes_;
  }

  // Like a socket, signals readable again while unread bytes remain (the
  // reader yields after a number of reads per event).
  void Feed(const std::string& bytes) {
    input_ += bytes;
    for (int i = 0; i < 100000 && !input_.empty(); ++i) {
      size_t before = input_.size();
      SignalEvent(this, rtc::SE_READ, 0);
      if (input_.size() == before) break;  // the reader takes no more
    }
  }
  void FeedEnd() {
    eos_ = true;
    SignalEvent(this, rtc::SE_READ, 0);
  }

  static constexpr size_t kUnlimited = static_cast<size_t>(-1);
  rtc::StreamState state_ = rtc::SS_OPEN;
  std::string input_;
  std::string output_;
  bool eos_ = false;
  int read_error_ = 0;
  size_t write_budget_ = kUnlimited;
  int writes_ = 0;
  int closes_ = 0;
};

class Recorder : public IHttpNotify {
 public:
  HttpErrorKind OnHttpHeaderComplete(bool chunked, size_t& data_size) override {
    headers_seen_ = true;
    chunked_ = chunked;
    size_ = data_size;
    return header_result_;
  }
  void OnHttpComplete(HttpMode mode, HttpErrorKind error) override {
    completions_.push_back({mode, error});
  }
  void OnHttpClosed(HttpErrorKind error) override { closed_.push_back(error); }

  struct Completion {
    HttpMode mode;
    HttpErrorKind error;
  };
  bool headers_seen_ = false;
  bool chunked_ = false;
  size_t size_ = 0;
  HttpErrorKind header_result_ = HE_NONE;
  std::vector<Completion> completions_;
  std::vector<HttpErrorKind> closed_;
};

class HttpBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_.notify(&recorder_);
    base_.SetPacing(0);  // the 1024-byte buffer of client connections
    ASSERT_TRUE(base_.Attach(&stream_));
  }
  void TearDown() override { base_.Detach(); }

  void StartReceive() {
    response_.SetDocument(std::make_unique<MemoryStream>());
    base_.Receive(&response_);
  }
  std::string Body() const {
    return static_cast<MemoryStream*>(response_.document())->ToString();
  }
  HttpErrorKind LastError() const {
    EXPECT_FALSE(recorder_.completions_.empty());
    return recorder_.completions_.empty() ? HE_DEFAULT : recorder_.completions_.back().error;
  }

  ScriptedStream stream_;
  Recorder recorder_;
  HttpBase base_;
  HttpResponseMessage response_;
};

TEST_F(HttpBaseTest, ReceiveBodies) {
  struct {
    const char* name;
    std::vector<std::string> pieces;
    bool end;
    HttpErrorKind error;
    const char* body;
  } cases[] = {
      {"length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, false, HE_NONE, "hello"},
      {"length in pieces",
       {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 5\r\n\r\nhe", "llo"},
       false,
       HE_NONE,
       "hello"},
      {"chunked",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
       false,
       HE_NONE,
       "hello"},
      {"chunked with trailer",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n",
        "X-Trailer: 1\r\n\r\n"},
       false,
       HE_NONE,
       "abcde"},
      {"until close", {"HTTP/1.0 200 OK\r\n\r\nall of it"}, true, HE_NONE, "all of it"},
      {"short body", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, true,
       HE_DISCONNECTED, "abc"},
      {"bad encoding", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"}, false,
       HE_PROTOCOL, ""},
      {"bad chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}, false,
       HE_PROTOCOL, ""},
      {"chunk without end", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n"},
       false, HE_PROTOCOL, "ab"},
      {"bad status line", {"HTTP/2.0 200 OK\r\n\r\n"}, false, HE_PROTOCOL, ""},
      {"header without colon", {"HTTP/1.1 200 OK\r\nNoColon\r\n\r\n"}, false, HE_PROTOCOL, ""},
      {"negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"}, false,
       HE_OVERFLOW, ""},
      {"length past the limit", {"HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n"}, false,
       HE_OVERFLOW, ""},
      {"length not a number", {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n"}, false,
       HE_PROTOCOL, ""},
      {"chunk past the limit",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n"}, false,
       HE_OVERFLOW, ""},
      {"closed before anything", {}, true, HE_DISCONNECTED, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.completions_.clear();
    recorder_.closed_.clear();
    stream_.state_ = rtc::SS_OPEN;
    stream_.input_.clear();
    stream_.eos_ = false;
    response_.Clear(true);
    StartReceive();
    for (const auto& piece : c.pieces) stream_.Feed(piece);
    if (c.end) stream_.FeedEnd();
    ASSERT_EQ(1u, recorder_.completions_.size());
    EXPECT_EQ(HMODE_RECV, recorder_.completions_[0].mode);
    EXPECT_EQ(c.error, recorder_.completions_[0].error);
    EXPECT_EQ(c.body, Body());
  }
}

TEST_F(HttpBaseTest, ChunkedBodyPastTheLimitOverflows) {
  StartReceive();
  stream_.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  const std::string chunk(1 << 20, 'c');
  for (int i = 0; i < 9 && recorder_.completions_.empty(); ++i) {
    stream_.Feed("100000\r\n" + chunk + "\r\n");
  }
  EXPECT_EQ(HE_OVERFLOW, LastError());
  size_t size = 0;
  ASSERT_TRUE(response_.document()->GetSize(&size));
  EXPECT_LE(size, kHttpMaxBodySize);
}

// Mutated answers (a fixed seed, so runs repeat): each ends with some
// result or waits for more, and nothing reads out of bounds.
TEST_F(HttpBaseTest, MutatedAnswersNeverCrash) {
  const std::string seeds[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
      "HTTP 302\r\nLocation: /x\r\n\r\n",
  };
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string answer = seeds[round % 3];
    int edits = 1 + next() % 4;
    for (int e = 0; e < edits; ++e) {
      size_t at = next() % answer.size();
      switch (next() % 3) {
        case 0:
          answer[at] = static_cast<char>(next() & 0xff);
          break;
        case 1:
          answer.erase(at, 1 + next() % 3);
          break;
        default:
          answer.insert(at, 1, static_cast<char>(next() & 0xff));
          break;
      }
      if (answer.empty()) answer = "x";
    }
    recorder_.completions_.clear();
    stream_.state_ = rtc::SS_OPEN;
    stream_.input_.clear();
    stream_.eos_ = false;
    response_.Clear(true);
    StartReceive();
    stream_.Feed(answer);
    stream_.FeedEnd();
    ASSERT_EQ(1u, recorder_.completions_.size()) << round;
  }
}

TEST_F(HttpBaseTest, ReceiveParsesHeadersAndStatus) {
  StartReceive();
  stream_.Feed(
      "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Multi: one\r\n"
      "x-multi: two\r\nContent-Length: 2\r\n\r\nno");
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ(404u, response_.status);
  EXPECT_EQ("Not Found", response_.reason);
  EXPECT_EQ(2u, response_.headers().count("set-cookie"));
  std::string value;
  ASSERT_TRUE(response_.FindHeader("X-Multi", &value));
  EXPECT_EQ("one,two", value);
  EXPECT_TRUE(recorder_.headers_seen_);
  EXPECT_EQ(2u, recorder_.size_);
}

TEST_F(HttpBaseTest, HeaderLineLongerThanBufferOverflows) {
  StartReceive();
  stream_.Feed("HTTP/1.1 200 OK\r\nX-Long: " + std::string(1100, 'a') + "\r\n\r\n");
  EXPECT_EQ(HE_OVERFLOW, LastError());
}

TEST_F(HttpBaseTest, HeaderLineJustFitting) {
  StartReceive();
  // With its line end the header line is exactly 1024 bytes: it fits.
  std::string line = "X-Long: " + std::string(1024 - 8 - 2, 'a') + "\r\n";
  ASSERT_EQ(1024u, line.size());
  stream_.Feed("HTTP/1.1 200 OK\r\n");
  stream_.Feed(line);
  stream_.Feed("Content-Length: 0\r\n\r\n");
  EXPECT_EQ(HE_NONE, LastError());
}

TEST_F(HttpBaseTest, HeaderCompleteMayRefuse) {
  recorder_.header_result_ = HE_OVERFLOW;
  StartReceive();
  stream_.Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(HE_OVERFLOW, LastError());
  EXPECT_EQ("", Body());
}

TEST_F(HttpBaseTest, IgnoredBodyIsCountedNotKept) {
  StartReceive();
  base_.set_ignore_data(true);
  stream_.Feed("HTTP/1.1 302 Found\r\nContent-Length: 5\r\nLocation: /x\r\n\r\nhello");
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ("", Body());
}

TEST_F(HttpBaseTest, ZeroSizeBodyEndsAfterHeaders) {
  StartReceive();
  stream_.Feed("HTTP/1.1 204 No Content\r\n\r\n");
  // A zero size was not announced: the owner decides (204 has no body).
  EXPECT_TRUE(recorder_.completions_.empty());
  base_.Abort(HE_OPERATION_CANCELLED);
  EXPECT_EQ(HE_OPERATION_CANCELLED, LastError());
  EXPECT_EQ(1, stream_.closes_);
}

TEST_F(HttpBaseTest, SendRequestWithLengthBody) {
  HttpRequestMessage request;
  request.method = HM_POST;
  request.path = "/post";
  request.SetHeader(HH_HOST, "example.com");
  static const std::string kBody = "{\"a\":1}";
  request.SetContent("application/json", std::make_unique<StringStream>(kBody));
  base_.Send(&request);
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ(HMODE_SEND, recorder_.completions_.back().mode);
  EXPECT_EQ(
      "POST /post HTTP/1.1\r\nContent-Length: 7\r\nContent-Type: application/json\r\n"
      "Host: example.com\r\n\r\n{\"a\":1}",
      stream_.output_);
}

TEST_F(HttpBaseTest, SendChunkedBody) {
  class Unsized : public StringStream {
   public:
    using StringStream::StringStream;
    bool GetAvailable(size_t*) const override { return false; }
  };
  HttpRequestMessage request;
  request.method = HM_PUT;
  request.path = "/c";
  static const std::string kBody = "hello";
  request.SetDocument(std::make_unique<Unsized>(kBody));
  base_.Send(&request);
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ("PUT /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n00000005\r\nhello\r\n0\r\n\r\n",
            stream_.output_);
}

TEST_F(HttpBaseTest, SendWaitsOutBlockedWrites) {
  HttpRequestMessage request;
  request.path = "/";
  request.SetHeader("X-Big", std::string(900, 'b'));
  request.SetHeader("X-Other", "o");
  stream_.write_budget_ = 100;
  base_.Send(&request);
  EXPECT_TRUE(recorder_.completions_.empty());
  for (int i = 0; i < 50 && recorder_.completions_.empty(); ++i) {
    stream_.write_budget_ = 100;
    stream_.SignalEvent(&stream_, rtc::SE_WRITE, 0);
  }
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ("GET / HTTP/1.1\r\nX-Big: " + std::string(900, 'b') + "\r\nX-Other: o\r\n\r\n",
            stream_.output_);
}

TEST_F(HttpBaseTest, OverlongRequestHeaderIsDropped) {
  HttpRequestMessage request;
  request.path = "/";
  // "X-Huge: " + value + "\r\n" = 1021 bytes: cannot fit an empty buffer.
  request.SetHeader("X-Huge", std::string(1021 - 10, 'h'));
  request.SetHeader("X-Small", "s");
  base_.Send(&request);
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ(std::string::npos, stream_.output_.find("X-Huge"));
  EXPECT_NE(std::string::npos, stream_.output_.find("X-Small: s\r\n\r\n"));
}

TEST_F(HttpBaseTest, LongRequestLineIsSentWhole) {
  HttpRequestMessage request;
  request.path = "/report?ext=" + std::string(3000, 'e');
  base_.Send(&request);
  EXPECT_EQ(HE_NONE, LastError());
  EXPECT_EQ("GET " + request.path + " HTTP/1.1\r\n\r\n", stream_.output_);
}

TEST_F(HttpBaseTest, SendOnClosedStreamReportsClosedWhileIdle) {
  stream_.state_ = rtc::SS_CLOSED;
  HttpRequestMessage request;
  request.path = "/";
  base_.Send(&request);
  EXPECT_TRUE(recorder_.completions_.empty());
  ASSERT_EQ(1u, recorder_.closed_.size());
  EXPECT_EQ(HE_SOCKET_ERROR, recorder_.closed_[0]);
}

TEST_F(HttpBaseTest, CloseErrorsAreMapped) {
  struct {
    int error;
    HttpErrorKind kind;
  } cases[] = {{0, HE_DISCONNECTED}, {13, HE_AUTH}, {104, HE_SOCKET_ERROR}};
  for (const auto& c : cases) {
    recorder_.completions_.clear();
    recorder_.closed_.clear();
    stream_.state_ = rtc::SS_OPEN;
    StartReceive();
    stream_.SignalEvent(&stream_, rtc::SE_CLOSE, c.error);
    EXPECT_EQ(c.kind, LastError()) << c.error;
  }
}

TEST_F(HttpBaseTest, ConnectStepCompletesOnOpen) {
  ScriptedStream opening;
  opening.state_ = rtc::SS_OPENING;
  HttpBase base;
  Recorder recorder;
  base.notify(&recorder);
  ASSERT_TRUE(base.Attach(&opening));
  EXPECT_EQ(HMODE_CONNECT, base.mode());
  EXPECT_FALSE(base.Attach(&stream_));
  opening.state_ = rtc::SS_OPEN;
  opening.SignalEvent(&opening, rtc::SE_OPEN | rtc::SE_READ | rtc::SE_WRITE, 0);
  ASSERT_EQ(1u, recorder.completions_.size());
  EXPECT_EQ(HMODE_CONNECT, recorder.completions_[0].mode);
  EXPECT_EQ(HE_NONE, recorder.completions_[0].error);
  EXPECT_EQ(&opening, base.Detach());
}

TEST_F(HttpBaseTest, RefusedConnectMapsToConnectFailed) {
  ScriptedStream opening;
  opening.state_ = rtc::SS_OPENING;
  HttpBase base;
  Recorder recorder;
  base.notify(&recorder);
  ASSERT_TRUE(base.Attach(&opening));
  opening.SignalEvent(&opening, rtc::SE_CLOSE, 111);
  ASSERT_EQ(1u, recorder.completions_.size());
  EXPECT_EQ(HE_CONNECT_FAILED, recorder.completions_[0].error);
  base.Detach();
}

}  // namespace
}  // namespace zelk
