#pragma once
// Every record of 书签列表 in a db1.mdb, all seven positions, read through a store of its own.

#include "store/record_set_store.h"
#include "text/codepage.h"

#include <string>
#include <vector>

namespace veltrane::test {

inline std::vector<std::vector<Text>> ReadShelfRecords(const std::string& db1) {
    RecordSetStore store;
    store.Connect(db1);
    store.OpenTable(Gb("书签列表"));
    std::vector<std::vector<Text>> records;
    for (int i = 0; i < store.RecordCount(); ++i, store.MoveNext()) {
        std::vector<Text> record;
        for (int p = 0; p < 7; ++p)
            record.push_back(store.ReadText(p));
        records.push_back(record);
    }
    return records;
}

} // namespace veltrane::test
