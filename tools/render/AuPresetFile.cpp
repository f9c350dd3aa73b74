#include "tools/render/AuPresetFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>
#include <sys/stat.h>
#include <unordered_set>

#include "platform/RegularFile.h"
#include "tools/render/AtomicFile.h"

namespace {

// A saved state is about 400 KB of text; the oscillators' samples travel in
// it as base64 data and can make it much larger (a recorder take of 60 s at
// 384 kHz is 184 MB of frames, 245 MB of text). The reader holds the decoded
// data and the writer the whole text in memory; a file above this size is
// refused before it is read, and no larger state is written.
const long long MAX_STATE_FILE_BYTES = INT_MAX;
// Text outside <data> elements (names, keys, numbers) is held to the XML
// parser's usual limit for one text; the writer checks it too.
const size_t MAX_TEXT_BYTES = 10000000;
// A property list's elements carry at most one attribute ("version").
const int MAX_ATTRIBUTES_PER_TAG = 8;
// No comment, CDATA section, instruction, declaration or tag of a property
// list comes near this size.
const size_t MAX_MARKUP_BYTES = 1 << 20;
// Deeper nesting than this is not a saved unit state.
const int MAX_PLIST_DEPTH = 64;

// A saved state holds one dictionary of a few keys and their data; a list
// with more elements than this is not a state, and is refused as soon as the
// parse reaches the element past it.
const size_t MAX_STATE_ELEMENTS = 10000;

// ---- base64 ----

constexpr char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character as a base64 digit, -1 for a non-digit.
struct BASE64_DIGITS {
  int8_t value[256];
  constexpr BASE64_DIGITS() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int d = 0; d < 64; ++d) value[static_cast<unsigned char>(BASE64_ALPHABET[d])] = static_cast<int8_t>(d);
  }
};
constexpr BASE64_DIGITS DIGITS{};

// ---- parsing ----

// Screens the raw text before the XML parser sees it, a piece at a time as
// the file is read: the text must begin as XML does, hold no zero byte (so
// UTF-16 and binary files never reach the parser), declare no entities and
// need no internal document type subset (where entity declarations live),
// and its tags carry hardly any attributes. This keeps every form of entity
// expansion (nested, or one large entity used many times) and the parser's
// quadratic handling of many attributes in one tag away from the parser.
class CMarkupScreen {
 public:
  bool Scan(const char* p, size_t n, std::string& problem) {
    size_t i = 0;
    if (!m_started && !_Lead(p, n, i, problem)) return false;
    if (const void* zero = std::memchr(p, 0, n)) {
      problem = "a zero byte at offset " +
                std::to_string(m_offset + static_cast<size_t>(static_cast<const char*>(zero) - p)) +
                ", where a state is text";
      return false;
    }
    for (; i < n; ++i) {
      const char c = p[i];
      const STATE before = m_state;
      switch (m_state) {
        case kText: {
          const void* lt = std::memchr(p + i, '<', n - i);
          if (!lt) {
            i = n;
            break;
          }
          i = static_cast<size_t>(static_cast<const char*>(lt) - p);
          m_state = kOpening;
          m_opening.clear();
          m_markupStart = m_offset + i;
          break;
        }
        case kOpening:
          m_opening += c;
          if (!_Decide(problem)) return false;
          break;
        case kComment:
        case kCData:
        case kInstruction: {
          const void* gt = std::memchr(p + i, '>', n - i);
          if (!gt) {
            i = n;
            break;
          }
          i = static_cast<size_t>(static_cast<const char*>(gt) - p);
          const char one = _Before(p, i, 1);
          const char two = _Before(p, i, 2);
          if ((m_state == kComment && one == '-' && two == '-') ||
              (m_state == kCData && one == ']' && two == ']') ||
              (m_state == kInstruction && one == '?'))
            m_state = kText;
          break;
        }
        case kDoctype:
        case kTag:
          if (!_Markup(c, problem)) return false;
          break;
      }
      // Markup that runs on (an unclosed comment, a tag that never ends)
      // would have the parser look for its end again and again.
      if (before != kText && m_offset + std::min(i + 1, n) - m_markupStart > MAX_MARKUP_BYTES) {
        static const char* const KINDS[] = {"", "markup", "a comment", "a CDATA section",
                                            "a processing instruction", "a document type declaration",
                                            "a tag"};
        const STATE kind = before == kOpening ? m_state : before;
        problem = std::string(KINDS[kind]) + " longer than " + std::to_string(MAX_MARKUP_BYTES >> 20) +
                  " MB at offset " + std::to_string(m_markupStart);
        return false;
      }
    }
    if (n >= 2) {
      m_last[0] = p[n - 1];
      m_last[1] = p[n - 2];
    } else if (n == 1) {
      m_last[1] = m_last[0];
      m_last[0] = p[0];
    }
    m_offset += n;
    return true;
  }

