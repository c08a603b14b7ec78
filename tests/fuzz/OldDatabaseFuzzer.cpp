/*
 * Parses the input as an SQLite 2 file, and walks the certificate and CRL tables of each known
 * store that it holds, asking for two columns.
 */
#include "certs/database/DatabaseSchema.h"
#include "certs/database/SQLite2File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const SQLite2File file{VXBuffer({data, size})};
        for (const StoreTables& store : VX_DATABASE_STORES) {
            for (const char* table : {store.certificates, store.crls}) {
                if (file.hasTable(table))
                    file.forEachRow(table, {"Type", "PubKeyHash"}, [](const SQLite2File::Row&) {});
            }
        }
        // Reached only when no row walk above threw.
        file.checkWhole();
    } catch (const VXException&) {
    }
    return 0;
}
