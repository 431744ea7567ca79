-- The schema of every category database; mkstores creates each file from this text.
-- The service itself creates only the indexes that stores made before them lack
-- (datastore/upgrades.cc).

CREATE TABLE t_file (
  id TEXT UNIQUE NOT NULL,                         -- cleaned full path
  internal_id INTEGER PRIMARY KEY AUTOINCREMENT,   -- increasing, never reused: used for paging
  file_name TEXT,
  modify_time INTEGER,                             -- Unix seconds
  size INTEGER,                                    -- bytes
  ext TEXT,
  md5 TEXT DEFAULT '',
  content_status INTEGER DEFAULT 0,
  duplicate INTEGER DEFAULT 0,
  tags TEXT DEFAULT ''
);
CREATE INDEX t_file_size ON t_file(size);
-- Newest first, as searches read: a page of a common term stops after its rows instead of
-- sorting every match, and name and folder terms are tested on the index alone. Stores made
-- before it get it when opened (datastore/upgrades.cc holds the same statement).
CREATE INDEX t_file_newest ON t_file(modify_time, internal_id, file_name, id);

CREATE TABLE t_content (
  id TEXT UNIQUE,                                  -- the t_file id whose text this is
  rid INTEGER PRIMARY KEY AUTOINCREMENT,
  content TEXT
);

-- The full-text index over t_content.content; its rowid is t_content.rid. The triggers below
-- keep it in step with every insert, update and delete of t_content.
CREATE VIRTUAL TABLE t_content_idx USING fts5(
  content,
  content='t_content',
  content_rowid='rid',
  tokenize='simple'
);

CREATE TRIGGER t_content_ai AFTER INSERT ON t_content BEGIN
  INSERT INTO t_content_idx(rowid, content) VALUES (new.rid, new.content);
END;

CREATE TRIGGER t_content_ad AFTER DELETE ON t_content BEGIN
  INSERT INTO t_content_idx(t_content_idx, rowid, content) VALUES ('delete', old.rid, old.content);
END;

-- Changing only the id (a file renamed or moved) leaves the indexed text as it is.
CREATE TRIGGER t_content_au AFTER UPDATE OF rid, content ON t_content BEGIN
  INSERT INTO t_content_idx(t_content_idx, rowid, content) VALUES ('delete', old.rid, old.content);
  INSERT INTO t_content_idx(rowid, content) VALUES (new.rid, new.content);
END;

-- Used in files.sqlite only; every database has them so that one schema serves all nine.
CREATE TABLE t_folder (
  full_path TEXT,
  has_content INTEGER DEFAULT 0,
  index_time INTEGER DEFAULT 0                     -- Unix seconds
);

CREATE TABLE t_config (
  config_name TEXT UNIQUE,
  config_value TEXT
);

CREATE TABLE t_tag (
  tag_value TEXT UNIQUE,
  refer_num INTEGER DEFAULT 0,
  refer_last_date INTEGER DEFAULT 0                -- Unix seconds
);
