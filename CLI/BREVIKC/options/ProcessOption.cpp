#include "BREVIKC/options/ProcessOption.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr const OptionFamily* kFamilies[] = {
    &kCommandOptions,    &kSelectionOptions, &kArchiveOptions, &kItemOptions,    &kCompressionOptions,
    &kEncryptionOptions, &kRecipientOptions, &kSigningOptions, &kServerOptions,  &kMailOptions,
    &kSfxOptions,        &kOutputOptions,    &kRunOptions,     &kRetiredOptions,
};

OptionHandler findHandler(OptionId id)
{
    for (const OptionFamily* family : kFamilies) {
        for (const OptionEntry& entry : *family) {
            if (entry.id == withoutNegation(id))
                return isNegated(id) ? entry.undo : entry.apply;
        }
    }
    return nullptr;
}

} // namespace

VXUINT32 processOption(ZipOptions& options, OptionId id, const char* value)
{
    options.setOptionSpecified(id);
    if (const OptionHandler handler = findHandler(id))
        return handler(options, isNegated(id) ? nullptr : value);
    printInvalidOption(id);
    return 0;
}

void printInvalidOption(OptionId id)
{
    printFormat(L"***  Invalid option for this platform: - %1!s!\n***  Ignoring invalid option.\n\n",
                getOptionName(id));
}
