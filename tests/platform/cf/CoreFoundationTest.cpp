// Reference counting, text encodings and the property-list values of the
// CoreFoundation stand-in.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cf/CoreFoundation.h"

namespace {
namespace core_foundation_test {

namespace {

TEST(CFString, Utf8ValidityDecidesCreation) {
  struct Case {
    const char* bytes;
    bool valid;
    const char* what;
  } cases[] = {
      {"", true, "empty"},
      {"Tarvelon Sounds", true, "ASCII"},
      {"Gr\xC3\xBC\xC3\x9F" "e", true, "two-byte sequences"},
      {"\xE2\x82\xAC 5", true, "three-byte sequence"},
      {"\xF0\x9F\x98\x80", true, "four-byte sequence"},
      {"\xF4\x8F\xBF\xBF", true, "highest code point"},
      {"abc\x80", false, "lone continuation byte"},
      {"Gr\xFC\xDF" "e", false, "Latin-1 bytes"},
      {"\xC3", false, "truncated two-byte sequence"},
      {"\xF0\x9F\x98", false, "truncated four-byte sequence"},
      {"\xE2\x28\xA1", false, "bad continuation"},
      {"\xC0\xAF", false, "overlong slash"},
      {"\xE0\x80\xAF", false, "overlong three-byte"},
      {"\xED\xA0\x80", false, "surrogate"},
      {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
      {"\xFF", false, "0xFF"},
  };
  for (const Case& c : cases) {
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, c.bytes, kCFStringEncodingUTF8);
    EXPECT_EQ(s != nullptr, c.valid) << c.what;
    if (s) {
      EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), c.bytes) << c.what;
      CFRelease(s);
    }
  }
  // A null byte pointer fails creation in any encoding, and bytes above seven bits must not pass
  // as ASCII, so both calls expect no object.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingASCII), nullptr);
}

// A Mac Roman string is converted to UTF-8 and back, then into targets that lack one of its
// characters, which must fail instead of substituting something.
TEST(CFString, EncodingsConvertBothWays) {
  // Mac Roman 0x8A is a-umlaut, 0xDB the euro sign.
  CFStringRef s = CFStringCreateWithCString(nullptr, "B\x8A" "r \xDB", kCFStringEncodingMacRoman);
  ASSERT_NE(s, nullptr);
  char buf[32];
  // The 32-byte buffer leaves ample room, so a failure here could only come from the conversion
  // itself, not from space.
  ASSERT_TRUE(CFStringGetCString(s, buf, sizeof(buf), kCFStringEncodingUTF8));
  EXPECT_STREQ(buf, "B\xC3\xA4r \xE2\x82\xAC");
  ASSERT_TRUE(CFStringGetCString(s, buf, sizeof(buf), kCFStringEncodingMacRoman));
  EXPECT_STREQ(buf, "B\x8A" "r \xDB");
  EXPECT_FALSE(CFStringGetCString(s, buf, sizeof(buf), kCFStringEncodingISOLatin1));  // no euro
  // A failed conversion still leaves an empty string in the buffer, so a caller that ignores the
  // result never reads half-written text.
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(CFStringGetCString(s, buf, sizeof(buf), kCFStringEncodingASCII));
  // No direct pointer is offered in an encoding that cannot hold the text, so callers must fall
  // back to a converting call.
  EXPECT_EQ(CFStringGetCStringPtr(s, kCFStringEncodingASCII), nullptr);
  // The length counts characters, not bytes: five here, while the UTF-8 form checked above takes
  // eight bytes.
  EXPECT_EQ(CFStringGetLength(s), 5);
  CFRelease(s);

  // Each high Latin-1 byte widens to a two-byte UTF-8 sequence: three bytes in, five bytes out.
  CFStringRef latin = CFStringCreateWithCString(nullptr, "\xE9t\xE9", kCFStringEncodingISOLatin1);
  ASSERT_TRUE(CFStringGetCString(latin, buf, sizeof(buf), kCFStringEncodingUTF8));
  EXPECT_STREQ(buf, "\xC3\xA9t\xC3\xA9");
  CFRelease(latin);

  CFStringRef emoji = CFStringCreateWithCString(nullptr, "a\xF0\x9F\x98\x80", kCFStringEncodingUTF8);
  EXPECT_EQ(CFStringGetLength(emoji), 3);  // UTF-16 units: one pair for the emoji
  // The emoji has no Mac Roman form, so the conversion reports failure.
  EXPECT_FALSE(CFStringGetCString(emoji, buf, sizeof(buf), kCFStringEncodingMacRoman));
  CFRelease(emoji);
}

// The text has eight characters, so a size of 8 leaves no room for the terminator and must fail,
// while 9 fits. The failed call empties the buffer at index 0 yet must leave byte 8, beyond the
// size it was given, untouched.
TEST(CFString, GetCStringNeedsRoomForTheTerminator) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "Osc1 Vol", kCFStringEncodingMacRoman);
  char buf[9];
  memset(buf, 'x', sizeof(buf));
  EXPECT_FALSE(CFStringGetCString(s, buf, 8, kCFStringEncodingUTF8));
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[8], 'x');  // nothing past the given size
  EXPECT_TRUE(CFStringGetCString(s, buf, 9, kCFStringEncodingUTF8));
  EXPECT_STREQ(buf, "Osc1 Vol");
  // A null buffer or a zero size gives nothing to write into, so both calls report failure.
  EXPECT_FALSE(CFStringGetCString(s, nullptr, 9, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(s, buf, 0, kCFStringEncodingUTF8));
  CFRelease(s);
}

