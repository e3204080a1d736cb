#pragma once
// One text for what an XML reader saw: every node's type, name, value, attributes and offset,
// depth first, or the parse error. The same walk is compiled once against Debian's pugixml and
// once against the browser build's reader, so the two can be compared.
#include <string>

namespace xmlwalk {

struct Walk {
    bool ok = false;
    std::string tree;     // one line per node
    std::string inner;    // each element's children printed raw, as the table list reads them
    std::string saved;    // a document built in memory and saved with indentation
};

Walk WithPugixml(const std::string& text);
Walk WithBrowserReader(const std::string& text);

}  // namespace xmlwalk
