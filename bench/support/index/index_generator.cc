/*
 * Builds a synthetic search index for benchmarks: the stores are created and opened, then filled
 * category by category with inserts sent in batches. Writer draws folders, names and text from a
 * generator with a fixed seed, so a given build makes the same rows for the same shape, and Fill
 * shares them out by the percentages in kShares. FillDataFolder does this in the caller's folder
 * and lets go of the stores, while GeneratedIndex keeps them open in a temporary folder and
 * records the build time and size.
 */
#include "support/index/index_generator.h"

#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "datastore/create_stores.h"
#include "datastore/stores.h"
#include "util/log/log.h"

namespace quorvel::bench {
namespace {

using datastore::CommonSQL;

// SearchMix looks for "report" and "budget", so both must stay for its searches to find rows.
constexpr std::array<std::string_view, 40> kWords = {
    "report",   "budget",  "meeting", "notes",    "plan",     "design",  "draft",   "final",
    "invoice",  "contract", "summary", "review",  "proposal", "schedule", "data",   "analysis",
    "photo",    "holiday", "family",  "project",  "slides",   "thesis",  "resume",  "letter",
    "manual",   "guide",   "minutes", "roadmap",  "release",  "customer", "market", "quarterly",
    "training", "policy",  "audit",   "forecast", "backup",   "archive", "scan",    "copy"};

constexpr std::array<std::string_view, 32> kHanWords = {
    "会议", "纪要", "预算", "报告", "项目", "进度", "合同", "方案", "设计", "总结", "计划",
    "发票", "通知", "培训", "数据", "分析", "市场", "客户", "产品", "技术", "北京", "上海",
    "年度", "季度", "财务", "人事", "研发", "销售", "质量", "安全", "采购", "审计"};

// SearchMix's folder search needs "Projects" to be one of these.
constexpr std::array<std::string_view, 10> kTopFolders = {"Documents", "Projects", "Photos",  "Music", "Videos",
                                                          "Downloads", "Desktop",  "Work",    "工作",  "资料"};

struct CatiShare {
  std::string_view cati;
  int percent;
  std::array<std::string_view, 4> exts;
};

// The percentages add up to 100. Each category lists exactly four extensions because all four
// slots are drawn from; folders repeat "999", which Name takes as no extension while the ext
// column still stores it.
constexpr std::array<CatiShare, 9> kShares = {{{"commondoc", 40, {"docx", "xlsx", "pdf", "txt"}},
                                               {"otherdoc", 5, {"epub", "mobi", "html", "chm"}},
                                               {"audio", 8, {"mp3", "flac", "wav", "m4a"}},
                                               {"video", 5, {"mp4", "mkv", "avi", "mov"}},
                                               {"archive", 5, {"zip", "rar", "7z", "gz"}},
                                               {"folder", 10, {"999", "999", "999", "999"}},
                                               {"image", 20, {"jpg", "png", "gif", "bmp"}},
                                               {"execute", 3, {"exe", "msi", "sh", "bin"}},
                                               {"others", 4, {"dat", "log", "tmp", "bak"}}}};

// Six placeholders for seven columns, md5 being a literal; Fill binds its values in this order.
constexpr std::string_view kInsertFile =
    "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status) values (?, ?, ?, ?, ?, '', ?)";
constexpr std::string_view kInsertText = "insert into t_content(id, content) values (?, ?)";
constexpr std::size_t kBatch = 5000;

class Writer {
 public:
  explicit Writer(std::uint64_t seed) : random_(seed) {}

  // Years run from 2015 to 2024, as Pick(10) gives 0 to 9. Two calls can return the same path.
  std::string Folder() {
    return fmt::format("/home/user/{}/{}-{}/{}", kTopFolders[Pick(kTopFolders.size())], Word(), Pick(400),
                       2015 + Pick(10));
  }

  // Begins with a word, never a digit, so the serial that Fill puts in front cannot run into it:
  // 12 before report_plan_7.pdf gives 12report_plan_7.pdf, which no other serial can produce.
  std::string Name(std::string_view ext) {
    const bool han = Pick(4) == 0;
    std::string name = han ? fmt::format("{}{}_{}", Han(), Han(), Pick(1000))
                           : fmt::format("{}_{}_{}", Word(), Word(), Pick(1000));
    if (ext != "999") name += fmt::format(".{}", ext);
    return name;
  }

  // About 60 words: English sentences with Chinese phrases between them.
  std::string Text() {
    std::string text;
    for (int sentence = 0; sentence < 6; ++sentence) {
      for (int w = 0; w < 7; ++w) text += fmt::format("{} ", Word());
      for (int w = 0; w < 3; ++w) text += Han();
      text += "。 ";
    }
    return text;
  }