// CFSTR with equal text yields one shared object whose retain count ignores retains and releases;
// it still equals, hashes and compares like a string built at run time from the same bytes.
TEST(CFString, ConstantStringsAreSharedAndImmortal) {
  CFStringRef a = CFSTR("mChunkData");
  EXPECT_EQ(a, CFSTR("mChunkData"));
  CFIndex before = CFGetRetainCount(a);
  CFRetain(a);
  CFRelease(a);
  // This extra release would free an ordinary object; for a constant the count must stay where it
  // was.
  CFRelease(a);
  EXPECT_EQ(CFGetRetainCount(a), before);
  CFStringRef made = CFStringCreateWithCString(nullptr, "mChunkData", kCFStringEncodingUTF8);
  EXPECT_TRUE(CFEqual(a, made));
  EXPECT_EQ(CFHash(a), CFHash(made));
  EXPECT_EQ(CFStringCompare(a, made, 0), kCFCompareEqualTo);
  // Comparison orders by content, so "data" sorts before "name".
  EXPECT_EQ(CFStringCompare(CFSTR("data"), CFSTR("name"), 0), kCFCompareLessThan);
  CFRelease(made);
}

// Each container made with the CF-type call-backs retains what it stores and releases it on
// replace, remove or destruction; the counts below trace every step from a single reference.
TEST(CFRefCount, RetainReleaseAndCollectionsOwnWhatTheyHold) {
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
  EXPECT_EQ(CFGetRetainCount(data), 1);
  EXPECT_EQ(CFRetain(data), data);
  EXPECT_EQ(CFGetRetainCount(data), 2);
  CFRelease(data);
  EXPECT_EQ(CFGetRetainCount(data), 1);

  CFStringRef key = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // Storing retains both key and value, so each count rises from 1 to 2.
  CFDictionarySetValue(dict, key, data);
  EXPECT_EQ(CFGetRetainCount(data), 2);
  EXPECT_EQ(CFGetRetainCount(key), 2);
  CFDictionarySetValue(dict, key, data);  // same value again: count unchanged
  EXPECT_EQ(CFGetRetainCount(data), 2);

  CFMutableDataRef other = CFDataCreateMutable(nullptr, 0);
  CFDictionarySetValue(dict, key, other);  // replacing releases the old value
  EXPECT_EQ(CFGetRetainCount(data), 1);
  EXPECT_EQ(CFGetRetainCount(other), 2);
  // Removal releases the key and the stored value together, returning each to its creator's one
  // reference.
  CFDictionaryRemoveValue(dict, key);
  EXPECT_EQ(CFGetRetainCount(other), 1);
  EXPECT_EQ(CFGetRetainCount(key), 1);
  EXPECT_EQ(CFDictionaryGetCount(dict), 0);

  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, data);
  CFArrayAppendValue(array, data);
  // The array retains once per append, so two appends of the same object give 1 + 2 = 3.
  EXPECT_EQ(CFGetRetainCount(data), 3);
  CFDictionarySetValue(dict, key, array);
  CFRelease(array);  // now held by the dictionary only
  CFRelease(dict);   // frees the array, which drops its two references
  EXPECT_EQ(CFGetRetainCount(data), 1);
  EXPECT_EQ(CFGetRetainCount(key), 1);

  // Null call-backs keep raw pointers without owning them.
  CFMutableDictionaryRef raw = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  CFDictionarySetValue(raw, key, data);
  EXPECT_EQ(CFGetRetainCount(data), 1);
  EXPECT_EQ(CFDictionaryGetValue(raw, key), data);
  // The raw dictionary never retained its key or value, so destroying it leaves both for the
  // releases below.
  CFRelease(raw);

  CFRelease(key);
  CFRelease(data);
  CFRelease(other);
  CFRelease(nullptr);  // ignored
  // A null object reports a count of 0 instead of failing.
  EXPECT_EQ(CFGetRetainCount(nullptr), 0);
}

