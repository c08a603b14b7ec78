#include "FuzzFolder.h"
#include "VXXML/XMLParser.h"
#include "VXXML/XMLWriter.h"
#include "options/PolicyData.h"

#include <Arcavel/VXCLIOptionData.h>
#include <Arcavel/VXGUIOptionData.h>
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

/// Both programs' sets must read back what they wrote.
template <class Options>
void checkOptions(const Options& options, const std::string& text)
{
    options->load(text.c_str(), static_cast<VXUINT32>(text.size() + 1), 0);
    const VXBuffer saved = options->saveToBuffer();
    if (options->load(saved.base(), saved.size(), 0) != saved.size())
        std::abort();
}

/// A policy text as the policy of either program reads it, applied to a fresh set of that program.
void checkPolicy(VXSession* session, XMLNode& root, const std::string& text)
{
    if (!root.findElement("policy"))
        return;
    const VXXMLElementPtr document = vxCreateXMLDocument(text.c_str());
    const auto command = vxMake<PolicyData>(session, VX_OPTION_TYPE_CLI);
    if (document && command->loadXML(document, 0))
        command->apply(vxCreateCLIOptionData(session), 0);
    const auto graphical = vxMake<PolicyData>(session, VX_OPTION_TYPE_GUI);
    if (document && graphical->loadXML(document, 0))
        graphical->apply(vxCreateGUIOptionData(session), 0);
}

} // namespace

/// The input is an options file, or the text of a policy.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    vxKeepToFuzzFolder();
    vxInitLocale();
    const std::string text = std::string(data, data + size).c_str();
    if (const XMLNode::Ptr root = parseXML(text).root) {
        checkRewriting(*root);
        const auto session = vxCreateSession();
        if (root->findElement("brevik")) {
            checkOptions(vxCreateCLIOptionData(session), text);
            checkOptions(vxCreateGUIOptionData(session), text);
        }
        checkPolicy(session, *root, text);
    }
    return 0;
}
