/*
 * Checks ParseRegText and FormatValue on in-memory .reg text, with no registry store involved. The
 * tests cover each line form the parser reads, the first bad line named at the start of its error,
 * and version 5 files in UTF-8 and UTF-16 mapped onto code page 1252. They also fix the exact line
 * each value type is written back as. Parsed fields are compared directly, and errors only by
 * their beginning.
 */
#include "RegText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvreg::ParseRegText;
using kvreg::RegKeyChange;

TEST(RegTextTest, ReadsEveryKindOfLine) {
  // The text mixes CRLF line ends, a comment, quoted escapes, a hex line continued by a trailing
  // backslash onto an indented line, and a removed key under the short root name HKCU.
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "; installation values\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310]\r\n"
      "\"Path\"=\"C:\\\\Program Files\\\\KV310\\\\\"\r\n"
      "@=\"say \\\"hi\\\"\"\r\n"
      "\"SerialBlockSize\"=dword:00000040\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  ff\r\n"
      "\"Multi\"=hex(7):61,00,00\r\n"
      "\"Old\"=-\r\n"
      "[-HKCU\\SOFTWARE\\Obsolete]\r\n";
  std::vector<RegKeyChange> keys;
  std::string error;
  ASSERT_TRUE(ParseRegText(text, keys, error)) << error;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(keys[0].path, "SOFTWARE\\KELO\\KV310");
  const auto& v = keys[0].values;
  // Six values, because the removed "Old" is kept as an entry with remove set rather than dropped.
  ASSERT_EQ(v.size(), 6u);
  // String data keeps its terminating zero, and each doubled backslash in the file reads as one:
  // 23 characters plus the zero give 24 bytes.
  EXPECT_EQ(v[0].data, std::string("C:\\Program Files\\KV310\\\0", 24));
  EXPECT_EQ(v[1].name, "");
  EXPECT_EQ(v[1].data, std::string("say \"hi\"\0", 9));
  EXPECT_EQ(v[2].type, REG_DWORD);
  // dword:00000040 is stored in four bytes, low byte first.
  EXPECT_EQ(v[2].data, std::string("\x40\0\0\0", 4));
  // The continuation joins 01,02 with the ff on the next line into three bytes.
  EXPECT_EQ(v[3].data, "\x01\x02\xff");
  EXPECT_EQ(v[4].type, REG_MULTI_SZ);
  EXPECT_TRUE(v[5].remove);
  // A [-key] line becomes its own entry with remove set, and HKCU maps to HKEY_CURRENT_USER.
  EXPECT_TRUE(keys[1].remove);
  EXPECT_EQ(keys[1].root, HKEY_CURRENT_USER);
}

TEST(RegTextTest, MalformedTextIsRejectedWithItsLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"[HKEY_LOCAL_MACHINE\\X]\n", "line 1: not a registry file"},
      {"\n\nPath=1\n", "line 3: not a registry file"},
      // No line holds anything: the header is missing from the first.
      {"", "line 1: not a registry file"},
      {"\n\n \r\n", "line 1: not a registry file"},
      {"\xFF\xFE", "line 1: not a registry file"},
      {"REGEDIT4\n\"a\"=\"b\"\n", "line 2: a value before the first [key] line"},
      {"REGEDIT4\n[HKEY_NOWHERE\\X]\n", "line 2: unknown root key"},
      {"REGEDIT4\n[HKLM\\X\n", "line 2: a key line must end with ']'"},
      {"REGEDIT4\n[HKLM\\X]\n\"Path\"=\"C:\\Program Files\"\n", "line 3: a backslash in quotes"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=\"open\n", "line 3: missing closing quote"},
      {"REGEDIT4\n[HKLM\\X]\n\n\"n\"=dword:123456789\n", "line 4: dword: takes 1 to 8 hex digits"},
      {"REGEDIT4\n[HKLM\\X]\n\"n\"=dword:zz\n", "line 3: dword: takes"},
      {"REGEDIT4\n[HKLM\\X]\n\"b\"=hex:1,234\n", "line 3: hex data"},
      {"REGEDIT4\n[HKLM\\X]\n\"b\"=hex(q):00\n", "line 3: expected hex(type):bytes"},
      {"REGEDIT4\n[HKLM\\X]\n\"b\"=word:1\n", "line 3: unknown value"},
      {"REGEDIT4\n[HKLM\\X]\nPath=1\n", "line 3: expected \"name\"=value"},
      {"REGEDIT4\n[-HKLM\\X]\n\"a\"=\"b\"\n", "line 3: values under a key that is being deleted"},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<RegKeyChange> keys;
    std::string error;
    EXPECT_FALSE(ParseRegText(text, keys, error)) << text;
    // rfind at position 0 tests that the error starts with the expected text, so each case need
    // only give the line and the message's beginning.
    EXPECT_EQ(error.rfind(expected, 0), 0u) << "got: " << error;
  }
}