TEST(CFDictionary, KeysCompareByValueAndKeepInsertionOrder) {
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SInt32 one = 1;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
  CFDictionarySetValue(dict, CFSTR("version"), n);
  CFDictionarySetValue(dict, CFSTR("name"), CFSTR("Unit"));
  CFDictionaryAddValue(dict, CFSTR("name"), CFSTR("ignored"));  // present: not replaced
  // This key is a separate object from the constant used to store it; the lookup succeeds because
  // keys compare by value, not by pointer.
  CFStringRef probe = CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8);
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(dict, probe), CFSTR("Unit")));
  EXPECT_TRUE(CFDictionaryContainsKey(dict, CFSTR("version")));
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("missing")), nullptr);
  // A null key finds nothing instead of failing.
  EXPECT_EQ(CFDictionaryGetValue(dict, nullptr), nullptr);

  const void* keys[2];
  const void* values[2];
  ASSERT_EQ(CFDictionaryGetCount(dict), 2);
  // Entries come back in insertion order: "version" first, though it would sort after "name".
  CFDictionaryGetKeysAndValues(dict, keys, values);
  EXPECT_TRUE(CFEqual(keys[0], CFSTR("version")));
  EXPECT_EQ(values[0], n);
  EXPECT_TRUE(CFEqual(keys[1], CFSTR("name")));

  // Deep equality: an immutable copy made from the same items is equal.
  CFDictionaryRef copy = CFDictionaryCreate(nullptr, keys, values, 2,
                                            &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  EXPECT_TRUE(CFEqual(dict, copy));
  // Equality needs the same set of entries, so one extra key on the mutable side breaks it.
  CFDictionarySetValue(dict, CFSTR("extra"), kCFBooleanTrue);
  EXPECT_FALSE(CFEqual(dict, copy));
  EXPECT_EQ(CFGetTypeID(copy), CFDictionaryGetTypeID());
  CFDictionarySetValue(reinterpret_cast<CFMutableDictionaryRef>(const_cast<void*>(
                           static_cast<const void*>(copy))),
                       CFSTR("x"), n);  // an immutable dictionary refuses changes
  // The count stays 2, so the refused change left the copy as it was created.
  EXPECT_EQ(CFDictionaryGetCount(copy), 2);

  CFRelease(copy);
  CFRelease(probe);
  CFRelease(n);
  CFRelease(dict);
}

// A capacity of 6 is a hard limit here: an append that would pass it is dropped whole rather than
// cut short.
TEST(CFData, AppendLengthAndCapacity) {
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 6);
  EXPECT_EQ(CFDataGetLength(data), 0);
  // Empty data has no byte pointer yet, so callers must check the length before reading.
  EXPECT_EQ(CFDataGetBytePtr(data), nullptr);
  const UInt8 bytes[] = {1, 2, 3, 4};
  CFDataAppendBytes(data, bytes, 4);
  CFDataAppendBytes(data, bytes, 4);  // would pass the capacity: refused
  EXPECT_EQ(CFDataGetLength(data), 4);
  // 4 + 2 = 6 reaches the capacity exactly and is accepted; the last byte is the second of the two
  // appended, 2.
  CFDataAppendBytes(data, bytes, 2);
  ASSERT_EQ(CFDataGetLength(data), 6);
  EXPECT_EQ(CFDataGetBytePtr(data)[5], 2);
  CFDataSetLength(data, 2);
  EXPECT_EQ(CFDataGetLength(data), 2);

  CFDataRef fixed = CFDataCreate(nullptr, bytes, 4);
  CFDataRef same = CFDataCreate(nullptr, bytes, 4);
  // Equality compares length and bytes: two copies of the same four bytes are equal, while the
  // mutable data, cut to two bytes, is not.
  EXPECT_TRUE(CFEqual(fixed, same));
  EXPECT_FALSE(CFEqual(fixed, data));
  // Null bytes with a nonzero length yield no object.
  EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
  CFRelease(fixed);
  CFRelease(same);
  CFRelease(data);
}

