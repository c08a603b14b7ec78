#pragma once

// What the handlers of options are made of.

#include "BREVIKC/console/MessageIds.h"
#include "BREVIKC/options/ProcessOption.h"
#include "BREVIKC/options/ValueParsers.h"
#include "BREVIKC/options/ZipOptions.h"

#include <functional>

/// Changes the settings as an option asks. `value` is null when there is none, as always for a negated form.
/// Returns 0 or the number of an error.
using OptionHandler = VXUINT32 (*)(ZipOptions& options, const char* value);

struct OptionEntry {
    OptionId id;
    OptionHandler apply;
    OptionHandler undo = nullptr; ///< For the negated form.
};

using OptionFamily = std::span<const OptionEntry>;

/// Whether a setting may change. If it is `locked` it may not, and the user is warned if `option` would change it.
bool policyAllows(OptionId option, bool locked, bool wouldChange);

/// Stores a number in the option data as far as `policyAllows`.
void storeUnlessLocked(ZipOptions& options, OptionId option, bool locked, VX_OPTION_ID id, VXUINT32 value);

/// Whether a passphrase or a recipient may be given, whichever the switch `kind` stands for. Warns when not.
bool policyAllowsKeyKind(const ZipOptions& options, OptionId option, VX_OPTION_ID kind);

/// Switches that kind of key off, and encryption with it unless the other kind is in use; both as the policy allows.
void dropKeyKind(ZipOptions& options, VX_OPTION_ID kind, bool otherKindInUse);

/// The file that a value names by beginning with the list character.
std::optional<VXString> listFileOf(const ZipOptions& options, const char* value);

/// Hands `take` the value itself, or each line of the list file that it names.
void forEachValue(const ZipOptions& options, OptionId option, const char* value,
                  const std::function<void(const char*)>& take);

/// The same for the options whose list files may not name further ones: such lines are passed over.
void forEachName(const ZipOptions& options, OptionId option, const char* value, bool report,
                 const std::function<void(const char*)>& take);

/// Looks `value` up into `result`, which keeps what it has when there is no value.
template <class Result>
VXUINT32 readKeyword(const char* value, KeywordTable table, Result& result)
{
    auto found = static_cast<VXUINT32>(result);
    const VXUINT32 status = value ? vxSearchOption(value, table, found) : 0;
    result = static_cast<Result>(found);
    return status;
}

/// @name Handlers for the options that need no code of their own
/// @{

/// Runs the handlers in order, until one fails.
template <OptionHandler... Steps>
VXUINT32 sequence(ZipOptions& options, const char* value)
{
    VXUINT32 status = 0;
    (void)(... || (status = Steps(options, value)));
    return status;
}

/// Fails with `Error` when there is no value.
template <OptionHandler Handler, MessageId Error = ERR_MISSING_SUB_OPTION>
VXUINT32 required(ZipOptions& options, const char* value)
{
    return value ? Handler(options, value) : VXUINT32{Error};
}

/// Does nothing when there is no value.
template <OptionHandler Handler>
VXUINT32 ifValue(ZipOptions& options, const char* value)
{
    return value ? Handler(options, value) : 0;
}

/// Does nothing, and says nothing, when the policy holds that lock.
template <VX_LOCK Lock, OptionHandler Handler>
VXUINT32 unlessLocked(ZipOptions& options, const char* value)
{
    return options.isLocked(Lock) ? 0 : Handler(options, value);
}

/// Hands the value to another option.
template <OptionId Id>
VXUINT32 processAs(ZipOptions& options, const char* value)
{
    return processOption(options, Id, value);
}

/// Gives a plain setting a fixed value.
template <auto Field, auto Value>
VXUINT32 assign(ZipOptions& options, const char*)
{
    options.*Field = Value;
    return 0;
}

/// Gives a plain setting the option's value, or empties it.
template <auto Field>
VXUINT32 assignText(ZipOptions& options, const char* value)
{
    options.*Field = std::remove_reference_t<decltype(options.*Field)>(value ? value : "");
    return 0;
}

/// Gives a plain setting the keyword's value, or `Default` when there is no keyword.
template <auto Field, const auto& Table, auto Default>
VXUINT32 assignKeyword(ZipOptions& options, const char* value)
{
    options.*Field = Default;
    return readKeyword(value, Table, options.*Field);
}

/// Applies a list of keywords to the bits of a plain setting.
template <auto Field, const auto& Table>
VXUINT32 assignBits(ZipOptions& options, const char* value)
{
    return combineKeywords(value, Table, options.*Field);
}

/// The same four for the option data.
template <VX_OPTION_ID Id, VXUINT32 Value>
VXUINT32 store(ZipOptions& options, const char*)
{
    options.setOptInt32(Id, Value);
    return 0;
}

template <VX_OPTION_ID Id>
VXUINT32 storeText(ZipOptions& options, const char* value)
{
    options.setOptString(Id, value ? VXString(value).c_str() : nullptr);
    return 0;
}

template <VX_OPTION_ID Id, const auto& Table, VXUINT32 Default = 0>
VXUINT32 storeKeyword(ZipOptions& options, const char* value)
{
    VXUINT32 number = Default;
    if (const VXUINT32 status = readKeyword(value, Table, number))
        return status;
    options.setOptInt32(Id, number);
    return 0;
}

template <VX_OPTION_ID Id, const auto& Table>
VXUINT32 storeBits(ZipOptions& options, const char* value)
{
    VXUINT32 bits = options.getOptInt32(Id);
    if (const VXUINT32 status = combineKeywords(value, Table, bits))
        return status;
    options.setOptInt32(Id, bits);
    return 0;
}

/// Returns settings of the option data to their defaults, but for those that the policy has locked.
template <VX_OPTION_ID... Ids>
VXUINT32 restore(ZipOptions& options, const char*)
{
    for (const VX_OPTION_ID id : {Ids...}) {
        if (!options.isOptLocked(id))
            options.resetOpt(id);
    }
    return 0;
}

/// Sets a switch that is both a plain setting and in the option data.
template <auto Field, VX_OPTION_ID Id, bool On>
inline constexpr OptionHandler setBoth = sequence<assign<Field, On>, store<Id, On>>;
/// @}
