/*
 * Writes the header first, hands out the output stream itself for the data, and adds the data
 * descriptor at commit.
 */
#include "zip/write/ZipStreamedSink.h"

#include "zip/write/ZipCreateItemData.h"
#include "zip/write/ZipOutput.h"

VXStream* ZipStreamedSink::begin()
{
    ZipArchiveItem& item = *m_data.item;
    item.setGeneralFlags(item.getGeneralFlags() | ZIP_FLAG_DATA_DESCRIPTOR);
    item.setVersion(ZIP_VERSION_DEFAULT);

    const VXUINT64 expectedSize = item.getSize();
    // The size is zero only while the header is written; the expected one is restored afterwards.
    item.setSize(0);
    m_output.beginEntry(m_data, ZIP_HEADER_FULL_ZIP64);
    item.setSize(expectedSize);
    return &m_output.stream();
}

void ZipStreamedSink::commit()
{
    m_data.item->writeDataDescriptor(&m_output.stream());
}
