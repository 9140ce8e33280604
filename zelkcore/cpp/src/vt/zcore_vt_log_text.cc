#include "vt/zcore_vt_log_text.h"

#include <cctype>

namespace zelk {
namespace {

const char* const kSecretKeys[] = {"ut", "sig", "token"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsSecretKey(const std::string& key) {
  for (const char* secret : kSecretKeys) {
    if (key == secret) return true;
  }
  return false;
}

// Where a URL ends inside a text: a quote or a JSON separator cannot be
// part of it, so cutting there never breaks the text around it.
bool EndsUrl(char c) {
  return IsSpace(c) || c == '"' || c == ',' || c == '}' || c == ']' || c == '\'' ||
         c == '<' || c == '>';
}

bool IsEscapedQuestionMark(const std::string& text, size_t i) {
  return text.compare(i, 6, "\\u003f") == 0 || text.compare(i, 6, "\\u003F") == 0;
}

// Where the next "://" (or its escaped form ":\/\/") at or after `from`
// starts; `length` gets its length.
size_t FindSchemeEnd(const std::string& text, size_t from, size_t* length) {
  const size_t plain = text.find("://", from);
  const size_t escaped = text.find(":\\/\\/", from);
  if (escaped < plain) {
    *length = 5;
    return escaped;
  }
  *length = 3;
  return plain;
}

// `text` with the query ("?..." up to the URL's end) of each URL removed.
std::string CutUrlQueries(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t length = 0;
    const size_t scheme = FindSchemeEnd(text, i, &length);
    if (scheme == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    size_t end = scheme + length;
    size_t query = std::string::npos;
    while (end < text.size()) {
      if (text[end] == '\\' && end + 1 < text.size()) {
        // An escape of a JSON text ("\/", "\""): part of the URL, kept or
        // cut whole; "\u003f" is a "?" all the same.
        if (query == std::string::npos && IsEscapedQuestionMark(text, end)) query = end;
        end += 2;
        continue;
      }
      if (EndsUrl(text[end])) break;
      if (text[end] == '?' && query == std::string::npos) query = end;
      ++end;
    }
    if (query == std::string::npos) query = end;
    out.append(text, i, query - i);
    i = end;
  }
  return out;
}

// Index of the quote closing the string whose body starts at `begin`, or
// the text's size when it is never closed.
size_t StringEnd(const std::string& text, size_t begin) {
  size_t i = begin;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
    } else if (text[i] == '"') {
      return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A string body with its escapes undone, as far as comparing with the
// secret names needs: anything outside ASCII becomes a byte no name holds.
std::string Unescape(const std::string& body) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i++];
      continue;
    }
    const char e = body[i + 1];
    if (e == 'u' && i + 6 <= body.size()) {
      int code = 0;
      bool ok = true;
      for (size_t k = i + 2; k < i + 6; ++k) {
        const int d = HexDigit(body[k]);
        ok = ok && d >= 0;
        code = code * 16 + (d < 0 ? 0 : d);
      }
      if (ok) {
        out += code < 0x80 ? static_cast<char>(code) : '\x80';
        i += 6;
        continue;
      }
    }
    out += e;
    i += 2;
  }
  return out;
}

// Length of the comment starting at `i` ("/*...*/" or "//..." up to the line
// end), 0 when none starts there.
size_t CommentLength(const std::string& text, size_t i) {
  if (text.compare(i, 2, "/*") == 0) {
    size_t close = text.find("*/", i + 2);
    return (close == std::string::npos ? text.size() : close + 2) - i;
  }
  if (text.compare(i, 2, "//") == 0) {
    size_t line = text.find('\n', i + 2);
    return (line == std::string::npos ? text.size() : line) - i;
  }
  return 0;
}

// "scheme://": a URL starts at the ':' at `i`.
bool StartsUrl(const std::string& text, size_t i) {
  return i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1])) &&
         text.compare(i, 3, "://") == 0;
}

// Skips blanks and comments (the JSON reader allows both) from `i`.
size_t SkipInsignificant(const std::string& text, size_t i) {
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    const size_t comment = CommentLength(text, i);
    if (comment == 0) break;
    i += comment;
  }
  return i;
}

}  // namespace

std::string VTTextForLog(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::string plain;        // text between strings; its URLs are cut as a whole
  bool in_url = false;      // inside a URL of the plain text
  bool mask_value = false;  // a secret member's name and ":" came last
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (in_url && EndsUrl(c)) in_url = false;
    if (!in_url) {
      // A comment holds no strings for the JSON reader; it is copied as it
      // is, so that a cut never takes its end away.
      const size_t comment = CommentLength(text, i);
      if (comment > 0) {
        out += CutUrlQueries(plain);
        plain.clear();
        out.append(text, i, comment);
        i += comment;
        continue;
      }
    }
    if (c == ':' && StartsUrl(text, i)) {
      in_url = true;
      mask_value = false;
      plain += "://";
      i += 3;
      continue;
    }
    if (c != '"') {
      plain += c;
      if (!IsSpace(c) && c != ':') mask_value = false;
      ++i;
      continue;
    }
    out += CutUrlQueries(plain);
    plain.clear();
    const size_t end = StringEnd(text, i + 1);
    const std::string body = text.substr(i + 1, end - i - 1);
    const bool closed = end < text.size();
    const size_t after = closed ? end + 1 : text.size();
    const size_t next = SkipInsignificant(text, after);
    if (next < text.size() && text[next] == ':') {
      out += "\"" + body + (closed ? "\"" : "");
      mask_value = IsSecretKey(Unescape(body));
    } else if (mask_value) {
      out += std::string("\"") + kVTLogMask + "\"";
      mask_value = false;
    } else {
      out += "\"" + CutUrlQueries(body) + (closed ? "\"" : "");
    }
    i = after;
  }
  out += CutUrlQueries(plain);
  return out;
}

}  // namespace zelk
