#include "zelkcore_jni_utils.h"

#include <string>

#include "gtest/gtest.h"
#include "api/jni/java_types.h"

namespace zelk {
namespace jni {
namespace {

struct Utf8Case {
  const char* text;
  bool valid;
};

TEST(IsValidUtf8StringTest, Table) {
  const Utf8Case cases[] = {
      {"abc", true},
      {"", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      // Not looked at, as specified: overlong three-byte forms, surrogates.
      {"\xE0\x80\x80", true},
      {"\xED\xA0\x80", true},
      {"\xF4\xBF\xBF\xBF", true},
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\x80", false},
      {"a\xBFz", false},
      {"\xC3", false},
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xC3\x41", false},
      {"\xE2\x82\x41", false},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(c.valid, IsValidUtf8String(c.text)) << testing::PrintToString(std::string(c.text));
  }
  EXPECT_FALSE(IsValidUtf8String(nullptr));
}

struct LenientCase {
  std::string bytes;
  std::u16string units;
};

TEST(Utf8ToUtf16LenientTest, Table) {
  const LenientCase cases[] = {
      {"abc", u"abc"},
      {"", u""},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      // Four bytes become a surrogate pair.
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      // A stray byte is one replacement and loses nothing after it.
      {"a\x80z", u"a\uFFFDz"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xC3", u"\uFFFD"},
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      // Overlong forms, surrogates and values past U+10FFFF are refused here.
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const LenientCase& c : cases) {
    EXPECT_EQ(c.units, webrtc::jni::Utf8ToUtf16Lenient(c.bytes.data(), c.bytes.size()))
        << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace jni
}  // namespace zelk
