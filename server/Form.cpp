#include "server/Form.h"

#include "common/Sheet.h"

namespace server {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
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

}  // namespace

Form Form::Parse(std::string_view body) {
    Form form;
    if (body.empty()) return form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (pair.empty()) throw BadRequest("body", "empty field in the form");
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) throw BadRequest("body", "a form field has no '='");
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
        for (std::size_t j = 0; j < i; ++j)
            if (fields_[j].first == name) throw BadRequest(name, "field " + name + " is given twice");
    }
    for (const auto& f : command.fields) {
        const std::string* v = Find(f.name);
        if (!v) throw BadRequest(std::string(f.name), "missing field " + std::string(f.name));
        if (f.kind == common::FieldKind::Integer) {
            const auto n = common::ParseInt32(*v);
            if (!n) throw BadRequest(std::string(f.name), "field " + std::string(f.name) + " is not a whole number");
            if (f.constant && *n != *f.constant)
                throw BadRequest(std::string(f.name),
                                 "field " + std::string(f.name) + " must be " + std::to_string(*f.constant));
        }
    }
}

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
