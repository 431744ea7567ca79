#pragma once
// The schema of every category database (schema.sql, embedded at build time).
namespace quorvel::datastore {

const char* SchemaSql();

}  // namespace quorvel::datastore