TEST(RegTextTest, Version5TextIsReadAsUtf8OrUtf16) {
  const std::string utf8 = "Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"Unit\"=\"\xC2\xB5s\"\n";
  std::string utf16 = "\xFF\xFE";
  // Each byte of the 8-bit text becomes one UTF-16LE code unit with a zero high byte, after the FF
  // FE byte-order mark.
  for (unsigned char c : std::string("Windows Registry Editor Version 5.00\r\n[HKLM\\X]\r\n\"Unit\"=\"\xB5s\"\r\n")) {
    utf16.push_back(static_cast<char>(c));
    utf16.push_back('\0');
  }
  // The same value, written once in UTF-8 and once in UTF-16, must parse to identical stored
  // bytes.
  for (const std::string& text : {utf8, utf16}) {
    std::vector<RegKeyChange> keys;
    std::string error;
    ASSERT_TRUE(ParseRegText(text, keys, error)) << error;
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].values.size(), 1u);
    EXPECT_EQ(keys[0].values[0].data, std::string("\xB5s\0", 3));  // the code page's micro sign
  }
}

// UTF-16LE with its byte-order mark, as Windows writes .reg files.
std::string Utf16(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    // The low byte comes first, then the high byte, which is little-endian as the FF FE mark
    // declares.
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// A character the code page has no place for is named with its line, wherever it stands in text
// that is stored (key, value name, string data); it is never stored as '?'. Comments may hold any.
TEST(RegTextTest, ACharacterOutsideTheCodePageIsNamedWithItsLine) {
  const std::u16string header = u"Windows Registry Editor Version 5.00\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {Utf16(header + u"[HKLM\\X]\r\n\"Unit\"=\"\u03A9\"\r\n"),
       "line 3: the character U+03A9 (\"\xCE\xA9\") is not in code page 1252"},
      {Utf16(header + u"; \u03A9 in a comment\r\n[HKLM\\X]\r\n\"Ohm \u2126\"=\"x\"\r\n"),
       "line 4: the character U+2126 (\"\xE2\x84\xA6\") is not in code page 1252"},
      {Utf16(header + u"\r\n[HKLM\\Pr\u00FCfstand\\\u4E2D]\r\n"),
       "line 3: the character U+4E2D (\"\xE4\xB8\xAD\") is not in code page 1252"},
      {Utf16(header + u"[HKLM\\X]\r\n\"a\"=\"\xD800\"\r\n"), "line 3: an unpaired UTF-16 surrogate (U+D800)"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"a\"=\"\xB5s\"\n", "line 3: the byte 0xB5 is not UTF-8 text"},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<RegKeyChange> keys;
    std::string error;
    EXPECT_FALSE(ParseRegText(text, keys, error)) << expected;
    EXPECT_EQ(error.rfind(expected, 0), 0u) << "got: " << error;
  }
  // What the code page holds is stored as its bytes; a UTF-16 file is Unicode whatever its header.
  for (const std::u16string& head : {header, std::u16string(u"REGEDIT4\r\n")}) {
    std::vector<RegKeyChange> keys;
    std::string error;
    ASSERT_TRUE(ParseRegText(Utf16(head + u"[HKLM\\Pr\u00FCfstand]\r\n\"\u20AC\"=\"\u00B5s\"\r\n"), keys, error))
        << error;
    ASSERT_EQ(keys.size(), 1u);
    // The key path is stored as code-page bytes, one per character. The literal is split so that
    // the hex escape does not swallow the following 'f'.
    EXPECT_EQ(keys[0].path, "Pr\xFC" "fstand");
    ASSERT_EQ(keys[0].values.size(), 1u);
    // The value name is converted as well, into a single code-page byte.
    EXPECT_EQ(keys[0].values[0].name, "\x80");
    EXPECT_EQ(keys[0].values[0].data, std::string("\xB5s\0", 3));
  }
}

TEST(RegTextTest, ValuesAreWrittenAsRegeditWritesThem) {
  struct Case {
    std::string name;
    DWORD type;
    std::string data;
    std::string line;
  };
  const Case cases[] = {
      {"Path", REG_SZ, std::string("C:\\KV \"1\"\0", 10), "\"Path\"=\"C:\\\\KV \\\"1\\\"\""},
      {"", REG_SZ, std::string("x\0", 2), "@=\"x\""},
      {"N", REG_DWORD, std::string("\x40\0\0\0", 4), "\"N\"=dword:00000040"},
      {"B", REG_BINARY, "\x01\xff", "\"B\"=hex:01,ff"},
      {"E", REG_EXPAND_SZ, std::string("a\0", 2), "\"E\"=hex(2):61,00"},
      {"S", REG_SZ, std::string("a\0b\0", 4), "\"S\"=hex(1):61,00,62,00"},  // not a plain string
      {"W", REG_BINARY, std::string(30, '\x11'),
       "\"W\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
       "  11,11,11,11,11,11,11"},
  };
  // Each line must match exactly. REG_SZ data with a zero inside falls back to hex(1),
  // REG_EXPAND_SZ is always hex(2), and the empty name prints as @. The 30 bytes of W break after
  // 23, with a backslash, and continue after two spaces.
  for (const Case& c : cases) EXPECT_EQ(kvreg::FormatValue(c.name, c.type, c.data), c.line);
}

}  // namespace
