/*
 * Pins down how XML elements are found, edited, detached, copied and saved. Each test parses a
 * short document, works on it through element handles and compares the text that comes out.
 */
#include "support/Testing.h"

#include <Arcavel/VXXML.h>

namespace {

TEST(XMLElement, FindsByWholeNames)
{
    const auto document = vxCreateXMLDocument("<a><program_args>1</program_args><program>2</program></a>");
    // "program_args" comes first, so a search that matched only the beginning of a name would
    // return "1". A slash at the end of the path is accepted.
    EXPECT_STREQ(document->findElement("a/program/")->getText(), "2");
    EXPECT_STREQ(document->addElement("a/program", true)->getText(), "2");
    // In turn: the mere beginning of a name, a leading slash, no name at all, and an empty step.
    for (const char* path : {"a/prog", "/a", "", "a//program"})
        EXPECT_FALSE(document->findElement(path)) << path;
}

TEST(XMLElement, EditsAttributesAndTheFirstText)
{
    const auto document = vxCreateXMLDocument("<a empty='' n=0x1F bad=-1>one<b/>two</a>");
    const auto element = document->getElement(0);
    // An empty value reads as null, so only findAttribute() tells it from a missing attribute.
    EXPECT_EQ(element->getAttributeValue("empty"), nullptr);
    EXPECT_TRUE(element->findAttribute("empty"));
    // 0x1F is 16 + 15 = 31, while "-1" is no unsigned number and yields the default of 7.
    EXPECT_EQ(element->getAttributeUINT32("n", 7), 31u);
    EXPECT_EQ(element->getAttributeUINT32("bad", 7), 7u);

    // In base 8 the value 8 is written "010", and the attribute keeps its place before "markup".
    element->addAttributeUINT32("n", 8, 8);
    element->addAttribute("markup", "\"/><evil a='");
    EXPECT_TRUE(element->removeAttribute("bad"));
    EXPECT_FALSE(element->removeAttribute("bad"));
    element->setText("</a>");
    EXPECT_EQ(document->toString(false),
              R"(<a empty="" n="010" markup="&quot;/&gt;&lt;evil a=&apos;">&lt;/a&gt;<b/>two</a>)");
}

TEST(XMLElement, ViewsOutliveWhatHappensToTheDocument)
{
    VXXMLElementPtr document = vxCreateXMLDocument("<a><b x=1/><c/><d/></a>");
    const auto parent = document->findElement("a");
    const auto removed = parent->findElement("b");
    const auto twin = parent->findElement("b");
    EXPECT_TRUE(twin->getParent()->isSameElement(parent));

    removed->remove();
    // The handle that removed the element is now empty, so this has no effect: the twin still
    // prints only x at the end.
    removed->addAttribute("y", "2");
    EXPECT_EQ(removed->getName(), nullptr);
    EXPECT_FALSE(twin->getParent());

    parent->findElement("c")->clear();
    EXPECT_EQ(parent->getElementCount(), 1u);
    EXPECT_STREQ(parent->getElement(0)->getName(), "d");
    EXPECT_EQ(document->toString(false), "<a><d/></a>");

    document.release();
    EXPECT_EQ(twin->toString(false), "<b x=\"1\"/>");
}

TEST(XMLElement, CopiesEverythingButCommentsAndLaterTexts)
{
    const auto source = vxCreateXMLDocument("<a x=1 y>t<!--c--><b z=2>u</b>later</a>");
    const auto target = vxCreateXMLDocument(nullptr);
    target->append(source->getElement(0));
    EXPECT_EQ(target->toString(false), R"(<a x="1" y="">t<b z="2">u</b></a>)");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, target->append(nullptr));
}

TEST(XMLElement, BlobsStayWithinTheirSize)
{
    char buffer[] = "########";
    // The answer is the full size, 9 characters and a terminator, though only 5 bytes are written:
    // "<abc" and its terminator. The sixth byte must stay '#'.
    EXPECT_EQ(vxCreateXMLDocument("<abcdef/>")->save(buffer, 5, false), 10u);
    EXPECT_EQ(std::string(buffer, 6), std::string("<abc\0#", 6));
    EXPECT_EQ(vxCreateXMLDocument("")->save(nullptr, 0, true), 0u);

    // The size counts the terminator: 4 characters and a zero make 5, and a blob of 4 is refused
    // for lacking it.
    EXPECT_TRUE(vxParseXMLBlob("<a/>", 5));
    EXPECT_FALSE(vxParseXMLBlob("<a/>", 4));
}

} // namespace