  // True when nothing but white space (or nothing at all) was seen.
  bool Blank() const { return !m_started; }

 private:
  enum STATE { kText, kOpening, kComment, kCData, kInstruction, kDoctype, kTag };

  // The start of the text: an optional UTF-8 byte order mark, white space,
  // then '<'. Whatever else is named by what it looks like.
  bool _Lead(const char* p, size_t n, size_t& i, std::string& problem) {
    if (m_offset == 0 && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    if (i == n) return true;
    m_started = true;
    if (p[i] == '<') return true;
    if (n - i >= 6 && std::memcmp(p + i, "bplist", 6) == 0) {
      problem = "a binary property list; states are read in the XML form only";
    } else {
      char text[96];
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c >= 0x20 && c < 0x7F)
        std::snprintf(text, sizeof(text), "not XML text: it begins with '%c', not '<'", c);
      else
        std::snprintf(text, sizeof(text), "not XML text: it begins with the byte 0x%02X", c);
      problem = text;
    }
    return false;
  }

  // The byte `back` places before p[i], which may lie in an earlier piece.
  char _Before(const char* p, size_t i, size_t back) const {
    if (i >= back) return p[i - back];
    return m_last[back - i - 1];
  }

  // What follows a '<': a comment, a CDATA section, an instruction, a
  // document type declaration or a tag, as soon as the bytes seen tell.
  bool _Decide(std::string& problem) {
    static const char COMMENT[] = "!--";
    static const char CDATA[] = "![CDATA[";
    const size_t n = m_opening.size();
    if (m_opening[0] == '?') {
      m_state = kInstruction;
      return true;
    }
    if (m_opening[0] != '!') {
      m_state = kTag;
      m_quote = 0;
      m_attributes = 0;
      return _Markup(m_opening[0], problem);
    }
    const bool comment = n <= 3 && std::memcmp(m_opening.data(), COMMENT, n) == 0;
    const bool cdata = n <= 8 && std::memcmp(m_opening.data(), CDATA, n) == 0;
    if (comment && n == 3) {
      m_state = kComment;
    } else if (cdata && n == 8) {
      m_state = kCData;
    } else if (!comment && !cdata) {
      m_state = kDoctype;
      m_quote = 0;
      for (size_t k = 1; k < n && m_state == kDoctype; ++k)
        if (!_Markup(m_opening[k], problem)) return false;
    }
    return true;
  }

  // One byte of a document type declaration or a tag.
  bool _Markup(char c, std::string& problem) {
    if (m_quote) {
      if (c == m_quote) m_quote = 0;
    } else if (c == '"' || c == '\'') {
      m_quote = c;
    } else if (c == '>') {
      m_state = kText;
    } else if (m_state == kDoctype && c == '[') {
      problem = "the document type declares entities or other markup (not allowed in a state)";
      return false;
    } else if (m_state == kTag && c == '=' && ++m_attributes > MAX_ATTRIBUTES_PER_TAG) {
      problem = "a tag with too many attributes";
      return false;
    }
    return true;
  }

  STATE m_state = kText;
  bool m_started = false;
  std::string m_opening;
  char m_quote = 0;
  int m_attributes = 0;
  char m_last[2] = {0, 0};
  size_t m_offset = 0;
  size_t m_markupStart = 0;
};

// Strict base64, decoded as the text arrives: white space is skipped,
// anything else must be valid, and padding only ends the last group.
class CBase64Decoder {
 public:
  // Appends the bytes of `n` more characters to `out`. `room` is the most
  // bytes the rest of the input could still add: `out` is given that much
  // at once, so that a large item is decoded in place instead of being
  // copied at every doubling (the pages it does not fill are never touched,
  // and the end of the item gives back what is left over).
  bool Feed(const char* p, size_t n, std::vector<uint8_t>& out, size_t room) {
    const size_t need = out.size() + n / 4 * 3 + 3;
    if (need > out.capacity()) {
      // Should the estimate fall short, the item grows by an eighth at a
      // time, which keeps the copies linear in its size.
      out.reserve(std::max({need, out.size() + room, out.capacity() + out.capacity() / 8}));
    }
    // Decoded through a small buffer of our own: growing `out` by its
    // final size first would fill it with zeros only to overwrite them.
    uint8_t buffer[4096];
    uint8_t* o = buffer;
    uint8_t* const full = buffer + sizeof(buffer) - 3;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(p);
    size_t k = 0;
    while (k < n) {
      if (o >= full) {
        out.insert(out.end(), buffer, o);
        o = buffer;
      }
      // Whole groups of four digits, the bulk of the text, at once.
      if (m_inGroup == 0 && !m_closed) {
        while (k + 4 <= n && o < full) {
          const int a = DIGITS.value[in[k]], b = DIGITS.value[in[k + 1]];
          const int c = DIGITS.value[in[k + 2]], d = DIGITS.value[in[k + 3]];
          if ((a | b | c | d) < 0) break;
          const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
          o[0] = static_cast<uint8_t>(group >> 16);
          o[1] = static_cast<uint8_t>(group >> 8);
          o[2] = static_cast<uint8_t>(group);
          o += 3;
          k += 4;
        }
        if (k == n || o >= full) continue;
      }
      const unsigned char c = in[k++];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (m_closed) return false;
      if (c == '=') {
        if (m_inGroup < 2) return false;
        ++m_padding;
        m_group <<= 6;
      } else {
        const int d = DIGITS.value[c];
        if (d < 0 || m_padding > 0) return false;
        m_group = (m_group << 6) | static_cast<uint32_t>(d);
      }
      if (++m_inGroup == 4) {
        *o++ = static_cast<uint8_t>(m_group >> 16);
        if (m_padding < 2) *o++ = static_cast<uint8_t>(m_group >> 8);
        if (m_padding < 1) *o++ = static_cast<uint8_t>(m_group);
        m_group = 0;
        m_inGroup = 0;
        // Nothing but white space may follow a padded group.
        m_closed = m_padding > 0;
      }
    }
    out.insert(out.end(), buffer, o);
    return true;
  }

