// The browser build's XML reader: pugixml's interface (the part the game uses) over rapidxml.
#include "pugixml.hpp"

#include <boost/property_tree/detail/rapidxml.hpp>

#include <cstring>
#include <ostream>
#include <vector>

namespace rx = boost::property_tree::detail::rapidxml;

namespace pugi {
namespace impl {

// The storage behind a document. Names and values of parsed nodes point into `buffer`, which must
// not be resized or changed while the tree is in use; strings added later live in the tree's own
// memory pool.
struct Doc {
    std::vector<char> buffer;  // the parsed text, parsed in place (rapidxml keeps pointers into it)
    rx::xml_document<char> tree;
};

}  // namespace impl

namespace {

// Maps rapidxml's node kinds to pugixml's; a value outside the list becomes node_null.
xml_node_type ToType(rx::node_type t) {
    switch (t) {
        case rx::node_document: return node_document;
        case rx::node_element: return node_element;
        case rx::node_data: return node_pcdata;
        case rx::node_cdata: return node_cdata;
        case rx::node_comment: return node_comment;
        case rx::node_declaration: return node_declaration;
        case rx::node_doctype: return node_doctype;
        case rx::node_pi: return node_pi;
    }
    return node_null;
}

// Writes a string with the characters XML reserves replaced. The text a<b>"c" becomes
// a&lt;b>&quot;c&quot; in an attribute and a&lt;b&gt;"c" between tags.
void Escape(std::ostream& os, const char* s, bool attribute) {
    for (; *s != '\0'; ++s) {
        switch (*s) {
            case '&': os << "&amp;"; break;
            case '<': os << "&lt;"; break;
            case '>':
                if (attribute) { os << *s; break; }  // pugixml leaves '>' alone in attribute values
                os << "&gt;";
                break;
            case '"':
                if (attribute) { os << "&quot;"; break; }
                os << *s;
                break;
            default: os << *s;
        }
    }
}

// pugixml keeps no text node that is only blanks (the indentation between elements); rapidxml
// makes one for every run of text.
void DropBlankText(rx::xml_node<char>* node) {
    for (rx::xml_node<char>* c = node->first_node(); c != nullptr;) {
        // The next sibling is read first, because a removed node is no longer linked to its
        // neighbours.
        rx::xml_node<char>* next = c->next_sibling();
        if (c->type() == rx::node_data) {
            const char* v = c->value();
            const std::size_t n = c->value_size();
            bool blank = true;
            // One character other than a space, tab or line break keeps the whole run, its outer
            // blanks included. CDATA sections are not examined, so blank ones stay.
            for (std::size_t i = 0; i < n && blank; ++i) blank = v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r';
            if (blank) node->remove_node(c);
        } else if (c->type() == rx::node_element) {
            DropBlankText(c);
        }
        c = next;
    }
}

void Indent(std::ostream& os, const char* indent, unsigned depth) {
    for (unsigned i = 0; i < depth; ++i) os << indent;
}

// Writes a node and everything below it. In raw mode there are neither line breaks nor
// indentation; otherwise each node starts on its own line, indented `depth` times. Elements break
// out of the switch and are finished after it, as only they have tags to open and close.
void Print(std::ostream& os, const rx::xml_node<char>* n, const char* indent, bool raw, unsigned depth) {
    auto attributes = [&] {
        for (const auto* a = n->first_attribute(); a != nullptr; a = a->next_attribute()) {
            os << ' ' << a->name() << "=\"";
            Escape(os, a->value(), true);
            os << '"';
        }
    };
    const char* nl = raw ? "" : "\n";
    switch (n->type()) {
        case rx::node_document:
            // The document itself prints nothing, so its children keep the same depth.
            for (const auto* c = n->first_node(); c != nullptr; c = c->next_sibling()) Print(os, c, indent, raw, depth);
            return;
        case rx::node_data:
            if (!raw) Indent(os, indent, depth);
            Escape(os, n->value(), false);
            os << nl;
            return;
        case rx::node_cdata:
            if (!raw) Indent(os, indent, depth);
            os << "<![CDATA[" << n->value() << "]]>" << nl;
            return;
        case rx::node_comment:
            if (!raw) Indent(os, indent, depth);
            os << "<!--" << n->value() << "-->" << nl;
            return;
        case rx::node_declaration:
            if (!raw) Indent(os, indent, depth);
            os << "<?xml";
            attributes();
            os << "?>" << nl;
            return;
        case rx::node_pi:
            if (!raw) Indent(os, indent, depth);
            os << "<?" << n->name() << ' ' << n->value() << "?>" << nl;
            return;
        case rx::node_doctype:
            if (!raw) Indent(os, indent, depth);
            os << "<!DOCTYPE " << n->value() << '>' << nl;
            return;
        case rx::node_element:
            break;
    }
    if (!raw) Indent(os, indent, depth);
    os << '<' << n->name();
    attributes();
    const rx::xml_node<char>* first = n->first_node();
    // An element without children closes itself: <a/> in raw mode, <a /> otherwise.
    if (first == nullptr) {
        os << (raw ? "/>" : " />") << nl;
        return;
    }
    os << '>';
    if (first->next_sibling() == nullptr && first->type() == rx::node_data) {
        // A lone text child stays on the element's line.
        Escape(os, first->value(), false);
    } else {
        os << nl;
        // Mixed or nested content goes one level deeper, and the closing tag then returns to the
        // element's own indentation.
        for (const auto* c = first; c != nullptr; c = c->next_sibling()) Print(os, c, indent, raw, depth + 1);
        if (!raw) Indent(os, indent, depth);
    }
    os << "</" << n->name() << '>' << nl;
}

}  // namespace

// An empty handle answers with an empty string, never null, so callers can chain lookups without
// checking each step.
const char_t* xml_attribute::name() const { return a_ != nullptr ? a_->name() : ""; }
const char_t* xml_attribute::value() const { return a_ != nullptr ? a_->value() : ""; }
bool xml_attribute::set_value(const char_t* value) {
    if (a_ == nullptr || doc_ == nullptr) return false;
    // rapidxml stores only the pointer, so the text is copied into the document's pool first. The
    // former string stays in the pool until the tree is cleared.
    a_->value(doc_->tree.allocate_string(value));
    return true;
}
xml_attribute xml_attribute::next_attribute() const {
    return a_ != nullptr ? xml_attribute(a_->next_attribute(), doc_) : xml_attribute();
}

xml_node_type xml_node::type() const { return n_ != nullptr ? ToType(n_->type()) : node_null; }
// Only elements and processing instructions report a name; every other kind gives an empty string.
const char_t* xml_node::name() const {
    if (n_ == nullptr) return "";
    const auto t = n_->type();
    return (t == rx::node_element || t == rx::node_pi) ? n_->name() : "";
}
const char_t* xml_node::value() const {
    if (n_ == nullptr) return "";
    const auto t = n_->type();
    // Elements carry no value of their own: their text is in child nodes.
    return (t == rx::node_element || t == rx::node_document) ? "" : n_->value();
}
// Returns the first text or CDATA child, wherever it stands among the children: <a><b/>5</a> gives
// "5".
const char_t* xml_node::child_value() const {
    if (n_ == nullptr) return "";
    for (const auto* c = n_->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rx::node_data || c->type() == rx::node_cdata) return c->value();
    }
    return "";
}
// A name that is not found gives an empty handle, whose value() is an empty string.
xml_attribute xml_node::attribute(const char_t* name) const {
    return n_ != nullptr ? xml_attribute(n_->first_attribute(name), doc_) : xml_attribute();
}
xml_attribute xml_node::first_attribute() const {
    return n_ != nullptr ? xml_attribute(n_->first_attribute(), doc_) : xml_attribute();
}
xml_node xml_node::first_child() const { return n_ != nullptr ? xml_node(n_->first_node(), doc_) : xml_node(); }
xml_node xml_node::child(const char_t* name) const {
    return n_ != nullptr ? xml_node(n_->first_node(name), doc_) : xml_node();
}
// rapidxml requires a parent for sibling queries, which the document node lacks; the check turns
// that case into an empty handle.
xml_node xml_node::next_sibling() const {
    return (n_ != nullptr && n_->parent() != nullptr) ? xml_node(n_->next_sibling(), doc_) : xml_node();
}
xml_node xml_node::next_sibling(const char_t* name) const {
    return (n_ != nullptr && n_->parent() != nullptr) ? xml_node(n_->next_sibling(name), doc_) : xml_node();
}
xml_node xml_node::parent() const { return n_ != nullptr ? xml_node(n_->parent(), doc_) : xml_node(); }
xml_text xml_node::text() const { return xml_text(*this); }

