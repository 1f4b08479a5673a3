#pragma once

// Listings of a row's first column. Records stored as compact JSON: a row that does not read (its value is not
// text, or not the record) is left out silently, since one damaged row must never hide all the others.

#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "core/sqlite.h"

namespace velmora {

template <class Record, class... Params>
Result<std::vector<Record>> readable_json_rows(Database& db, std::string_view sql, const Params&... params) {
  auto rows = VL_TRY(db.query(sql, params...));
  std::vector<Record> records;
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    const auto json = row.get<std::string>(0);
    if (!json) return {};
    auto record = parse_record<Record>(*json);
    if (record) records.push_back(std::move(*record));
    return {};
  }));
  return records;
}

// A record with the account that owns its row.
template <class Record>
struct OwnedRecord {
  std::string account;
  Record record;
};

// Rows of two columns, the owner (which must be text) and the record's JSON; a record that does not read is left
// out as above.
template <class Record, class... Params>
Result<std::vector<OwnedRecord<Record>>> owned_json_rows(Database& db, std::string_view sql, const Params&... params) {
  auto rows = VL_TRY(db.query(sql, params...));
  std::vector<OwnedRecord<Record>> records;
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    auto account = VL_TRY(row.get<std::string>(0));
    const auto json = row.get<std::string>(1);
    if (!json) return {};
    auto record = parse_record<Record>(*json);
    if (record) records.push_back({std::move(account), std::move(*record)});
    return {};
  }));
  return records;
}

// The first column of every row, each of which must be text (owner lists, say).
template <class... Params>
Result<std::vector<std::string>> text_rows(Database& db, std::string_view sql, const Params&... params) {
  auto rows = VL_TRY(db.query(sql, params...));
  std::vector<std::string> values;
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    auto value = VL_TRY(row.get<std::string>(0));
    values.push_back(std::move(value));
    return {};
  }));
  return values;
}

}  // namespace velmora