  // Whether the text ended on a whole group.
  bool Complete() const { return m_inGroup == 0; }

 private:
  uint32_t m_group = 0;
  int m_inGroup = 0;
  int m_padding = 0;
  bool m_closed = false;
};

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

bool IsBlank(const char* p, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (p[k] != ' ' && p[k] != '\t' && p[k] != '\r' && p[k] != '\n') return false;
  return true;
}

// Reads an XML property list as it streams in: the text is screened, fed to
// the XML parser piece by piece, and the parser's events build the values
// directly (no document tree). Reading stops at the first thing that cannot
// be a property list (or, for a state, cannot be a saved state), so a
// crafted file costs no more than the part of it read up to that point.
class CPlistReader {
 public:
  CPlistReader(const std::string& name, bool state) : m_name(name), m_state(state) {}
  ~CPlistReader() {
    if (m_ctxt) xmlFreeParserCtxt(m_ctxt);
  }
  CPlistReader(const CPlistReader&) = delete;
  CPlistReader& operator=(const CPlistReader&) = delete;

  // The next piece of the text; `remaining` is how much more may follow.
  // False once the text is refused (the reason is then in Error()).
  bool Feed(const char* p, size_t n, unsigned long long remaining) {
    if (!m_error.empty()) return false;
    if (!m_screen.Scan(p, n, m_screenProblem)) {
      m_error = m_name + ": not a readable XML property list (" + m_screenProblem + ")";
      return false;
    }
    if (!_Open()) return false;
    // What the parser has not yet seen: this piece and the rest.
    m_remaining = remaining + n;
    // The parser takes its pieces with an int size.
    while (n > 0) {
      const int piece = static_cast<int>(std::min(n, PIECE_BYTES));
      xmlParseChunk(m_ctxt, p, piece, 0);
      if (_Failed()) return false;
      p += piece;
      n -= static_cast<size_t>(piece);
    }
    return true;
  }

  // Ends the text; true when it held one whole property list (and, for a
  // state, a whole state), which is then moved into `root`.
  bool Finish(PLIST_VALUE& root) {
    if (!m_error.empty()) return false;
    if (m_screen.Blank()) {
      m_error = m_name + ": not a readable XML property list (the file is empty)";
      return false;
    }
    if (!_Open()) return false;
    xmlParseChunk(m_ctxt, nullptr, 0, 1);
    if (_Failed()) return false;
    if (!m_sawPlist || !m_haveRoot) {
      m_error = m_name + ": not a valid property list (" +
                (m_sawPlist ? "the <plist> is empty" : "the document is not a <plist>") + ")";
      return false;
    }
    if (m_state) {
      std::string problem;
      if (!CAuPresetFile::CheckStateShape(m_root, problem)) {
        m_error = m_name + ": not a saved unit state (" + problem + ")";
        return false;
      }
    }
    root = std::move(m_root);
    return true;
  }

  const std::string& Error() const { return m_error; }

 private:
  enum ELEMENT { kPlist, kDict, kArray, kKey, kString, kInteger, kReal, kData, kTrue, kFalse };

  struct FRAME {
    ELEMENT element;
    long line;
    PLIST_VALUE value;
    std::string text;                       // a leaf's text (not data)
    CBase64Decoder base64;                  // a data element's text
    std::string key;                        // a dictionary's key awaiting its value
    bool keyPending = false;
    std::unordered_set<std::string> seen;   // a dictionary's keys so far
  };