// Finds a node's place in the parsed text from where its strings point: the name for an element,
// the value for other kinds. In <a><b/></a> the element b gives 4, the position just after its
// '<'. Nodes added later have their strings in the pool, outside the buffer, and give -1.
std::ptrdiff_t xml_node::offset_debug() const {
    if (n_ == nullptr || doc_ == nullptr || doc_->buffer.empty()) return -1;
    const char* base = doc_->buffer.data();
    const char* end = base + doc_->buffer.size();
    const char* at = n_->type() == rx::node_element ? n_->name() : n_->value();
    return (at >= base && at < end) ? at - base : -1;
}

xml_node xml_node::append_child(const char_t* name) {
    if (n_ == nullptr || doc_ == nullptr) return {};
    // The name is copied into the pool, so the caller's string may go away after the call.
    auto* c = doc_->tree.allocate_node(rx::node_element, doc_->tree.allocate_string(name));
    n_->append_node(c);
    return {c, doc_};
}
// Adds a node of the given kind without name or value; set_value() can fill in text, CDATA or
// comments afterwards. A document or null type cannot be a child and gives an empty handle.
xml_node xml_node::append_child(xml_node_type type) {
    if (n_ == nullptr || doc_ == nullptr) return {};
    rx::node_type t = rx::node_element;
    switch (type) {
        case node_pcdata: t = rx::node_data; break;
        case node_cdata: t = rx::node_cdata; break;
        case node_comment: t = rx::node_comment; break;
        case node_declaration: t = rx::node_declaration; break;
        case node_pi: t = rx::node_pi; break;
        case node_doctype: t = rx::node_doctype; break;
        case node_element: break;
        case node_null:
        case node_document: return {};
    }
    auto* c = doc_->tree.allocate_node(t);
    n_->append_node(c);
    return {c, doc_};
}
xml_attribute xml_node::append_attribute(const char_t* name) {
    if (n_ == nullptr || doc_ == nullptr) return {};
    // The name is copied, while the empty value is a literal that outlives the document and needs
    // no copy; set_value() replaces it.
    auto* a = doc_->tree.allocate_attribute(doc_->tree.allocate_string(name), "");
    n_->append_attribute(a);
    return {a, doc_};
}

