#include "rtc_base/helpers.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace rtc {
namespace {

void RandomBytes(void* out, size_t len) {
  if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(len)) != 1) {
    // Without randomness ids would collide silently; stopping is safer.
    fprintf(stderr, "RAND_bytes failed\n");
    abort();
  }
}

}  // namespace

uint32_t CreateRandomId() {
  uint32_t v;
  RandomBytes(&v, sizeof(v));
  return v;
}

uint64_t CreateRandomId64() {
  uint64_t v;
  RandomBytes(&v, sizeof(v));
  return v;
}

uint32_t CreateRandomNonZeroId() {
  uint32_t v;
  do {
    v = CreateRandomId();
  } while (v == 0);
  return v;
}

std::string CreateRandomString(size_t len) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(len);
  while (out.size() < len) {
    unsigned char b;
    RandomBytes(&b, 1);
    if (b >= 248) continue;  // 248 = 62 * 4: keeps the choice uniform
    out.push_back(kChars[b % 62]);
  }
  return out;
}

std::string CreateRandomUuid() {
  unsigned char b[16];
  RandomBytes(b, sizeof(b));
  b[6] = (b[6] & 0x0f) | 0x40;  // version 4
  b[8] = (b[8] & 0x3f) | 0x80;  // RFC 4122 variant
  char out[37];
  snprintf(out, sizeof(out),
           "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
           b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
           b[15]);
  return out;
}

double CreateRandomDouble() {
  return static_cast<double>(CreateRandomId64() >> 11) / static_cast<double>(1ULL << 53);
}

}  // namespace rtc
