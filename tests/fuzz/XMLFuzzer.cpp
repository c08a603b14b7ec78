#include "VXXML/XMLParser.h"
#include "VXXML/XMLWriter.h"

#include <Arcavel/VXCLIOptionData.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

#include <cstdlib>

namespace {

/// Whatever was read must be written so that it reads again, and without growing each time.
void checkRewriting(const XMLNode& root)
{
    const std::string written = writeXML(root, true);
    const XMLNode::Ptr reread = parseXML(written).root;
    if (!reread || writeXML(*reread, true).size() > written.size())
        std::abort();
}

void checkOptions(const std::string& text)
{
    const auto options = vxCreateCLIOptionData(vxCreateSession());
    options->load(text.c_str(), static_cast<VXUINT32>(text.size() + 1), 0);
    const VXBuffer saved = options->saveToBuffer();
    if (options->load(saved.base(), saved.size(), 0) != saved.size())
        std::abort();
}

} // namespace

/// The input is an options file.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    vxInitLocale();
    const std::string text = std::string(data, data + size).c_str();
    if (const XMLNode::Ptr root = parseXML(text).root) {
        checkRewriting(*root);
        if (root->findElement("brevik"))
            checkOptions(text);
    }
    return 0;
}