  // Pieces handed to the parser at once: small enough that its searches for
  // the end of a piece of markup stay short (and its look-ahead limit is
  // never reached), large enough to cost nothing.
  static constexpr size_t PIECE_BYTES = 64 * 1024;
  // Text the parser may hold back from one piece to the next.
  static constexpr size_t PARSER_LOOKAHEAD_BYTES = 4096;
  // Room a decoded data item may keep beyond its bytes in any case.
  static constexpr size_t DATA_SLACK_BYTES = 1 << 20;

  bool _Open() {
    if (m_ctxt) return true;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = _OnStart;
    sax.endElementNs = _OnEnd;
    sax.characters = _OnText;
    sax.ignorableWhitespace = _OnText;
    sax.cdataBlock = _OnText;
    sax.reference = _OnReference;
    sax.serror = _OnXmlError;
    m_ctxt = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (!m_ctxt) {
      m_error = m_name + ": not a readable XML property list (out of memory)";
      return false;
    }
    // No network and no DTD loading; the text is UTF-8 whatever its
    // declaration says (the screen has refused zero bytes, hence UTF-16).
    xmlCtxtUseOptions(m_ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                  XML_PARSE_IGNORE_ENC);
    return true;
  }

  bool _Failed() {
    if (!m_error.empty()) return true;
    if (!m_problem.empty()) {
      static const char* const FAULTS[] = {": not a readable XML property list (",
                                           ": not a valid property list (", ": not a saved unit state ("};
      m_error = m_name + FAULTS[m_fault] + m_problem + ")";
      return true;
    }
    if (!m_xmlError.empty() || !m_ctxt->wellFormed) {
      m_error = m_name + ": not a readable XML property list (" +
                (m_xmlError.empty() ? std::string("malformed XML") : m_xmlError) + ")";
      return true;
    }
    return false;
  }

  long _Line() const { return m_ctxt ? xmlSAX2GetLineNumber(m_ctxt) : 0; }

  static const char* _Name(ELEMENT e) {
    static const char* const NAMES[] = {"plist", "dict", "array", "key", "string",
                                        "integer", "real", "data", "true", "false"};
    return NAMES[e];
  }

  std::string _Where(const FRAME& f) const {
    return std::string("<") + _Name(f.element) + "> at line " + std::to_string(f.line);
  }

  // What a problem is wrong with: the XML text, the property list it holds,
  // or the state the list should be.
  enum FAULT { kXml, kList, kShape };

  // Stops the parse with a problem.
  void _Refuse(const std::string& problem, FAULT fault = kList) {
    if (m_problem.empty()) {
      m_problem = problem;
      m_fault = fault;
    }
    xmlStopParser(m_ctxt);
  }

  static bool _IsLeaf(ELEMENT e) { return e >= kKey; }

  void _Start(const char* name) {
    if (!m_problem.empty()) return;
    static const struct {
      const char* name;
      ELEMENT element;
    } KNOWN[] = {{"plist", kPlist}, {"dict", kDict},   {"array", kArray}, {"key", kKey},
                 {"string", kString}, {"integer", kInteger}, {"real", kReal},
                 {"data", kData}, {"true", kTrue}, {"false", kFalse}};
    const long line = _Line();
    if (m_stack.empty()) {
      if (std::strcmp(name, "plist") != 0) {
        _Refuse("the document is not a <plist>");
        return;
      }
      m_sawPlist = true;
      m_stack.push_back(FRAME{kPlist, line, PLIST_VALUE(), {}, {}, {}, false, {}});
      return;
    }
    FRAME& parent = m_stack.back();
    if (_IsLeaf(parent.element)) {
      _Refuse("unexpected content inside " + _Where(parent));
      return;
    }
    auto where = [&] { return std::string("<") + name + "> at line " + std::to_string(line); };
    int found = -1;
    for (size_t k = 0; k < sizeof(KNOWN) / sizeof(KNOWN[0]); ++k)
      if (std::strcmp(name, KNOWN[k].name) == 0) found = static_cast<int>(k);
    if (parent.element == kDict && !parent.keyPending) {
      if (found < 0 || KNOWN[found].element != kKey) {
        _Refuse("expected <key> in " + _Where(parent) + ", found <" + name + ">");
        return;
      }
    } else if (parent.element == kDict && found >= 0 && KNOWN[found].element == kKey) {
      _Refuse("key \"" + parent.key + "\" without a value in " + _Where(parent));
      return;
    } else if (found < 0 || KNOWN[found].element == kPlist || KNOWN[found].element == kKey) {
      _Refuse("unsupported element " + where());
      return;
    }
    if (parent.element == kPlist && m_haveRoot) {
      _Refuse("the <plist> holds more than one value");
      return;
    }
    if (static_cast<int>(m_stack.size()) - 1 > MAX_PLIST_DEPTH) {
      _Refuse("nesting too deep at " + where());
      return;
    }
    const ELEMENT element = KNOWN[found].element;
    if (m_state) {
      if (parent.element == kPlist && element != kDict) {
        _Refuse("the property list is not a dictionary", kShape);
        return;
      }
      if (++m_elements > MAX_STATE_ELEMENTS) {
        _Refuse("more than " + std::to_string(MAX_STATE_ELEMENTS) +
                    " elements, where a state holds a few keys and their data",
                kShape);
        return;
      }
    }
    m_stack.push_back(FRAME{element, line, PLIST_VALUE(), {}, {}, {}, false, {}});
    PLIST_VALUE& value = m_stack.back().value;
    if (element == kDict) value.kind = PLIST_VALUE::kDict;
    if (element == kArray) value.kind = PLIST_VALUE::kArray;
    if (element == kData) value.kind = PLIST_VALUE::kData;
  }

