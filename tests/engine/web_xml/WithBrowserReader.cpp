// The browser build's reader, compiled natively under another namespace so that it can sit in
// one program with Debian's pugixml.
#define pugi herdhop_browser_xml
#include "engine/platform/web/xml/PugiRapid.cpp"

#include <sstream>

#include "tests/engine/web_xml/XmlWalk.h"

namespace xmlwalk {
#include "tests/engine/web_xml/XmlWalk.inc"
Walk WithBrowserReader(const std::string& text) { return Run(text); }
}  // namespace xmlwalk
#undef pugi
