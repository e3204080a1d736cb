#pragma once
// The XML reader of the browser build. The native build links Debian's pugixml; Emscripten has no
// such library and Debian ships pugixml only as a native binary, so this header gives the browser
// build the small part of that interface the game uses (parse a buffer, walk elements, attributes
// and text, write a document), on top of the rapidxml parser that ships header-only with Boost.
// Only this build sees it: its include folder is added to the web targets alone.
#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>

namespace boost::property_tree::detail::rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_attribute;
}  // namespace boost::property_tree::detail::rapidxml

namespace pugi {

using char_t = char;

enum xml_node_type { node_null, node_document, node_element, node_pcdata, node_cdata, node_comment, node_pi,
                     node_declaration, node_doctype };
enum xml_encoding { encoding_auto, encoding_utf8 };
enum xml_parse_status { status_ok, status_error };

constexpr unsigned int parse_default = 0;
constexpr unsigned int format_default = 1;
constexpr unsigned int format_raw = 4;

namespace impl {
using Node = boost::property_tree::detail::rapidxml::xml_node<char>;
using Attribute = boost::property_tree::detail::rapidxml::xml_attribute<char>;
struct Doc;
}  // namespace impl

class xml_node;
class xml_text;

class xml_attribute {
public:
    xml_attribute() = default;
    xml_attribute(impl::Attribute* a, impl::Doc* doc) : a_(a), doc_(doc) {}
    explicit operator bool() const { return a_ != nullptr; }
    bool empty() const { return a_ == nullptr; }
    const char_t* name() const;
    const char_t* value() const;
    bool set_value(const char_t* value);
    xml_attribute& operator=(const char_t* value) { set_value(value); return *this; }
    xml_attribute next_attribute() const;
    static xml_attribute Advance(const xml_attribute& a, const char_t*) { return a.next_attribute(); }
    bool operator==(const xml_attribute& o) const { return a_ == o.a_; }
    bool operator!=(const xml_attribute& o) const { return a_ != o.a_; }

private:
    impl::Attribute* a_ = nullptr;
    impl::Doc* doc_ = nullptr;
};

// Iteration over siblings (optionally only the elements of one name), as range-for needs it.
template <class Item>
class xml_range {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = const Item*;
        using reference = const Item&;
        iterator() = default;
        iterator(Item item, const char_t* name) : item_(item), name_(name) {}
        const Item& operator*() const { return item_; }
        const Item* operator->() const { return &item_; }
        iterator& operator++() { item_ = Item::Advance(item_, name_); return *this; }
        bool operator==(const iterator& o) const { return item_ == o.item_; }
        bool operator!=(const iterator& o) const { return !(item_ == o.item_); }

    private:
        Item item_;
        const char_t* name_ = nullptr;
    };
    xml_range(Item first, const char_t* name) : first_(first), name_(name) {}
    iterator begin() const { return iterator(first_, name_); }
    iterator end() const { return iterator(Item(), name_); }

private:
    Item first_;
    const char_t* name_;
};

class xml_node {
public:
    xml_node() = default;
    xml_node(impl::Node* n, impl::Doc* doc) : n_(n), doc_(doc) {}
    explicit operator bool() const { return n_ != nullptr; }
    bool operator!() const { return n_ == nullptr; }
    bool empty() const { return n_ == nullptr; }
    bool operator==(const xml_node& o) const { return n_ == o.n_; }
    bool operator!=(const xml_node& o) const { return n_ != o.n_; }

    xml_node_type type() const;
    const char_t* name() const;
    const char_t* value() const;
    const char_t* child_value() const;
    xml_attribute attribute(const char_t* name) const;
    xml_attribute first_attribute() const;
    xml_node first_child() const;
    xml_node child(const char_t* name) const;
    xml_node next_sibling() const;
    xml_node next_sibling(const char_t* name) const;
    xml_node parent() const;
    xml_range<xml_node> children() const { return {first_child(), nullptr}; }
    xml_range<xml_node> children(const char_t* name) const { return {child(name), name}; }
    xml_range<xml_attribute> attributes() const { return {first_attribute(), nullptr}; }
    xml_text text() const;
    // Offset of the node's markup in the parsed buffer; -1 for nodes made in memory.
    std::ptrdiff_t offset_debug() const;

    xml_node append_child(const char_t* name);
    xml_node append_child(xml_node_type type);
    xml_attribute append_attribute(const char_t* name);
    // The text of a text, comment or declaration node (elements carry none).
    bool set_value(const char_t* value);

    void print(std::ostream& os, const char_t* indent = "\t", unsigned int flags = format_default,
               xml_encoding encoding = encoding_auto, unsigned int depth = 0) const;

    static xml_node Advance(const xml_node& n, const char_t* name) { return name ? n.next_sibling(name) : n.next_sibling(); }

protected:
    impl::Node* n_ = nullptr;
    impl::Doc* doc_ = nullptr;
};

class xml_text {
public:
    explicit xml_text(xml_node element) : element_(element) {}
    const char_t* get() const { return element_.child_value(); }
    const char_t* as_string() const { return get(); }
    bool set(const char_t* value);

private:
    xml_node element_;
};

struct xml_parse_result {
    xml_parse_status status = status_ok;
    std::ptrdiff_t offset = 0;
    const char* message = "No error";
    explicit operator bool() const { return status == status_ok; }
    const char* description() const { return message; }
};

class xml_document : public xml_node {
public:
    xml_document();
    ~xml_document();
    xml_document(const xml_document&) = delete;
    xml_document& operator=(const xml_document&) = delete;

    xml_parse_result load_buffer(const void* contents, std::size_t size, unsigned int options = parse_default,
                                 xml_encoding encoding = encoding_auto);
    xml_parse_result load_string(const char_t* contents, unsigned int options = parse_default);
    xml_node document_element() const;
    void save(std::ostream& os, const char_t* indent = "\t", unsigned int flags = format_default,
              xml_encoding encoding = encoding_auto) const;
    void reset();

private:
    std::unique_ptr<impl::Doc> doc_owned_;
};

}  // namespace pugi