  void _End() {
    if (!m_problem.empty() || m_stack.empty()) return;
    FRAME& f = m_stack.back();
    PLIST_VALUE value;
    switch (f.element) {
      case kPlist:
        m_stack.pop_back();
        return;
      case kDict:
        if (f.keyPending) {
          _Refuse("key \"" + f.key + "\" without a value in " + _Where(f));
          return;
        }
        value = std::move(f.value);
        break;
      case kArray:
        value = std::move(f.value);
        break;
      case kKey: {
        FRAME& dict = m_stack[m_stack.size() - 2];
        if (!dict.seen.insert(f.text).second) {
          _Refuse("key \"" + f.text + "\" given twice in " + _Where(dict));
          return;
        }
        dict.key = std::move(f.text);
        dict.keyPending = true;
        m_stack.pop_back();
        return;
      }
      case kString:
        value = PLIST_VALUE::String(f.text);
        break;
      case kInteger: {
        const std::string text = Trimmed(f.text);
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno == ERANGE) {
          _Refuse("bad integer \"" + text + "\" in " + _Where(f));
          return;
        }
        value = PLIST_VALUE::Integer(v);
        break;
      }
      case kReal: {
        const std::string text = Trimmed(f.text);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0') {
          _Refuse("bad number \"" + text + "\" in " + _Where(f));
          return;
        }
        value = PLIST_VALUE::Real(v);
        break;
      }
      case kData:
        if (!f.base64.Complete()) {
          _Refuse("bad base64 data in " + _Where(f));
          return;
        }
        {
          // Room well beyond the bytes is given back (a small item met with
          // much of the file still to come); a few percent is kept, as
          // giving it back would copy a large item whole.
          std::vector<uint8_t>& bytes = f.value.bytes;
          if (bytes.capacity() - bytes.size() > std::max(DATA_SLACK_BYTES, bytes.size() / 4)) bytes.shrink_to_fit();
        }
        value = std::move(f.value);
        break;
      case kTrue:
      case kFalse:
        value = PLIST_VALUE::Bool(f.element == kTrue);
        break;
    }
    m_stack.pop_back();
    FRAME& parent = m_stack.back();
    if (parent.element == kPlist) {
      m_root = std::move(value);
      m_haveRoot = true;
    } else if (parent.element == kDict) {
      parent.value.keys.push_back(std::move(parent.key));
      parent.value.items.push_back(std::move(value));
      parent.key.clear();
      parent.keyPending = false;
    } else {
      parent.value.items.push_back(std::move(value));
    }
  }

  void _Text(const char* p, size_t n) {
    if (!m_problem.empty() || m_stack.empty() || n == 0) return;
    FRAME& f = m_stack.back();
    switch (f.element) {
      case kData: {
        // The most bytes the rest of the text could still decode to.
        const unsigned long long room = (m_remaining + n + PARSER_LOOKAHEAD_BYTES) / 4 * 3 + 3;
        if (!f.base64.Feed(p, n, f.value.bytes,
                           static_cast<size_t>(std::min<unsigned long long>(room, SIZE_MAX))))
          _Refuse("bad base64 data in " + _Where(f));
        return;
      }
      case kKey:
      case kString:
      case kInteger:
      case kReal:
        // Text outside data stays under the parser's own limit for one
        // text; the writer refuses longer text too.
        if (f.text.size() + n > MAX_TEXT_BYTES) {
          _Refuse("a text of more than " + std::to_string(MAX_TEXT_BYTES) + " bytes in " +
                  _Where(f) + "; only data may be longer", kXml);
          return;
        }
        f.text.append(p, n);
        return;
      default:
        if (!IsBlank(p, n)) _Refuse("unexpected text in " + _Where(f));
        return;
    }
  }

  static void _OnStart(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
                       int, const xmlChar**, int, int, const xmlChar**) {
    CPlistReader* self = static_cast<CPlistReader*>(user);
    if (prefix) {
      self->_Refuse(std::string("unsupported element <") + reinterpret_cast<const char*>(prefix) + ":" +
                    reinterpret_cast<const char*>(localname) + "> at line " +
                    std::to_string(self->_Line()));
      return;
    }
    self->_Start(reinterpret_cast<const char*>(localname));
  }

  static void _OnEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<CPlistReader*>(user)->_End();
  }

  static void _OnText(void* user, const xmlChar* text, int length) {
    if (length > 0)
      static_cast<CPlistReader*>(user)->_Text(reinterpret_cast<const char*>(text),
                                              static_cast<size_t>(length));
  }

  // An entity reference the parser could not replace: a state declares no
  // entities, so none is ever expanded.
  static void _OnReference(void* user, const xmlChar* name) {
    CPlistReader* self = static_cast<CPlistReader*>(user);
    self->_Refuse(std::string("an undeclared entity &") + reinterpret_cast<const char*>(name) +
                  "; at line " + std::to_string(self->_Line()));
  }

  // The parser's first error, as one line.
  static void _OnXmlError(void* user, xmlErrorPtr error) {
    CPlistReader* self = static_cast<CPlistReader*>(user);
    if (!error || error->level < XML_ERR_ERROR || !self->m_xmlError.empty()) return;
    std::string message = error->message ? error->message : "malformed XML";
    message = message.substr(0, message.find('\n'));
    while (!message.empty() && (message.back() == ' ' || message.back() == '!')) message.pop_back();
    if (message.compare(0, 24, "Input is not proper UTF-") == 0) message = "the text is not valid UTF-8";
    self->m_xmlError = "line " + std::to_string(error->line) + ": " + message;
  }

  const std::string m_name;
  const bool m_state;
  CMarkupScreen m_screen;
  std::string m_screenProblem;
  xmlParserCtxtPtr m_ctxt = nullptr;
  std::vector<FRAME> m_stack;
  PLIST_VALUE m_root;
  bool m_sawPlist = false;
  bool m_haveRoot = false;
  size_t m_elements = 0;
  unsigned long long m_remaining = 0;
  std::string m_problem;
  FAULT m_fault = kList;
  std::string m_xmlError;
  std::string m_error;
};

