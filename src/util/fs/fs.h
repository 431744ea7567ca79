#pragma once
// File helpers: existence tests, recursive copy, atomic replacement, MD5 digest and lexical path
// cleaning.
#include "util/fs/atomic_write.h"
#include "util/fs/clean_path.h"
#include "util/fs/copy.h"
#include "util/fs/file_tests.h"
#include "util/fs/hash.h"
#include "util/fs/read_file.h"
