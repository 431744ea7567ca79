// Local names of cloud documents: stable for the same title, token and time, always one plain
// element of the download folder.
#include <gtest/gtest.h>

#include <string>

#include "feishu/core/local_name.h"

namespace quorvel::feishu::core {
namespace {

TEST(LocalNameTest, HoldsTitleTokenAndTimeWithTheTypesExtension) {
  struct Case {
    std::string type, title, token, time, name;
  };
  for (const Case& c : {
           Case{"sheet", "a/b:c", "T1", "M1", "abc_T1_M1.xlsx"},
           Case{"bitable", "base", "T1", "M1", "base_T1_M1.xlsx"},
           Case{"doc", "  plan  ", "T1", "M1", "plan_T1_M1.docx"},
           Case{"docx", "x*y?z\"<>|\\", "T1", "M1", "xyz_T1_M1.docx"},
           Case{"file", "report.final.pdf", "T1", "M1", "report.final_T1_M1.pdf"},
           Case{"file", "README", "T1", "M1", "README_T1_M1"},
           Case{"file", " notes.txt", "T1", "M1", " notes_T1_M1.txt"},
           // Values of the platform never add a folder level or a control character.
           Case{"file", "..", "../..", "1/2", "._...._12."},
           Case{"doc", "a\nb\tc", "T\x01" "1", "M\x7f" "1", "abc_T1_M1.docx"},
           Case{"slides", "deck", "T1", "M1", ""},
       }) {
    EXPECT_EQ(GetExportFileName(c.type, CleanTitle(c.title), c.time, c.token), c.name) << c.type << " " << c.title;
    if (!c.name.empty()) EXPECT_EQ(GetLocalFilePath("/home/u/cloud/", c.type, c.title, c.time, c.token), "/home/u/cloud/" + c.name);
  }
}

TEST(LocalNameTest, OnlyEditorDocumentsAndFilesCanBeFetched) {
  for (const char* type : {"doc", "docx", "sheet", "bitable", "file"}) EXPECT_TRUE(CheckCouldDownload(type)) << type;
  for (const char* type : {"slides", "mindnote", "wiki", ""}) EXPECT_FALSE(CheckCouldDownload(type)) << type;
}

TEST(LocalNameTest, TheExportExtensionComesFromTheLastElement) {
  EXPECT_EQ(ExportExtension("/a/plan_T_M.docx"), "docx");
  EXPECT_EQ(ExportExtension("/a.b/README"), "");
  EXPECT_EQ(ExportExtension("/a/README"), "");
}

}  // namespace
}  // namespace quorvel::feishu::core
