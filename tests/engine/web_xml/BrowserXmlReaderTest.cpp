// The browser build reads XML with its own small reader (pugixml's interface over rapidxml). The
// game's XML (the table list, the stage descriptions, the server's user data) must read exactly
// as Debian's pugixml reads it on the desktop: the same nodes, text, attributes, offsets and
// errors, and the same written document.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/engine/web_xml/XmlWalk.h"

namespace {

struct Case {
    const char* name;
    std::string text;
};

std::string ReadPackaged(const char* rel) {
    std::ifstream in(std::string(HERDHOP_BINARY_DIR) + "/package/" + rel, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(BrowserXmlReader, ReadsAsPugixmlDoes) {
    const Case cases[] = {
        {"table list", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Tables>\n  <Group>\n    <Table>QuestList</Table>\n"
                       "    <Table>ChaList</Table>\n  </Group>\n</Tables>\n"},
        {"byte order mark", "\xEF\xBB\xBF<Tables><Table>A</Table></Tables>"},
        {"entities and attributes", "<user_data><User_Info Id=\"1\" Nick=\"a&amp;b &lt;c&gt; &quot;d&quot;\" "
                                    "Info='{&quot;k&quot;:[1]}'/><x>&#65;&#x42;</x></user_data>"},
        {"text around elements", "<a>  lead <b>in</b> tail  </a>"},
        {"cdata and comments", "<a><!-- note --><![CDATA[<raw> & ]]><b/></a>"},
        {"empty document", ""},
        {"blank document", "  \n  "},
        {"unclosed element", "<a><b></a>"},
        {"garbage", "not xml at all"},
        {"stage description", ReadPackaged("World/Stage_1.xml")},
        {"theme", ReadPackaged("World/Theme_2.xml")},
        {"animals", ReadPackaged("World/Animals.xml")},
        {"packaged table list", ReadPackaged("XML/Tables")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xmlwalk::Walk want = xmlwalk::WithPugixml(c.text);
        const xmlwalk::Walk got = xmlwalk::WithBrowserReader(c.text);
        EXPECT_EQ(got.ok, want.ok);
        EXPECT_EQ(got.tree, want.tree);
        EXPECT_EQ(got.inner, want.inner);
        EXPECT_EQ(got.saved, want.saved);
    }
}

TEST(BrowserXmlReader, PackagedFilesAreThere) {
    // The comparison above is only as good as its inputs: the packaged files must have been read.
    EXPECT_NE(ReadPackaged("XML/Tables").find("<Tables>"), std::string::npos);
    EXPECT_FALSE(ReadPackaged("World/Stage_1.xml").empty());
}

}  // namespace
