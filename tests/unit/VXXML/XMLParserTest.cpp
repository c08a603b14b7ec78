/*
 * Feeds literal texts to parseXML and compares either the tree or the error that comes back. Trees
 * are compared through writeXML in its compact form, so a case passes only if parser and writer
 * agree. The cases stand in tables walked by a loop, and each expectation prints the text it
 * failed on. Nesting depth and indented output have tests of their own.
 */
#include "VXXML/XMLParser.h"
#include "VXXML/XMLWriter.h"
#include "support/Testing.h"

namespace {

// Writes opening tags and no closing ones, so nested(2) is "<a><a>" and every element is still
// open where the text ends.
std::string nested(unsigned depth)
{
    std::string text;
    while (depth-- > 0)
        text += "<a>";
    return text;
}

TEST(XMLParser, ReadsWhatHandEditedFilesHold)
{
    struct Case {
        const char* text;
        const char* compact;
        bool cutShort = false; ///< The text ends inside a tag or an element.
    };
    // An element left open is closed for the reader: "<a><b>dropped at the end" becomes
    // "<a><b/></a>" and loses its trailing text. An end tag without a partner at the top level
    // stops the reading, which does not count as cut short.
    const Case cases[] = {
        {"", ""},
        {"<a/> <b></b>", "<a/><b/>"},
        {"<a><b>x</a><c/>", "<a><b>x</b></a><c/>"},
        {"<a><b>dropped at the end", "<a><b/></a>", true},
        {"<a x='1' y=", "<a x=\"1\"/>", true},
        {"<a/></stray><unread", "<a/>"},
        {"<a/ >x< !--/>", "< a/ >x< !-- /></ a/ >", true},
        {"<ab><a></ab><c/>", "<ab><a/></ab><c/>"},
        {"<a></a\r\n><b/>", "<a/><b/>"},
        {"<a flag x = bare y='1 \"2\"' z=\"\" path=a/b/>",
         R"(<a flag="" x="bare" y="1 &quot;2&quot;" z="" path="a/b"/>)"},
        {"<a>\n  two  words = 'so' \n</a>", "<a>two  words = &apos;so&apos;</a>"},
        {"<a>&lt;&amp;lt;&gt; R&D &#38;</a>", "<a>&lt;&amp;lt;&gt; R&amp;D &amp;#38;</a>"},
        {"\xEF\xBB\xBF<?xml version='1.0'?><a/>", "<?xml version='1.0'?><a/>"},
        {"<!DOCTYPE a><a><!-- <b> & --><!----><![CDATA[&amp;<]]><PRE>'</PRE><pre/></a>",
         "<!DOCTYPE a><a><!-- <b> & --><!----><![CDATA[&amp;<]]><PRE>'</PRE><pre/></a>"},
    };
    for (const Case& each : cases) {
        const XMLParseResult result = parseXML(each.text);
        // The root is dereferenced next, so a failed parse has to end the test here.
        ASSERT_TRUE(result.root) << each.text << ": " << xmlErrorText(result.error);
        EXPECT_EQ(writeXML(*result.root, false), each.compact) << each.text;
        EXPECT_EQ(result.cutShort, each.cutShort) << each.text;
    }
}

TEST(XMLParser, ReportsErrorsWithTheirPosition)
{
    struct Case {
        const char* text;
        XMLError error;
        size_t line;
        size_t column;
    };
    const Case cases[] = {
        {"<>", XMLError::MissingStartTagName, 1, 3},       {"<a></a b>", XMLError::MissingEndTagName, 1, 9},
        {"<a x=\"1>\nz", XMLError::UnmatchedQuote, 2, 2},  {"<a>\n</b>", XMLError::UnmatchedEndTag, 2, 5},
        {"<a><b></ab>", XMLError::UnmatchedEndTag, 1, 12}, {"<!-- open", XMLError::UnmatchedEndTag, 1, 5},
        {"<a>1 > 0</a>", XMLError::UnexpectedToken, 1, 7}, {"<a x=>", XMLError::UnexpectedToken, 1, 7},
        {"<a \"x\">", XMLError::UnexpectedToken, 1, 7},    {"<a><", XMLError::InvalidTag, 1, 5},
    };
    for (const Case& expected : cases) {
        const XMLParseResult result = parseXML(expected.text);
        EXPECT_FALSE(result.root) << expected.text;
        EXPECT_EQ(std::tie(result.error, result.line, result.column),
                  std::tie(expected.error, expected.line, expected.column))
            << expected.text;
    }
}

TEST(XMLParser, RefusesNestingThatWouldExhaustTheStack)
{
    // 256 open elements are the deepest nesting accepted, and one more is already an error.
    EXPECT_TRUE(parseXML(nested(256)).root);
    EXPECT_EQ(parseXML(nested(257)).error, XMLError::UnexpectedToken);
    EXPECT_EQ(parseXML(nested(1'000'000)).error, XMLError::UnexpectedToken);
}

TEST(XMLWriter, IndentsTextsLikeTheTagsOfTheirElement)
{
    // A text or comment gets the indent of the tags around it: "u" has one tab because "<b>" has
    // one.
    EXPECT_EQ(writeXML(*parseXML("<a x=1>t<b>u<!--c--></b><c/></a>").root, true),
              "<a x=\"1\">\nt\n\t<b>\n\tu\n\t<!--c-->\n\t</b>\n\t<c/>\n</a>\n");
}

} // namespace