// Reads a whole text held in memory.
bool ParseText(const std::string& xml, const std::string& name, bool state, PLIST_VALUE& root,
               std::string& error) {
  if (xml.size() > static_cast<size_t>(MAX_STATE_FILE_BYTES)) {
    error = name + ": state too large";
    return false;
  }
  CPlistReader reader(name, state);
  const size_t PIECE = 1 << 20;
  bool ok = true;
  for (size_t at = 0; ok && at < xml.size(); at += PIECE) {
    const size_t n = std::min(PIECE, xml.size() - at);
    ok = reader.Feed(xml.data() + at, n, xml.size() - at - n);
  }
  if (ok) ok = reader.Finish(root);
  if (!ok) error = reader.Error();
  return ok;
}

// ---- formatting ----

bool WriteNode(xmlTextWriterPtr w, const PLIST_VALUE& v) {
  auto element = [&](const char* name, const std::string& text) {
    return xmlTextWriterWriteElement(w, BAD_CAST name, BAD_CAST text.c_str()) >= 0;
  };
  switch (v.kind) {
    case PLIST_VALUE::kString:
      return element("string", v.text);
    case PLIST_VALUE::kInteger:
      return element("integer", std::to_string(v.integer));
    case PLIST_VALUE::kReal: {
      char text[64];
      std::snprintf(text, sizeof(text), "%.17g", v.real);
      return element("real", text);
    }
    case PLIST_VALUE::kBool:
      return xmlTextWriterStartElement(w, BAD_CAST(v.flag ? "true" : "false")) >= 0 &&
             xmlTextWriterEndElement(w) >= 0;
    case PLIST_VALUE::kData:
      if (xmlTextWriterStartElement(w, BAD_CAST "data") < 0) return false;
      if (!v.bytes.empty() &&
          xmlTextWriterWriteBase64(w, reinterpret_cast<const char*>(v.bytes.data()), 0,
                                   static_cast<int>(v.bytes.size())) < 0)
        return false;
      return xmlTextWriterFullEndElement(w) >= 0;
    case PLIST_VALUE::kArray:
      if (xmlTextWriterStartElement(w, BAD_CAST "array") < 0) return false;
      for (const PLIST_VALUE& item : v.items)
        if (!WriteNode(w, item)) return false;
      return xmlTextWriterFullEndElement(w) >= 0;
    case PLIST_VALUE::kDict:
      if (xmlTextWriterStartElement(w, BAD_CAST "dict") < 0) return false;
      for (size_t i = 0; i < v.keys.size() && i < v.items.size(); ++i)
        if (!element("key", v.keys[i]) || !WriteNode(w, v.items[i])) return false;
      return xmlTextWriterFullEndElement(w) >= 0;
  }
  return false;
}

