/*
 * Keeps what the engine needs to work on one archive after another. The context, its listeners and
 * the name list are made once and serve the whole run, while initialize() replaces the options and
 * drops the state of the archive before. It has to run before an archive is opened or saved, since
 * both use the option objects that it creates.
 */
#include "BREVIKC/commands/archive/ZipFile.h"

#include "BREVIKC/commands/Failures.h"

#include "BREVIKC/commands/listeners/ItemListener.h"
#include "BREVIKC/commands/listeners/PasswordListener.h"
#include "BREVIKC/commands/listeners/SplitListener.h"
#include "BREVIKC/console/OperationHeader.h"
#include "BREVIKC/console/progress/ProgressFactory.h"
#include "BREVIKC/options/EngineSetup.h"

#include <Arcavel/VXMultiStream.h>
#include <Arcavel/VXZip.h>

ZipFile::ZipFile(ZipOptions& options)
    : m_options(options), m_context(vxCreateArchiveContext(options.session)), m_nameList(options.listFileName)
{
    const bool logsSecurity = (options.getOptInt32(VX_OPT_LOG_OPTIONS) & LOG_OPTION_SECURITY) ||
                              !vxView(options.getOptString(VX_OPT_AUDIT_LOG_FILE)).empty();
    if (logsSecurity)
        vx_qi<VXArchiveContext2>(m_context)->setFlags(m_context->getFlags() | VX_CONTEXT_ITEM_DETAILS);
    m_context->setFilterListener(vxMake<ItemListener>(options));
    m_context->setPasswordListener(vxMake<PasswordListener>(options));
    m_context->setSplitListener(vxMake<SplitListener>(options));
}

void ZipFile::initialize(ArchiveName name, Existing existing)
{
    closeArchive();
    // Drops a lock handed over earlier, so holdArchive() has to be called after initialize(), not
    // before.
    m_lock.reset();
    m_segmentList.clear();
    m_replacedVolumes.clear();
    m_name = std::move(name);
    m_type = m_name.type;
    m_existing = existing;
    // A self-extractor is a ZIP archive behind its stub; the stub would be written in front of any other format too.
    if (m_options.sfx && m_options.command == CMD_ADD && m_type != VX_ARCHIVE_TYPE_ZIP)
        failCommand(ERR_SFX_CONFLICT, (VXString(L"ArchiveType=") + getArchiveTypeName(m_type, true)).c_str());

    m_archiveOptions = vxCreateArchiveOptions(m_options.archiveType);
    setupArchiveOptions(m_options, *m_archiveOptions);
    m_itemOptions = vxCreateItemOptions(m_options.archiveType);
    setupItemOptions(m_options, *m_itemOptions);
    // Remembered apart because openEditable() rewrites this flag at each opening: after a stream
    // has set it, a regular file read next would otherwise stay sequential too.
    m_alwaysSequential = m_archiveOptions->getFlags() & VX_ARCHIVE_OPTION_SEQUENTIAL;
}

void ZipFile::printHeader(VXCSTR path, bool exists, VXUINT32 detectFlags) const
{
    printHeaderInfo(m_options.command, path, m_type, m_archiveOptions, m_itemOptions, exists, detectFlags);
}

void ZipFile::attachReporter(VXCSTR path, VX_ARCHIVE_TYPE type)
{
    // The context outlives the reporter, so the one of the archive before would go on receiving
    // progress.
    if (m_reporter)
        m_context->removeProgressListener(m_reporter);
    m_reporter = createProgressReporter(m_options.command, type, path);
    m_context->addProgressListener(m_reporter);
}

bool ZipFile::hasTimestamp() const
{
    // An archive without this interface gives null here and counts as having no time-stamp.
    const auto* evidence = vx_qi<VXZipEvidenceRecord>(m_archive);
    return evidence && evidence->getTimestampCount() > 0;
}

const std::vector<VXString>& ZipFile::getSegmentList()
{
    // Only initialize() clears the list, so ask first when the archive is saved and still open;
    // later calls need no archive.
    if (!m_segmentList.empty())
        return m_segmentList;
    auto* segments = vx_qi<VXMultiStream>(m_archive);
    if (!segments || m_archive->getSegmentCount() < 2)
        return m_segmentList = {name()};
    for (VXUINT32 index = 0; index < m_archive->getSegmentCount(); ++index) {
        // An archive that has only been read knows the names of the segments that it has opened.
        VXCSTR segment = segments->getSegmentName(index);
        // A segment that yields no name even after opening is left out, so three segments may give
        // two names.
        if (segment || (segments->openSegment(index) && (segment = segments->getSegmentName(index))))
            m_segmentList.emplace_back(segment);
    }
    return m_segmentList;
}