  // Uniform over 0 to n - 1; n must be at least 1, because 0 - 1 wraps round to the largest
  // size_t.
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

 private:
  std::string_view Word() { return kWords[Pick(kWords.size())]; }
  std::string_view Han() { return kHanWords[Pick(kHanWords.size())]; }

  std::mt19937_64 random_;
};

void Fill(const datastore::Stores& stores, const IndexShape& shape) {
  Writer writer(42);
  // Fixed rather than read from the clock, so modify times repeat between runs.
  const std::int64_t now = 1700000000;
  std::int64_t serial = 0;
  std::int64_t texts_left = shape.text_rows;
  for (const CatiShare& share : kShares) {
    datastore::SqliteStore& store = stores.StoreOf(share.cati);
    // Rounds down, so small shapes get fewer rows than asked for: 10 rows give 4 commondoc, 1
    // folder and 2 image, 7 in all.
    const std::int64_t rows = shape.rows * share.percent / 100;
    std::vector<CommonSQL> batch;
    batch.reserve(kBatch * 2);
    std::string folder;
    for (std::int64_t i = 0; i < rows; ++i, ++serial) {
      if (i % 40 == 0) folder = writer.Folder();  // about 40 entries per folder
      const std::string_view ext = share.exts[writer.Pick(share.exts.size())];
      // a unique name: folders repeat, so the serial number keeps every id distinct
      const std::string name = fmt::format("{}{}", serial, writer.Name(ext));
      const std::string id = folder + "/" + name;
      const std::int64_t time = now - static_cast<std::int64_t>(writer.Pick(10 * 365 * 86400));
      // Text goes to the first commondoc rows until texts_left runs out; with the default shape
      // that is 100,000 of 400,000.
      const bool text = share.cati == "commondoc" && texts_left > 0;
      batch.push_back({std::string(kInsertFile),
                       {id, name, time, static_cast<std::int64_t>(writer.Pick(50 << 20)), std::string(ext),
                        std::int64_t{text ? 1 : 4}}});
      if (text) {
        batch.push_back({std::string(kInsertText), {id, writer.Text()}});
        --texts_left;
      }
      // Counts statements, not rows, and can be passed by one: 4,999 plus a document with text
      // make 5,001.
      if (batch.size() >= kBatch) {
        store.BatchRun(batch);
        batch.clear();
      }
    }
    // Sends the remainder, which is empty when the loop has just flushed or the share had no rows.
    store.BatchRun(batch);
  }
}

std::unique_ptr<datastore::Stores> CreateAndOpen(const std::string& data_folder) {
  auto made = datastore::CreateStores(data_folder, QUORVEL_DIST "/bin");
  if (!made) throw std::runtime_error(made.error().text);
  auto opened = datastore::InitDs(data_folder + "/files.sqlite", QUORVEL_DIST "/bin");
  if (!opened) throw std::runtime_error(opened.error().text);
  return std::move(*opened);
}

}  // namespace

void FillDataFolder(const std::string& data_folder, const IndexShape& shape) {
  const std::unique_ptr<datastore::Stores> stores = CreateAndOpen(data_folder);
  Fill(*stores, shape);
}

GeneratedIndex::GeneratedIndex(IndexShape shape) : shape_(shape) {
  const auto started = std::chrono::steady_clock::now();
  // An array, since mkdtemp writes the final name over the X's.
  char pattern[] = "/tmp/quorvel-bench-search-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  log::InitLog(dir_ + "/log/bench", /*verbose=*/false, /*to_stdout=*/false);
  stores_ = CreateAndOpen(dir_ + "/data");
  Fill(*stores_, shape_);
  seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/data"))
    if (entry.is_regular_file()) bytes += entry.file_size();
  data_mib_ = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

GeneratedIndex::~GeneratedIndex() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

const std::vector<std::string>& AllCategories() {
  // The same names as in kShares; a category added only there would be filled but not searched.
  static const std::vector<std::string> catis = {"commondoc", "otherdoc", "audio",   "video", "archive",
                                                 "folder",    "image",    "execute", "others"};
  return catis;
}

GeneratedIndex& SharedIndex(const std::function<IndexShape()>& shape) {
  // Once an index exists, shape is no longer called and later callers get that index whatever they
  // pass. If building throws, the static stays unset and the next call tries again.
  static std::unique_ptr<GeneratedIndex> index = std::make_unique<GeneratedIndex>(shape());
  return *index;
}

}  // namespace quorvel::bench