// An upper bound of the formatted size of a value (base64 with its line
// breaks and the indentation of each element), and the first text too long
// for the reader. Checked before formatting, so that a state the reader would
// refuse is neither built in memory nor written.
bool CheckWritable(const PLIST_VALUE& v, int depth, unsigned long long& bytes, std::string& problem) {
  const unsigned long long markup = 32 + static_cast<unsigned long long>(depth);
  auto text = [&](const std::string& t, const char* what) {
    if (t.size() > MAX_TEXT_BYTES) {
      problem = std::string("a ") + what + " of " + std::to_string(t.size()) +
                " bytes (at most " + std::to_string(MAX_TEXT_BYTES) + " can be read back)";
      return false;
    }
    // Escapes such as "&quot;" take at most six bytes for one.
    bytes += markup + 6ULL * t.size();
    return true;
  };
  switch (v.kind) {
    case PLIST_VALUE::kString:
      return text(v.text, "string");
    case PLIST_VALUE::kData: {
      const unsigned long long encoded = (v.bytes.size() + 2) / 3 * 4;
      bytes += markup + encoded + encoded / 36 + 2;  // a line break of two bytes every 72
      return true;
    }
    case PLIST_VALUE::kDict:
      for (size_t i = 0; i < v.keys.size() && i < v.items.size(); ++i)
        if (!text(v.keys[i], "key") || !CheckWritable(v.items[i], depth + 1, bytes, problem)) return false;
      bytes += markup;
      return true;
    case PLIST_VALUE::kArray:
      for (const PLIST_VALUE& item : v.items)
        if (!CheckWritable(item, depth + 1, bytes, problem)) return false;
      bytes += markup;
      return true;
    default:
      bytes += markup + 32;
      return true;
  }
}

}  // namespace

// ---- PLIST_VALUE ----

PLIST_VALUE PLIST_VALUE::String(const std::string& s) {
  PLIST_VALUE v;
  v.kind = kString;
  v.text = s;
  return v;
}

PLIST_VALUE PLIST_VALUE::Integer(int64_t i) {
  PLIST_VALUE v;
  v.kind = kInteger;
  v.integer = i;
  return v;
}

PLIST_VALUE PLIST_VALUE::Real(double r) {
  PLIST_VALUE v;
  v.kind = kReal;
  v.real = r;
  return v;
}

PLIST_VALUE PLIST_VALUE::Bool(bool b) {
  PLIST_VALUE v;
  v.kind = kBool;
  v.flag = b;
  return v;
}

PLIST_VALUE PLIST_VALUE::Data(const std::vector<uint8_t>& b) {
  PLIST_VALUE v;
  v.kind = kData;
  v.bytes = b;
  return v;
}

PLIST_VALUE PLIST_VALUE::Dict() {
  PLIST_VALUE v;
  v.kind = kDict;
  return v;
}

PLIST_VALUE PLIST_VALUE::Array() {
  PLIST_VALUE v;
  v.kind = kArray;
  return v;
}

const PLIST_VALUE* PLIST_VALUE::Find(const std::string& key) const {
  if (kind != kDict) return nullptr;
  for (size_t i = 0; i < keys.size() && i < items.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

void PLIST_VALUE::Set(const std::string& key, const PLIST_VALUE& value) {
  for (size_t i = 0; i < keys.size() && i < items.size(); ++i) {
    if (keys[i] == key) {
      items[i] = value;
      return;
    }
  }
  keys.push_back(key);
  items.push_back(value);
}

bool operator==(const PLIST_VALUE& a, const PLIST_VALUE& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PLIST_VALUE::kString: return a.text == b.text;
    case PLIST_VALUE::kInteger: return a.integer == b.integer;
    case PLIST_VALUE::kReal: return a.real == b.real;
    case PLIST_VALUE::kBool: return a.flag == b.flag;
    case PLIST_VALUE::kData: return a.bytes == b.bytes;
    case PLIST_VALUE::kDict: return a.keys == b.keys && a.items == b.items;
    case PLIST_VALUE::kArray: return a.items == b.items;
  }
  return false;
}

// ---- CAuPresetFile ----

bool CAuPresetFile::Parse(const std::string& xml, const std::string& name, PLIST_VALUE& root,
                          std::string& error) {
  return ParseText(xml, name, false, root, error);
}

bool CAuPresetFile::ParseState(const std::string& xml, const std::string& name, PLIST_VALUE& state,
                               std::string& error) {
  return ParseText(xml, name, true, state, error);
}

bool CAuPresetFile::Format(const PLIST_VALUE& root, std::string& xml) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return false;
  // The text grows by doubling: a state with samples is written in many
  // small pieces, and growing by each piece's size would copy it over and
  // over.
  xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT);
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
  if (!w) {
    xmlBufferFree(buffer);
    return false;
  }
  // The document type stays on one line (the writer breaks it when
  // indenting); the elements are indented with tabs.
  bool ok = xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr) >= 0 &&
            xmlTextWriterWriteDTD(w, BAD_CAST "plist", BAD_CAST "-//Apple//DTD PLIST 1.0//EN",
                                  BAD_CAST "http://www.apple.com/DTDs/PropertyList-1.0.dtd",
                                  nullptr) >= 0 &&
            xmlTextWriterWriteRaw(w, BAD_CAST "\n") >= 0 &&
            xmlTextWriterSetIndent(w, 1) >= 0 &&
            xmlTextWriterSetIndentString(w, BAD_CAST "\t") >= 0 &&
            xmlTextWriterStartElement(w, BAD_CAST "plist") >= 0 &&
            xmlTextWriterWriteAttribute(w, BAD_CAST "version", BAD_CAST "1.0") >= 0 &&
            WriteNode(w, root) && xmlTextWriterEndElement(w) >= 0 &&
            xmlTextWriterEndDocument(w) >= 0;
  xmlFreeTextWriter(w);  // flushes into the buffer
  if (ok) xml.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return ok;
}

