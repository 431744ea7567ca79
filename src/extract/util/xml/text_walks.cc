/*
 * Builds text or a map from XML events. Each public function makes a handler on its stack, runs it
 * through Walk and moves out what the handler gathered; if the walk fails, its error is returned
 * and the gathered part is dropped. The two text handlers share one scheme for skipped elements: a
 * depth counter that silences events until the element closes.
 */
#include "extract/util/xml/text_walks.h"

#include <algorithm>

namespace quorvel::extract::xml {
namespace {

bool Contains(const NameList& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Counts nested starts and ends of a skipped element until it closes.
struct SkipDepth {
  int depth = 0;
  bool active() const { return depth > 0; }
};

class TextEvents : public XmlEvents {
 public:
  TextEvents(const NameList& breaks, const NameList& skips, const NameList& end_breaks, std::size_t limit)
      : breaks_(breaks), skips_(skips), end_breaks_(end_breaks), limit_(limit) {}

  void Start(std::string_view local, const char**) override {
    // While skipping, starts of any name are counted, so the matching end is found by depth alone:
    // a script holding one child goes 1, 2, 1, 0.
    if (skip_.active()) {
      ++skip_.depth;
      return;
    }
    // The break is tested before the skip, so an element in both lists still gives its line feed.
    if (Contains(breaks_, local) && text.size() < limit_) text += '\n';
    if (Contains(skips_, local)) skip_.depth = 1;
  }
  void End(std::string_view local) override {
    // The end of the skipped element itself also lands here, so it never adds an end break.
    if (skip_.active()) {
      --skip_.depth;
      return;
    }
    if (Contains(end_breaks_, local) && text.size() < limit_) text += '\n';
  }
  void Text(std::string_view data, bool continues) override {
    if (skip_.active()) return;
    // The limit is tested once per run; expat's pieces of one run all go in.
    if (!continues && text.size() >= limit_) {
      done = true;
      return;
    }
    // A run is not cut at the limit: with a limit of 10 and 8 bytes held, a run of 5 makes 13, and
    // the next run ends the walk.
    text.append(data);
  }

  std::string text;

 private:
  const NameList& breaks_;
  const NameList& skips_;
  const NameList& end_breaks_;
  std::size_t limit_;
  SkipDepth skip_;
};

class TitleEvents : public XmlEvents {
 public:
  TitleEvents(const NameList& breaks, const NameList& skips) : breaks_(breaks), skips_(skips) {}

  void Start(std::string_view local, const char** attrs) override {
    if (skip_.active()) {
      ++skip_.depth;
      return;
    }
    // Expat hands attributes as alternating name and value pointers closed by a null, hence the
    // step of two.
    for (const char** a = attrs; a && a[0]; a += 2) {
      if (LocalName(a[0]) == "Title") text += a[1];
    }
    // Titles are taken before this point, so an element's own title precedes its line feed, and a
    // skipped element's own title is kept.
    if (Contains(breaks_, local)) text += '\n';
    if (Contains(skips_, local)) skip_.depth = 1;
  }
  void End(std::string_view) override {
    if (skip_.active()) --skip_.depth;
  }

  std::string text;

 private:
  const NameList& breaks_;
  const NameList& skips_;
  SkipDepth skip_;
};

class MapEvents : public XmlEvents {
 public:
  // Ends do not restore the outer name: in <a>x<b>y</b>z</a> the z is stored under b and replaces
  // y.
  void Start(std::string_view local, const char**) override { current_ = local; }
  void Text(std::string_view data, bool continues) override {
    std::string& slot = map[current_];
    if (continues) {
      slot.append(data);
    } else {
      slot.assign(data);
    }
  }

  std::map<std::string, std::string> map;

 private:
  std::string current_;
};

}  // namespace

Expected<std::string> XMLToText(const XmlSource& source, const NameList& breaks, const NameList& skips,
                                std::size_t text_limit, const NameList& end_breaks) {
  TextEvents events(breaks, skips, end_breaks, text_limit);
  auto walked = Walk(source, events);
  if (!walked) return tl::unexpected(walked.error());
  return std::move(events.text);
}

Expected<std::string> XmlTitleToText(const XmlSource& source, const NameList& breaks, const NameList& skips) {
  TitleEvents events(breaks, skips);
  auto walked = Walk(source, events);
  if (!walked) return tl::unexpected(walked.error());
  return std::move(events.text);
}

Expected<std::map<std::string, std::string>> XMLToMap(const XmlSource& source) {
  MapEvents events;
  auto walked = Walk(source, events);
  if (!walked) return tl::unexpected(walked.error());
  return std::move(events.map);
}

}  // namespace quorvel::extract::xml
