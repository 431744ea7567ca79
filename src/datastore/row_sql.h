#pragma once
// The write statements that treat a file's t_file row and its t_content text as one: the file
// service's moves and deletes and the indexer's renames apply the same ones.
#include <cstdint>
#include <string>
#include <vector>

#include "datastore/common_sql.h"

namespace quorvel::datastore {

// Gives the row of old_id and its text the id new_id, with the new file_name and modify_time;
// whatever rows new_id had before go first.
inline std::vector<CommonSQL> MoveRowSqls(const std::string& old_id, const std::string& new_id,
                                          const std::string& file_name, std::int64_t modify_time) {
  return {{"delete from t_file where id = ?", {new_id}},
          {"update t_file set id = ?, file_name = ?, modify_time = ? where id = ?",
           {new_id, file_name, modify_time, old_id}},
          {"delete from t_content where id = ?", {new_id}},
          {"update t_content set id = ? where id = ?", {new_id, old_id}}};
}

// Removes the row of id and its text.
inline std::vector<CommonSQL> DeleteRowSqls(const std::string& id) {
  return {{"delete from t_file where id = ?", {id}}, {"delete from t_content where id = ?", {id}}};
}

}  // namespace quorvel::datastore
