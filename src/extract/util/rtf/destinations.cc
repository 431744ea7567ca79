/*
 * Decides which control words hide the group they stand in, by a search in a table sorted at
 * compile time. The converter asks about a control word before it considers any other meaning; a
 * match makes it drop text until the closing brace restores the state saved at the opening one. In
 * {\fonttbl Arial;}Hi the word fonttbl hides "Arial;", and "Hi" is written again after the brace.
 * The table is constant, so calls share no changing state.
 */
#include "extract/util/rtf/destinations.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorvel::extract::rtf {
namespace {

// Control words whose group holds no document text (tables, metadata, pictures, fields' codes).
// Matched exactly, so the mixed-case math words only in their own spelling. A field's group and
// its result are text: the result is what the reader sees (a hyperlink's words); only the
// instruction (fldinst) is hidden.
constexpr std::array<std::string_view, 292> kDestinations = [] {
  // The array size must equal the number of words. More words than that do not compile; fewer
  // would leave empty entries, which sort to the front and make an empty word match. Footnotes,
  // headers, footers, annotations and shape text are listed too, so their content is dropped along
  // with the tables and metadata.
  std::array<std::string_view, 292> words = {
      "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate",
      "atnicn", "atnid", "atnparent", "atnref", "atntime", "atrfend",
      "atrfstart", "author", "background", "bkmkend", "bkmkstart", "blipuid",
      "buptim", "category", "colorschememapping", "colortbl", "comment", "company",
      "creatim", "datafield", "datastore", "defchp", "defpap", "do",
      "doccomm", "docvar", "dptxbxtext", "ebcend", "ebcstart", "factoidname",
      "falt", "fchars", "ffdeftext", "ffentrymcr", "ffexitmcr", "ffformat",
      "ffhelptext", "ffl", "ffname", "ffstattext", "file",
      "filetbl", "fldinst", "fldtype", "fname", "fontemb",
      "fontfile", "fonttbl", "footer", "footerf", "footerl", "footerr",
      "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "g",
      "generator", "gridtbl", "header", "headerf", "headerl", "headerr",
      "hl", "hlfr", "hlinkbase", "hlloc", "hlsrc", "hsv",
      "htmltag", "info", "keycode", "keywords", "latentstyles", "lchars",
      "levelnumbers", "leveltext", "lfolevel", "linkval", "list", "listlevel",
      "listname", "listoverride", "listoverridetable", "listpicture", "liststylename", "listtable",
      "listtext", "lsdlockedexcept", "macc", "maccPr", "mailmerge", "maln",
      "malnScr", "manager", "margPr", "mbar", "mbarPr", "mbaseJc",
      "mbegChr", "mborderBox", "mborderBoxPr", "mbox", "mboxPr", "mchr",
      "mcount", "mctrlPr", "md", "mdPr", "mdeg", "mdegHide",
      "mden", "mdiff", "me", "mendChr", "meqArr", "meqArrPr",
      "mf", "mfName", "mfPr", "mfunc", "mfuncPr", "mgroupChr",
      "mgroupChrPr", "mgrow", "mhideBot", "mhideLeft", "mhideRight", "mhideTop",
      "mhtmltag", "mlim", "mlimloc", "mlimlow", "mlimlowPr", "mlimupp",
      "mlimuppPr", "mm", "mmPr", "mmaddfieldname", "mmath", "mmathPict",
      "mmathPr", "mmaxdist", "mmc", "mmcJc", "mmcPr", "mmconnectstr",
      "mmconnectstrdata", "mmcs", "mmdatasource", "mmheadersource", "mmmailsubject", "mmodso",
      "mmodsofilter", "mmodsofldmpdata", "mmodsomappedname", "mmodsoname", "mmodsorecipdata", "mmodsosort",
      "mmodsosrc", "mmodsotable", "mmodsoudl", "mmodsoudldata", "mmodsouniquetag", "mmquery",
      "mmr", "mnary", "mnaryPr", "mnoBreak", "mnum", "moMath",
      "moMathPara", "moMathParaPr", "mobjDist", "mopEmu", "mphant", "mphantPr",
      "mplcHide", "mpos", "mr", "mrPr", "mrad", "mradPr",
      "msPre", "msPrePr", "msSub", "msSubPr", "msSubSup", "msSubSupPr",
      "msSup", "msSupPr", "msepChr", "mshow", "mshp", "mstrikeBLTR",
      "mstrikeH", "mstrikeTLBR", "mstrikeV", "msub", "msubHide", "msup",
      "msupHide", "mtransp", "mtype", "mvertJc", "mvfmf", "mvfml",
      "mvtof", "mvtol", "mzeroAsc", "mzeroDesc", "mzeroWid", "nesttableprops",
      "nextfile", "nonesttables", "objalias", "objclass", "objdata", "object",
      "objname", "objsect", "objtime", "oldcprops", "oldpprops", "oldsprops",
      "oldtprops", "oleclsid", "operator", "panose", "password", "passwordhash",
      "pgp", "pgptbl", "picprop", "pict", "pn", "pnseclvl",
      "pntext", "pntxta", "pntxtb", "printim", "private", "propname",
      "protend", "protstart", "protusertbl", "pxe", "result", "revtbl",
      "revtim", "rsidtbl", "rxe", "shp", "shpgrp", "shpinst",
      "shppict", "shprslt", "shptxt", "sn", "sp", "staticval",
      "stylesheet", "subject", "sv", "svb", "tc", "template",
      "themedata", "title", "txe", "ud", "upr", "userprops",
      "wgrffmtfilter", "windowcaption", "writereservation", "writereservhash", "xe", "xform",
      "xmlattrname", "xmlattrvalue", "xmlclose", "xmlname", "xmlnstbl", "xmlopen",
  };
  // The binary search needs this order. string_view compares by byte value, so capitals come
  // before small letters: "mmPr" sorts before "mmaddfieldname". Because of the sort, a new word
  // can go anywhere in the list.
  std::sort(words.begin(), words.end());
  return words;
}();

}  // namespace

// Compares the whole word, with case: "pict" matches, while "Pict" and "picture" do not. The word
// comes without its backslash and numeric argument, as the tokenizer splits them off. About nine
// comparisons settle a lookup among the 292 words.
bool IsDestination(std::string_view word) {
  return std::binary_search(kDestinations.begin(), kDestinations.end(), word);
}

}  // namespace quorvel::extract::rtf
