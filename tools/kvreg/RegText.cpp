/*
 * Turns .reg text into a list of key and value changes and turns stored values back into .reg
 * lines. ParseRegText hands the caller's vectors to a Parser, which decodes any byte-order mark,
 * splits the text into lines, checks the header and then sends each line to Section or Value. A
 * value always attaches to the last key read, so the file's order decides where it goes. Text
 * converts names and strings to the active code page whenever the header or a byte-order mark says
 * the file is Unicode. FormatValue and Escape do the reverse for export, and RootByName and
 * RootLongName share the kRoots table.
 */
#include "RegText.h"

#include <platform/codepage.h>

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace kvreg {

namespace {

struct Root {
  const char* longName;
  const char* shortName;
  HKEY key;
};

// Each root answers to its long and its short name, matched without regard to case in RootByName.
const Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},   {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

// '\r' is trimmed too, so text with CRLF line ends, which SplitLines cuts only at '\n', reads the
// same as text with LF ends.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The next character of UTF-8 text at `pos`: its code point, or -1 for a byte that starts none;
// `length` is the number of bytes it takes (1 for a stray byte). Surrogates decode like any other
// three-byte sequence.
long NextCodePoint(const std::string& s, size_t pos, size_t& length) {
  // Reads bytes as unsigned, so a lead byte of 0xC3 compares as 195 and not as a negative char.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  // The bytes that follow the lead byte: 1 for 0xC2..0xDF, 2 for 0xE0..0xEF, 3 for 0xF0..0xF4.
  const size_t extra = lead < 0xC2 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : 0;
  // The last continuation byte sits at pos + extra, so a sequence cut off by the end of the string
  // is rejected here.
  if (extra == 0 || pos + extra >= s.size()) return -1;
  // Keeps the payload bits of the lead byte, 0x1F, 0x0F or 0x07; for C3 A9 this gives 0x03, then
  // (0x03 << 6) | 0x29 = 0xE9.
  long c = lead & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(pos + k) & 0xC0) != 0x80) return -1;
    c = (c << 6) | (byte(pos + k) & 0x3F);
  }
  // Rejects overlong three- and four-byte forms and anything above U+10FFFF.
  if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF))) return -1;
  length = extra + 1;
  return c;
}