// Reading a number as another type returns whether the value survived; on loss the output is still
// written, clamped or truncated, and false comes back.
TEST(CFNumber, ConversionsReportLoss) {
  // 0x10401 is 66561, which a 64-bit integer and a double hold exactly, but it passes the 16-bit
  // range, so that read saturates at 32767.
  SInt32 v = 0x10401;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
  SInt64 wide = 0;
  EXPECT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &wide));
  EXPECT_EQ(wide, 0x10401);
  SInt16 narrow = 0;
  EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt16Type, &narrow));
  EXPECT_EQ(narrow, 32767);  // saturated
  double d = 0;
  EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat64Type, &d));
  EXPECT_EQ(d, 66561.0);
  EXPECT_FALSE(CFNumberIsFloatType(n));

  Float32 f = 2.75f;
  CFNumberRef fn = CFNumberCreate(nullptr, kCFNumberFloat32Type, &f);
  SInt32 i = 0;
  // Reading 2.75 as an integer drops the fraction, leaves 2 and reports the loss.
  EXPECT_FALSE(CFNumberGetValue(fn, kCFNumberSInt32Type, &i));
  EXPECT_EQ(i, 2);
  Float32 back = 0;
  EXPECT_TRUE(CFNumberGetValue(fn, kCFNumberFloat32Type, &back));
  EXPECT_EQ(back, 2.75f);
  EXPECT_TRUE(CFNumberIsFloatType(fn));

  double huge = 1e300;
  CFNumberRef hn = CFNumberCreate(nullptr, kCFNumberFloat64Type, &huge);
  // A double far beyond the 32-bit range saturates at INT32_MAX and reports the loss.
  EXPECT_FALSE(CFNumberGetValue(hn, kCFNumberSInt32Type, &i));
  EXPECT_EQ(i, INT32_MAX);

  double two = 66561.0;
  CFNumberRef same = CFNumberCreate(nullptr, kCFNumberDoubleType, &two);
  EXPECT_TRUE(CFEqual(n, same));  // value equality across kinds

  // Another kind of object is refused, not misread.
  EXPECT_FALSE(CFNumberGetValue(reinterpret_cast<CFNumberRef>(CFSTR("7")), kCFNumberSInt32Type, &i));
  // A number read as data shows zero length rather than its own bytes.
  EXPECT_EQ(CFDataGetLength(reinterpret_cast<CFDataRef>(n)), 0);
  // A null value pointer gives nothing to copy, so no number is created.
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);

  CFRelease(n);
  CFRelease(fn);
  CFRelease(hn);
  CFRelease(same);
}

// The boolean constants outlive a release like the constant strings, and a file URL keeps its
// POSIX path intact in both directions.
TEST(CFBooleanAndURL, ConstantsAndPaths) {
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
  CFRelease(kCFBooleanTrue);  // immortal
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));

  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/Library/Audio/Plug-Ins/M.component"),
                                               kCFURLPOSIXPathStyle, true);
  ASSERT_NE(url, nullptr);
  // The path copied out of the URL must equal the one it was made from.
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  EXPECT_STREQ(CFStringGetCStringPtr(path, kCFStringEncodingUTF8),
               "/Library/Audio/Plug-Ins/M.component");
  UInt8 buf[64];
  EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buf, sizeof(buf)));
  // The 35-character path needs 36 bytes with its terminator: 64 bytes hold it, 8 do not, so the
  // second call fails.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buf, 8));
  CFRelease(path);
  CFRelease(url);
}

}  // namespace

}  // namespace core_foundation_test
}  // namespace