bool CAuPresetFile::CheckStateShape(const PLIST_VALUE& root, std::string& problem) {
  if (root.kind != PLIST_VALUE::kDict) {
    problem = "the property list is not a dictionary";
    return false;
  }
  struct REQUIRED {
    const char* key;
    PLIST_VALUE::Kind kind;
    const char* what;
  };
  const REQUIRED required[] = {
      {"type", PLIST_VALUE::kInteger, "an integer"},
      {"subtype", PLIST_VALUE::kInteger, "an integer"},
      {"manufacturer", PLIST_VALUE::kInteger, "an integer"},
      {"version", PLIST_VALUE::kInteger, "an integer"},
      {"name", PLIST_VALUE::kString, "a string"},
      {"data", PLIST_VALUE::kData, "data"},
  };
  for (const REQUIRED& r : required) {
    const PLIST_VALUE* v = root.Find(r.key);
    if (!v) {
      problem = std::string("missing key \"") + r.key + "\"";
      return false;
    }
    if (v->kind != r.kind) {
      problem = std::string("key \"") + r.key + "\" is not " + r.what;
      return false;
    }
  }
  return true;
}

bool CAuPresetFile::Read(const char* path, PLIST_VALUE& state, std::string& error) {
  const std::string name = path ? path : "";
  // Opened without blocking and checked to be a regular file: a FIFO or a
  // device is refused, not waited on.
  FILE* file = Platform::OpenRegularFile(path);
  if (!file) {
    error = name + ": cannot open state file: " + Platform::OpenErrorText(errno);
    return false;
  }
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || info.st_size > MAX_STATE_FILE_BYTES) {
    std::fclose(file);
    error = name + ": state file too large";
    return false;
  }
  // The file is read a piece at a time straight into the parse, which
  // stops reading at the first thing that cannot be in a state.
  const unsigned long long size = static_cast<unsigned long long>(info.st_size);
  CPlistReader reader(name, true);
  std::vector<char> chunk(256 * 1024);
  unsigned long long total = 0;
  bool tooLarge = false;
  bool refused = false;
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    total += n;
    if (total > static_cast<unsigned long long>(MAX_STATE_FILE_BYTES)) {
      tooLarge = true;
      break;
    }
    if (!reader.Feed(chunk.data(), n, size > total ? size - total : 0)) {
      refused = true;
      break;
    }
  }
  const bool readError = !refused && !tooLarge && std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge) {
    error = name + ": state file too large";
    return false;
  }
  if (readError) {
    error = name + ": cannot read state file";
    return false;
  }
  PLIST_VALUE root;
  if (refused || !reader.Finish(root)) {
    error = reader.Error();
    return false;
  }
  state = std::move(root);
  return true;
}

bool CAuPresetFile::FormatState(const std::string& name, const PLIST_VALUE& state, std::string& xml,
                                std::string& error) {
  unsigned long long bound = 256;
  std::string problem;
  if (!CheckWritable(state, 0, bound, problem)) {
    error = name + ": state not saved: it holds " + problem;
    return false;
  }
  if (bound > static_cast<unsigned long long>(MAX_STATE_FILE_BYTES)) {
    error = name + ": state not saved: it would take about " + std::to_string(bound >> 20) +
            " MB, more than a state file can hold (" + std::to_string(MAX_STATE_FILE_BYTES >> 20) +
            " MB)";
    return false;
  }
  if (!Format(state, xml)) {
    error = name + ": state not saved: it cannot be formatted as a property list";
    return false;
  }
  return true;
}

bool CAuPresetFile::Write(const char* path, const PLIST_VALUE& state, std::string& error) {
  const std::string name = path ? path : "";
  std::string xml;
  if (!FormatState(name, state, xml, error)) return false;
  return AtomicFile::Write(path, xml.data(), xml.size(), error);
}

int64_t CAuPresetFile::FourCharCode(const char code[4]) {
  const uint32_t v = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                     (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
  return static_cast<int32_t>(v);
}
