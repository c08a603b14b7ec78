#pragma once

#include <Arcavel/VXTypes.h>

/// The identifiers that `VXObject::getInterface` answers. Each is unique across the system.
/// A name ending in _IMPL identifies the class behind the interface of the same name.
enum VX_IID : VXUINT32 {
    // Core types and streams
    VX_IID_HASH = 22,
    VX_IID_HASH_STREAM = 23,
    VX_IID_STREAM = 32,
    VX_IID_PERSIST_MEMORY = 35,
    VX_IID_STRING_OBJECT = 52,
    VX_IID_MULTI_STREAM = 58,
    VX_IID_SPECIFY_CONTEXT = 66,
    VX_IID_DETACHABLE_SOURCE = 83,
    VX_IID_BUFFERED_STREAM = 109,
    VX_IID_EOL_TRANSLATION_STREAM = 134,
    VX_IID_FILTERED_STREAM = 140,
    VX_IID_HASH_STREAM_IMPL = 144,
    VX_IID_LINE_STREAM = 146,
    VX_IID_MEMORY_STREAM = 147,
    VX_IID_MULTI_STREAM_IMPL = 149,
    VX_IID_PROGRESS_STREAM = 152,
    VX_IID_BLOCK_STREAM = 200,
    VX_IID_SELECT_STREAM = 201,
    VX_IID_EXTRACT_ARCHIVE_ITEM_STREAM = 202,

    // File system
    VX_IID_ITEM_FILTER = 39,
    VX_IID_FILE_SEARCH = 42,
    VX_IID_FILE_SYSTEM = 59,
    VX_IID_FILE_SYSTEM2 = 65,
    VX_IID_FILE_SYSTEM3 = 82,
    VX_IID_FILE_STREAM = 139,
    VX_IID_EXTRA_STAT = 190,
    VX_IID_FILE_SYSTEM_IMPL = 199,
    VX_IID_FILE_STREAM_IMPL = 390,

    // Object model and session

    // Compression

    // Cryptography and certificates

    // Archive engine
    VX_IID_CREATE_ARCHIVE = 10,
    VX_IID_CREATE_ARCHIVE_FILE = 11,
    VX_IID_DELAY_ARCHIVE = 18,
    VX_IID_DATA_LINK = 19,
    VX_IID_EXTRACT_ARCHIVE = 20,
    VX_IID_EXTRACT_ARCHIVE_FILE = 21,
    VX_IID_SFX_ENGINE = 31,
    VX_IID_DATA_LINK2 = 71,
    VX_IID_CREATE_ARCHIVE_IMPL = 118,
    VX_IID_DATA_LINK_ARCHIVE = 124,
    VX_IID_DATA_LINK_FILE = 125,
    VX_IID_DATA_LINK_MONIKER = 126,
    VX_IID_DELAY_ARCHIVE_ITEM = 133,
    VX_IID_EXTRACT_ARCHIVE_IMPL = 137,
    VX_IID_ZIP_CREATE_ARCHIVE = 166,
    VX_IID_LINK_NODE_MAP = 188,
    VX_IID_DATA_LINK_EX = 217,
    VX_IID_ZIP_VOLUMES = 500,
    VX_IID_EXTRACTED_LINKS = 501,

    // ZIP

    // Other formats
    VX_IID_TAR_ARCHIVE_ITEM = 159,

    // Options
};