// Only the format_raw flag has an effect here, and the encoding is ignored. An empty handle prints
// nothing.
void xml_node::print(std::ostream& os, const char_t* indent, unsigned int flags, xml_encoding, unsigned int depth) const {
    if (n_ != nullptr) Print(os, n_, indent, (flags & format_raw) != 0, depth);
}

bool xml_node::set_value(const char_t* value) {
    // Elements and the document hold their text in child nodes, so they refuse a value of their
    // own; xml_text::set() is the way to change an element's text.
    if (n_ == nullptr || doc_ == nullptr || n_->type() == rx::node_element || n_->type() == rx::node_document) return false;
    n_->value(doc_->tree.allocate_string(value));
    return true;
}

bool xml_text::set(const char_t* value) {
    if (!element_) return false;
    xml_node data = element_.first_child();
    // Only the first child is considered: if it is text, its value is replaced, otherwise a new
    // text node goes after the existing children. An element with no children takes the second way
    // too, since the empty handle's type is node_null.
    if (data.type() != node_pcdata) data = element_.append_child(node_pcdata);
    return data.set_value(value);
}

// The document is itself a node handle, set to the tree's root, so the xml_node methods work on it
// directly. The storage is on the heap, which keeps the root's address fixed.
xml_document::xml_document() : doc_owned_(std::make_unique<impl::Doc>()) {
    n_ = &doc_owned_->tree;
    xml_node::doc_ = doc_owned_.get();
}

xml_document::~xml_document() = default;

// Frees all nodes and pooled strings, so handles taken from the document before are invalid
// afterwards. The root stays usable because it is a member of Doc and not allocated from the pool.
void xml_document::reset() {
    doc_owned_->tree.clear();
    doc_owned_->buffer.clear();
}

// Replaces the document's content with a private copy of the bytes, which is then parsed in place.
// The caller's buffer may be released after the call, and its parse options are not used.
xml_parse_result xml_document::load_buffer(const void* contents, std::size_t size, unsigned int, xml_encoding) {
    reset();
    const char* text = static_cast<const char*>(contents);
    std::size_t skip = 0;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) skip = 3;  // byte order mark
    auto& buffer = doc_owned_->buffer;
    // Offsets count from the start of the caller's bytes: the mark keeps its place, blanked.
    buffer.assign(text, text + size);
    for (std::size_t i = 0; i < skip; ++i) buffer[i] = ' ';
    // rapidxml takes no length and reads up to a null character, so the copy must end with one.
    buffer.push_back('\0');
    xml_parse_result result;
    try {
        // A closing tag that does not match its opening tag is an error. Comments, declarations,
        // processing instructions and doctypes are skipped, as rapidxml keeps them only when asked
        // by further flags; such nodes get into a tree only through append_child().
        doc_owned_->tree.parse<rx::parse_validate_closing_tags>(buffer.data());
    } catch (const rx::parse_error& e) {
        result.status = status_error;
        result.message = e.what();
        const char* where = e.where<char>();
        // Must come before reset(), which empties the buffer that `where` points into.
        result.offset = where != nullptr ? where - buffer.data() : 0;
        reset();
        return result;
    }
    DropBlankText(&doc_owned_->tree);
    // Input without any element, such as an empty string, counts as an error placed at the end of
    // the text.
    if (document_element().empty()) {
        result.status = status_error;
        result.message = "No document element found";
        result.offset = static_cast<std::ptrdiff_t>(size);
    }
    return result;
}

xml_parse_result xml_document::load_string(const char_t* contents, unsigned int options) {
    return load_buffer(contents, std::strlen(contents), options);
}

// Skips anything at the top level that is not an element and returns the first one that is, or an
// empty handle.
xml_node xml_document::document_element() const {
    for (auto* c = doc_owned_->tree.first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rx::node_element) return {c, doc_owned_.get()};
    }
    return {};
}

// Writes exactly what the tree holds: an XML declaration appears only if one was appended as a
// node.
void xml_document::save(std::ostream& os, const char_t* indent, unsigned int flags, xml_encoding) const {
    Print(os, &doc_owned_->tree, indent, (flags & format_raw) != 0, 0);
}

}  // namespace pugi