// UTF-16LE (after its byte-order mark) to UTF-8. An unpaired surrogate is kept as its own
// three-byte sequence, which no code page holds, so the check of the text names it.
std::string Utf16ToUtf8(const std::string& bytes) {
  std::string out;
  auto unit = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)); };
  // Starts at 2 to skip the mark FF FE; a final odd byte is never read.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    unsigned c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class Parser {
 public:
  Parser(std::vector<RegKeyChange>& keys, std::string& error) : keys_(keys), error_(error) {}

  bool Run(const std::string& input) {
    std::string text = input;
    // Text with a byte-order mark is Unicode whatever its header says.
    bool unicode = true;
    // After this the text is UTF-8 like any other Unicode input, so only utf8_ decides later
    // whether conversion happens.
    if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') text = Utf16ToUtf8(text);
    else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    else unicode = false;
    SplitLines(text);
    size_t i = 0;
    while (i < lines_.size() && TrimRight(lines_[i]).empty()) ++i;
    const std::string header = i < lines_.size() ? TrimRight(lines_[i]) : "";
    if (header == "REGEDIT4") {
      // A REGEDIT4 header on text that had a byte-order mark still means UTF-8, since the mark
      // already decided it.
      utf8_ = unicode;
    } else if (header == "Windows Registry Editor Version 5.00") {
      utf8_ = true;
    } else {
      // The header belongs on the first line that is not blank; a file with none (empty, or only
      // blank lines) lacks it on its first line.
      const int line = i < lines_.size() ? static_cast<int>(i + 1) : 1;
      return Fail(line, "not a registry file (expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\")");
    }
    for (++i; i < lines_.size(); ++i) {
      line_ = static_cast<int>(i + 1);
      std::string l = TrimLeft(TrimRight(lines_[i]));
      if (l.empty() || l[0] == ';') continue;
      if (l[0] == '[') {
        if (!Section(l)) return false;
        continue;
      }
      // Hex data continues over lines ending in a backslash.
      while (!l.empty() && l.back() == '\\' && IsHexValue(l) && i + 1 < lines_.size())
        l = l.substr(0, l.size() - 1) + TrimLeft(TrimRight(lines_[++i]));
      if (!Value(l)) return false;
    }
    return true;
  }

 private:
  void SplitLines(const std::string& text) {
    size_t start = 0;
    // The <= keeps a last piece after a final '\n', so text ending in a line break yields a
    // trailing empty line and empty text yields one empty line, which Run skips as blank.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  // Always returns false, so callers can write return Fail(...) and the first error stops the
  // parse.
  bool Fail(int line, const std::string& what) {
    error_ = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool Fail(const std::string& what) { return Fail(line_, what); }

  // Unicode text as the code page's bytes, which the registry keeps. A character the code page
  // has no place for is named with its line, never stored as '?'.
  bool Text(const std::string& s, std::string& out) {
    if (!utf8_) {
      out = s;
      return true;
    }
    const unsigned page = kvp::ActiveCodePage();
    out = kvp::FromUtf8(s, page);
    // The fast path: if the code-page bytes turn back into exactly the input, nothing was lost.
    // Otherwise the loop below looks for the first character that does not survive on its own, to
    // name it.
    if (kvp::ToUtf8(out, page) == s) return true;
    for (size_t pos = 0, length = 1; pos < s.size(); pos += length) {
      const long c = NextCodePoint(s, pos, length);
      char code[24];
      if (c < 0) {
        snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(s[pos]));
        return Fail(std::string("the byte ") + code + " is not UTF-8 text");
      }
      const std::string character = s.substr(pos, length);
      if (kvp::ToUtf8(kvp::FromUtf8(character, page), page) == character) continue;
      snprintf(code, sizeof code, "U+%04lX", static_cast<unsigned long>(c));
      if (c >= 0xD800 && c < 0xE000) return Fail(std::string("an unpaired UTF-16 surrogate (") + code + ")");
      return Fail(std::string("the character ") + code + " (\"" + character + "\") is not in code page " +
                  std::to_string(page) + ", in which the registry keeps its texts");
    }
    // Reached when every character converts alone but the whole string does not.
    return Fail("text the code page cannot hold");
  }

  static bool IsHexValue(const std::string& l) {
    const size_t eq = l.find("=hex");
    return eq != std::string::npos;
  }

  bool Section(const std::string& l) {
    if (l.back() != ']') return Fail("a key line must end with ']'");
    // Strips the brackets; "[]" leaves an empty root name, which RootByName rejects.
    std::string name = l.substr(1, l.size() - 2);
    RegKeyChange key;
    key.line = line_;
    if (!name.empty() && name[0] == '-') {
      key.remove = true;
      name.erase(0, 1);
    }
    const size_t slash = name.find('\\');
    key.rootName = name.substr(0, slash);
    key.root = RootByName(key.rootName);
    if (!key.root) return Fail("unknown root key \"" + key.rootName + "\"");
    // The root name is matched as written, but the path goes through Text so it is stored in
    // code-page bytes like the values.
    if (slash != std::string::npos && !Text(name.substr(slash + 1), key.path)) return false;
    while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
    keys_.push_back(key);
    return true;
  }

  // A quoted string starting at l[pos] (the opening quote); pos ends after the closing quote.
  bool Quoted(const std::string& l, size_t& pos, std::string& out) {
    out.clear();
    for (++pos; pos < l.size(); ++pos) {
      const char c = l[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      if (c == '\\') {
        if (pos + 1 >= l.size() || (l[pos + 1] != '\\' && l[pos + 1] != '"'))
          return Fail("a backslash in quotes must be written \\\\ (or \\\" for a quote)");
        out.push_back(l[++pos]);
      } else {
        out.push_back(c);
      }
    }
    return Fail("missing closing quote");
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool HexBytes(const std::string& text, std::string& out) {
    out.clear();
    size_t pos = 0;
    const std::string s = TrimLeft(TrimRight(text));
    if (s.empty()) return true;
    while (true) {
      while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
      int value = 0, digits = 0;
      while (pos < s.size() && HexDigit(s[pos]) >= 0 && digits < 3) value = value * 16 + HexDigit(s[pos++]), ++digits;
      if (digits == 0 || digits > 2) return Fail("hex data must be bytes of two hex digits separated by commas");
      out.push_back(static_cast<char>(value));
      while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
      if (pos == s.size()) return true;
      if (s[pos++] != ',') return Fail("hex data must be bytes of two hex digits separated by commas");
      // "01,ff," gives the two bytes 01 ff; an empty text gives no bytes.
      if (pos == s.size()) return true;  // a trailing comma
    }
  }

  bool Value(const std::string& l) {
    // Values need a key above them, and a [-key] line takes none.
    if (keys_.empty()) return Fail("a value before the first [key] line");
    RegKeyChange& key = keys_.back();
    if (key.remove) return Fail("values under a key that is being deleted");
    RegValueChange v;
    v.line = line_;
    size_t pos = 0;
    if (l[0] == '@') {
      pos = 1;
    } else if (l[0] == '"') {
      std::string name;
      if (!Quoted(l, pos, name) || !Text(name, v.name)) return false;
    } else {
      return Fail("expected \"name\"=value, @=value or [key]");
    }
    while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t')) ++pos;
    if (pos >= l.size() || l[pos] != '=') return Fail("expected '=' after the value name");
    const std::string rest = TrimLeft(l.substr(pos + 1));
    if (rest == "-") {
      v.remove = true;
    } else if (!rest.empty() && rest[0] == '"') {
      size_t p = 0;
      std::string data;
      if (!Quoted(rest, p, data)) return false;
      if (!TrimLeft(rest.substr(p)).empty()) return Fail("unexpected text after the closing quote");
      if (!Text(data, v.data)) return false;
      // REG_SZ data is stored with its terminating NUL, which FormatValue expects when it writes a
      // plain string back.
      v.data.push_back('\0');
      v.type = REG_SZ;
    } else if (strncasecmp(rest.c_str(), "dword:", 6) == 0) {
      const std::string digits = rest.substr(6);
      // At most 8 digits, so the value fits a DWORD without overflow; it is stored as the DWORD's
      // bytes in host order.
      if (digits.empty() || digits.size() > 8) return Fail("dword: takes 1 to 8 hex digits");
      DWORD d = 0;
      for (char c : digits) {
        if (HexDigit(c) < 0) return Fail("dword: takes 1 to 8 hex digits");
        d = d * 16 + static_cast<DWORD>(HexDigit(c));
      }
      v.type = REG_DWORD;
      // Hex data is never passed through Text: its bytes are stored exactly as written.
      v.data.assign(reinterpret_cast<const char*>(&d), sizeof d);
    } else if (strncasecmp(rest.c_str(), "hex:", 4) == 0) {
      v.type = REG_BINARY;
      if (!HexBytes(rest.substr(4), v.data)) return false;
    } else if (strncasecmp(rest.c_str(), "hex(", 4) == 0) {
      const size_t close = rest.find("):");
      // close == 4 means "hex():" with no type, and close > 12 means more than 8 digits; "hex(7):"
      // gives type 7.
      if (close == std::string::npos || close == 4 || close > 12) return Fail("expected hex(type):bytes");
      DWORD type = 0;
      for (size_t k = 4; k < close; ++k) {
        if (HexDigit(rest[k]) < 0) return Fail("expected hex(type):bytes");
        type = type * 16 + static_cast<DWORD>(HexDigit(rest[k]));
      }
      v.type = type;
      if (!HexBytes(rest.substr(close + 2), v.data)) return false;
    } else {
      return Fail("unknown value (expected \"text\", dword:, hex:, hex(N): or -)");
    }
    key.values.push_back(v);
    return true;
  }

  // keys_ and error_ refer to the caller's objects, so results and messages land there directly.
  std::vector<RegKeyChange>& keys_;
  std::string& error_;
  std::vector<std::string> lines_;
  // The one-based number of the line being parsed, which Fail(what) puts into the message.
  int line_ = 0;
  bool utf8_ = false;
};

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

bool ParseRegText(const std::string& bytes, std::vector<RegKeyChange>& keys, std::string& error) {
  keys.clear();
  // keys is cleared first; after a failure it holds whatever was read before the bad line.
  return Parser(keys, error).Run(bytes);
}

HKEY RootByName(const std::string& name) {
  for (const Root& r : kRoots)
    if (strcasecmp(name.c_str(), r.longName) == 0 || strcasecmp(name.c_str(), r.shortName) == 0) return r.key;
  return 0;
}

const char* RootLongName(HKEY root) {
  for (const Root& r : kRoots)
    if (r.key == root) return r.longName;
  // "?" only for a handle that is not in kRoots.
  return "?";
}

std::string FormatValue(const std::string& name, DWORD type, const std::string& data) {
  std::string line = name.empty() ? "@=" : "\"" + Escape(name) + "\"=";
  // Only REG_SZ data holding a single NUL, at its very end, is written as quoted text; other
  // strings fall through to hex(1):.
  const bool plainString = type == REG_SZ && !data.empty() && data.find('\0') == data.size() - 1;
  // Stored bytes are written unconverted, in the code page, which a REGEDIT4 header reads back as
  // such.
  if (plainString) return line + "\"" + Escape(data.substr(0, data.size() - 1)) + "\"";
  if (type == REG_DWORD && data.size() == 4) {
    DWORD d;
    memcpy(&d, data.data(), 4);
    char buf[16];
    snprintf(buf, sizeof buf, "dword:%08x", d);
    return line + buf;
  }
  char prefix[24];
  if (type == REG_BINARY) snprintf(prefix, sizeof prefix, "hex:");
  else snprintf(prefix, sizeof prefix, "hex(%x):", type);
  line += prefix;
  // Lines are wrapped before 80 columns, continued with a backslash and two spaces.
  size_t column = line.size();
  for (size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
    const bool last = i + 1 == data.size();
    // Each byte needs up to 3 columns ("ff,"), so a line breaks once it passes column 75; after
    // "\"Blob\"=hex:" (11 columns) that is after 22 bytes.
    if (i > 0 && column + 3 > 78) {
      line += "\\\n  ";
      column = 2;
    }
    line += byte;
    column += 2;
    if (!last) {
      line += ",";
      ++column;
    }
  }
  return line;
}

}  // namespace kvreg
