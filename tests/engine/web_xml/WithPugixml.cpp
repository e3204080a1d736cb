/*
 * Compiles the shared walk against pugixml, giving the result to compare with.
 */
#include <pugixml.hpp>

#include <sstream>

#include "tests/engine/web_xml/XmlWalk.h"

namespace xmlwalk {
#include "tests/engine/web_xml/XmlWalk.inc"
Walk WithPugixml(const std::string& text) { return Run(text); }
}  // namespace xmlwalk
