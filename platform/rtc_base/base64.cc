#include "rtc_base/base64.h"

#include <openssl/evp.h>

#include <climits>
#include <vector>

namespace rtc {
namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths; work in pieces of
// this many bytes (a multiple of 3 and of 4).
constexpr size_t kChunk = 3 * 4 * 1024 * 64;

}  // namespace

void Base64::EncodeFromArray(const void* data, size_t len, std::string* result) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((len + 2) / 3 * 4);
  std::vector<unsigned char> buf(kChunk / 3 * 4 + 1);
  for (size_t done = 0; done < len;) {
    size_t n = len - done < kChunk ? len - done : kChunk;
    int written = EVP_EncodeBlock(buf.data(), in + done, static_cast<int>(n));
    out.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(written));
    done += n;
  }
  result->swap(out);
}

std::string Base64::Encode(const std::string& data) {
  std::string out;
  EncodeFromArray(data.data(), data.size(), &out);
  return out;
}

bool Base64::DecodeFromArray(const char* data, size_t len, std::string* result) {
  if (len % 4 != 0) return false;
  // EVP_DecodeBlock skips blanks and counts pads as zero bytes, so check the
  // text first and take the pads off after.
  size_t pads = 0;
  if (len >= 1 && data[len - 1] == '=') ++pads;
  if (len >= 2 && data[len - 2] == '=') ++pads;
  for (size_t i = 0; i < len - pads; ++i) {
    if (!IsBase64Char(data[i])) return false;
  }
  std::string out;
  out.reserve(len / 4 * 3);
  std::vector<unsigned char> buf(kChunk / 4 * 3 + 1);
  for (size_t done = 0; done < len;) {
    size_t n = len - done < kChunk ? len - done : kChunk;
    int written =
        EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(data + done),
                        static_cast<int>(n));
    if (written < 0) return false;
    out.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(written));
    done += n;
  }
  out.resize(out.size() - pads);
  result->swap(out);
  return true;
}

bool Base64::Decode(const std::string& data, std::string* result) {
  return DecodeFromArray(data.data(), data.size(), result);
}

}  // namespace rtc
