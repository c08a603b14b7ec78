#include "zip/records/ZipCentralExtraData.h"

#include "zip/records/ZipExtraField.h"
#include "zip/records/ZipFormat.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteWriter.h>

#include <algorithm>

void ZipCentralExtraData::addExtraField(VXUINT16 id, VXBytes data)
{
    VX_RAISE_IF(!vxAddExtraField(m_block, id, data, ZIP_EXTRA_ARCHIVE), VX_E_ZIP_EXTRA_TOO_LARGE, "pNew == NULL");
}

void ZipCentralExtraData::appendExtraField(VXUINT16 id, VXBytes data)
{
    VX_RAISE_IF(!vxAppendExtraField(m_block, id, data, ZIP_EXTRA_ARCHIVE), VX_E_ZIP_EXTRA_TOO_LARGE, "pNew == NULL");
}

void ZipCentralExtraData::delExtraField(VXUINT16 id)
{
    vxDelExtraField(m_block, id, ZIP_EXTRA_ARCHIVE);
}

std::optional<VXBytes> ZipCentralExtraData::findExtraField(VXUINT16 id) const
{
    return vxGetExtraFieldData(id, m_block, ZIP_EXTRA_ARCHIVE);
}

VXUINT32 ZipCentralExtraData::load(const void* data, VXUINT32 size, VXUINT32)
{
    m_block = VXBuffer(data ? vxBytes(data, size) : VXBytes());
    return m_block.size();
}

VXUINT32 ZipCentralExtraData::save(void* data, VXUINT32 room, VXUINT32) const
{
    if (data && room >= m_block.size())
        std::ranges::copy(m_block, static_cast<LPBYTE>(data));
    return m_block.size();
}

VXUINT32 ZipCentralExtraData::read(VXStream* pStream, VXUINT32 size)
{
    VX_RAISE_IF(!pStream || size == 0, VX_E_INVALID_PARAMETER);
    m_block.release();
    return vxZipReadInto(m_block, pStream, size) ? size : m_block.size();
}

VXUINT32 ZipCentralExtraData::write(VXStream* pStream) const
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    if (m_block.isEmpty())
        return 0;

    VXBuffer record;
    ByteWriter(record).u32le(ZIP_CENTRAL_EXTRA_DATA_SIG).u32le(m_block.size()).bytes(m_block);
    vxWriteFully(pStream, record);
    return record.size();
}
