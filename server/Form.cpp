/*
 * Turns a posted form body into name/value pairs and back, and decides which characters the server
 * may store. Parse splits the body, decodes both halves of each pair and refuses malformed input,
 * keeping the fields in the order they came. CheckFields then compares the result with a command's
 * field list, after which Text and Int can read fields without expecting an error. The two text
 * functions walk UTF-8 one code point at a time and share a single rule for what is storable.
 */
#include "server/Form.h"

#include "common/Sheet.h"

namespace server {
namespace {

// Takes both letter cases, so 'f' and 'F' both give 15. The -1 for other characters lets Decode
// tell a bad digit from a zero.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Works on raw bytes and leaves the UTF-8 check to Parse, because one character may be spread over
// several escapes. "x+y%21" becomes "x y!": the digits 2 and 1 give 2 * 16 + 1 = 33, which is '!'.
std::string Decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the input before they are read. For "%2" at the start, 0
            // + 2 >= 2 throws, while "%21" has size 3 and passes.
            if (i + 2 >= in.size()) throw BadRequest("body", "truncated %-escape in the form");
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) throw BadRequest("body", "bad %-escape in the form");
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Decodes the code point at `i` of valid UTF-8 and moves `i` past it; -1 for an invalid sequence (one
// byte is skipped).
long NextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A length of 0 marks a byte that cannot start a sequence: a continuation byte, C0 or C1
    // (which could only begin overlong forms), or anything above F4.
    std::size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return -1;
    }
    long cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each continuation byte adds six bits. For E2 82 AC the lead leaves 2, then 2 * 64 + 2 =
    // 0x82, then 0x82 * 64 + 0x2C = 0x20AC, the euro sign.
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    // Refuses overlong forms, where a small value is written with more bytes than it needs. E0 80
    // 80 decodes to 0, below 0x800, so it gives -1; by then `i` has passed all three bytes.
    const long minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : len == 4 ? 0x10000 : 0;
    if (cp < minimum || cp > 0x10FFFF) return -1;
    return cp;
}

// The -1 that NextCodePoint gives for invalid input is below 0x20, so the first test refuses it
// too and callers need no separate check.
bool StorableCodePoint(long cp) {
    if (cp < 0x20) return false;                      // C0 controls, tab and line breaks included
    if (cp >= 0x7F && cp <= 0x9F) return false;       // DEL and C1 controls
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;   // surrogates (never valid UTF-8 anyway)
    if (cp == 0xFFFE || cp == 0xFFFF) return false;   // not characters in XML 1.0
    return cp <= 0x10FFFF;
}

}  // namespace

bool IsStorableText(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();)
        if (!StorableCodePoint(NextCodePoint(utf8, i))) return false;
    return true;
}

// Copies accepted characters byte for byte from the input instead of encoding them again. A
// refused code point becomes one U+FFFD, so the result can be longer than the input: a one-byte
// control character turns into three bytes.
std::string StorableText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        const long cp = NextCodePoint(utf8, i);
        if (StorableCodePoint(cp))
            out.append(utf8.substr(from, i - from));
        else
            out += "\xEF\xBF\xBD";
    }
    return out;
}

Form Form::Parse(std::string_view body) {
    Form form;
    if (body.empty()) return form;
    std::size_t start = 0;
    // The `<=` allows one more round when the body ends in '&'. That round sees an empty pair and
    // throws, so "a=1&" is refused just like "a=1&&b=2".
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (pair.empty()) throw BadRequest("body", "empty field in the form");
        // Only the first '=' separates name from value: "a=b=c" is field "a" with value "b=c".
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) throw BadRequest("body", "a form field has no '='");
        // Decoding has to come after the split, so that an escaped %26 or %3D stays data and does
        // not act as a separator.
        std::string name = Decode(pair.substr(0, eq));
        std::string value = Decode(pair.substr(eq + 1));
        if (name.empty()) throw BadRequest("body", "a form field has no name");
        if (!common::IsValidUtf8(name)) throw BadRequest("body", "a field name is not valid UTF-8");
        if (!common::IsValidUtf8(value)) throw BadRequest(name, "field " + name + " is not valid UTF-8");
        form.fields_.emplace_back(std::move(name), std::move(value));
        if (end == body.size()) break;
        start = end + 1;
    }
    return form;
}

void Form::CheckFields(const common::Command& command) const {
    // Unknown and repeated fields first: they make the form ambiguous.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto& name = fields_[i].first;
        bool known = false;
        for (const auto& f : command.fields) known = known || f.name == name;
        if (!known) throw BadRequest(name, "unexpected field " + name + " for " + std::string(command.name));
        // Looking only at earlier fields is enough, since the second of two equal names finds the
        // first.
        for (std::size_t j = 0; j < i; ++j)
            if (fields_[j].first == name) throw BadRequest(name, "field " + name + " is given twice");
    }
    for (const auto& f : command.fields) {
        const std::string* v = Find(f.name);
        if (!v) throw BadRequest(std::string(f.name), "missing field " + std::string(f.name));
        if (f.kind == common::FieldKind::Integer) {
            const auto n = common::ParseInt32(*v);
            if (!n) throw BadRequest(std::string(f.name), "field " + std::string(f.name) + " is not a whole number");
            // A constant is compared as a number, and only for fields of integer kind.
            if (f.constant && *n != *f.constant)
                throw BadRequest(std::string(f.name),
                                 "field " + std::string(f.name) + " must be " + std::to_string(*f.constant));
        }
    }
}

// The pointer refers into the form's own storage, so it must not be kept across an Add, which may
// move the fields.
const std::string* Form::Find(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (n == name) return &v;
    return nullptr;
}

const std::string& Form::Text(std::string_view name) const {
    const std::string* v = Find(name);
    if (!v) throw BadRequest(std::string(name), "missing field " + std::string(name));
    return *v;
}

int Form::Int(std::string_view name) const {
    const auto n = common::ParseInt32(Text(name));
    if (!n) throw BadRequest(std::string(name), "field " + std::string(name) + " is not a whole number");
    return *n;
}

// The loop variable is unsigned so that bytes from 0x80 up give table indexes from 0 to 15.
// Multi-byte characters are escaped byte by byte: C3 A9 becomes "%C3%A9". The reserve covers the
// worst case of three output bytes per input byte.
std::string FormEscape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Names and values are escaped separately, so an '&' or '=' inside them cannot be taken for a
// separator when Parse reads the text back.
std::string Form::Encode() const {
    std::string out;
    for (const auto& [n, v] : fields_) {
        if (!out.empty()) out.push_back('&');
        out += FormEscape(n);
        out.push_back('=');
        out += FormEscape(v);
    }
    return out;
}

}  // namespace server
