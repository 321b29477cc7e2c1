// The export: a PO file (or a template) of a translation against its base language.
#include <algorithm>
#include <set>
#include <utility>

#include "langdata/layout.h"
#include "source/keywords.h"
#include "textutil/textutil.h"
#include "tools/dump/source_writer.h"
#include "tools/exchange/po_exchange.h"
#include "tools/exchange/po_export_pieces.h"
#include "tools/exchange/po_mapping.h"
#include "tools/workflow/workflow.h"

namespace mivota::exchange {
namespace {

using workflow::LineKind;
using workflow::MarkedSource;
using workflow::MarkKind;
using workflow::Part;
using workflow::SourceLine;
using workflow::SourceString;
using workflow::State;
using workflow::Tag;

// The first line of a part, its marks included.
std::size_t FirstIndex(const Part& part) {
  std::size_t first = SIZE_MAX;
  for (const auto* indices : {&part.lines, &part.marks}) {
    if (!indices->empty()) first = std::min(first, indices->front());
  }
  return first;
}

// The text that an entry carries of a part: its meaning, or for a keyword what the compiler
// stores of it, a 0x00 byte of an ENTER: value included (written "^@").
std::string EntryText(const MarkedSource& source, const Part& part) {
  if (!part.lines.empty()) {
    const SourceLine& last = source.lines[part.lines.back()];
    if (last.kind == LineKind::kKeyword)
      return workflow::KeywordBytes(last.tag.keyword, last.value);
  }
  return source.Meaning(part);
}

// The plain comment lines directly above line `index`, in order. In a base, whose marks are no
// part of it, comments above its marks count as well.
std::vector<std::size_t> CommentLinesAbove(const MarkedSource& source, std::size_t index,
                                           bool skip_marks) {
  std::vector<std::size_t> comments;
  for (std::size_t i = std::min(index, source.lines.size()); i-- > 0;) {
    const SourceLine& line = source.lines[i];
    if (skip_marks && !line.obsolete && line.kind == LineKind::kMark) continue;
    if (line.obsolete || line.kind != LineKind::kComment) break;
    comments.push_back(i);
  }
  std::reverse(comments.begin(), comments.end());
  return comments;
}

// The same lines as translator comments.
std::vector<std::string> CommentsAbove(const MarkedSource& source, std::size_t index,
                                       bool skip_marks) {
  std::vector<std::string> comments;
  for (const std::size_t i : CommentLinesAbove(source, index, skip_marks)) {
    comments.push_back(CommentToPo(source.lines[i].bytes));
  }
  return comments;
}

// A header field's value: a text in canonical form, whose spaces at the beginning would be
// taken for those after the field's colon.
std::string FieldValue(std::string_view bytes) {
  std::string value = dump::EncodeText(bytes);  // a 0x00 byte as "^@", which import reads back
  if (value.starts_with(' ')) value.replace(0, 1, "#20");
  if (value.starts_with('\t')) value.replace(0, 1, "^I");
  return ToUtf8(value);
}

// The value of a keyword's last line as written, cut to what the compiler keeps of it.
std::optional<std::string> KeywordValue(const MarkedSource& source, Keyword keyword) {
  const Part& part = source.KeywordPart(keyword);
  if (part.lines.empty()) return std::nullopt;
  const std::string_view value = source.lines[part.lines.back()].value;
  return std::string(value.substr(0, std::min(value.size(), InfoOf(keyword).capacity)));
}

class Exporter {
 public:
  // With `sink`, each entry goes to it as it is made and the file returned has none.
  Exporter(const MarkedSource& base, const MarkedSource* source, const ExportOptions& options,
           std::vector<Finding>& findings, ExportPiece* piece = nullptr,
           const EntrySink* sink = nullptr)
      : base_(base),
        source_(source),
        findings_(findings),
        revision_date_(options.revision_date),
        piece_(piece),
        sink_(sink) {
    std::string_view name = options.base_name;
    while (name.starts_with("./")) name.remove_prefix(2);
    std::string problem;
    const bool usable = !name.empty() && name != "-" &&
                        name.find_first_of(" \t\r\n\f\v") == std::string_view::npos &&
                        ToCp437(name, problem).has_value();
    if (usable) reference_name_ = name;
  }

  po::PoFile Run() {
    Header();
    for (const BasePart& part : BaseParts()) Entry(part);
    if (!empty_parts_.empty()) {
      std::string parts;
      for (const std::string& part : empty_parts_) {
        if (!parts.empty()) parts += ' ';
        parts += part;
      }
      po::SetHeaderField(file_, kEmptyPartsField, parts);
    }
    if (source_ != nullptr) {
      Orphans();
      ObsoleteLines();
      std::stable_sort(orphans_.begin(), orphans_.end(),
                       [](const Orphan& a, const Orphan& b) { return a.line < b.line; });
      for (const bool obsolete : {false, true}) {
        for (Orphan& orphan : orphans_) {
          if (orphan.entry.obsolete != obsolete) continue;
          const Order order{obsolete ? kObsoleteEntries : kLiveOrphanEntries, orphan.line, 0};
          order_ = {kRepeats, order.phase, orphan.line};
          Add(std::move(orphan.entry), orphan.line, order);
        }
      }
    }
    return std::move(file_);
  }

 private:
  struct BasePart {
    PartName name;
    const Part* part;
  };
  // A part of the source that the base does not have, at line `index` of the source.
  struct Orphan {
    std::size_t index;
    std::size_t line;  // its physical line, for a warning
    po::PoEntry entry;
  };

  void Warn(Finding::Input input, std::size_t line, std::size_t column, std::string text) {
    findings_.push_back({input, Finding::Severity::kWarning, line, column, std::move(text)});
    if (piece_ != nullptr) piece_->finding_order.push_back(order_);
  }

  // The physical line of line `i` of `source`: in a piece, the line of the whole source that it
  // stands for.
  std::size_t Number(const MarkedSource& source, std::size_t i) const {
    if (piece_ != nullptr) {
      if (&source == &base_ && piece_->base_numbers != nullptr) return (*piece_->base_numbers)[i];
      if (&source == source_ && piece_->source_numbers != nullptr) {
        return (*piece_->source_numbers)[i];
      }
    }
    return source.lines[i].number;
  }

  // The physical line of a part's first live line, or of its first mark without one.
  std::size_t LineOf(const MarkedSource& source, const Part& part) const {
    return Number(source, part.lines.empty() ? part.marks.front() : part.lines.front());
  }

  // The part as the whole source names it: a piece's key lines are counted from its first.
  PartName Named(PartName name) const {
    if (piece_ != nullptr && name.tag.kind == Tag::Kind::kKey) name.key += piece_->key_offset;
    return name;
  }

  // Where a piece's finding or entry goes among those of the others.
  void At(std::uint64_t phase, std::uint64_t major, std::uint64_t minor) {
    order_ = {phase, major, minor};
  }

  void Header() {
    po::PoEntry& header = file_.header.emplace();
    const MarkedSource& described = source_ != nullptr ? *source_ : base_;
    const std::string_view progname = described.header.ProgName.view();
    // For display only: the program name as the compiler keeps it, in canonical form.
    const std::string project = PoText(Trim(progname));
    po::SetHeaderField(file_, "Project-Id-Version", project.empty() ? "PACKAGE VERSION" : project);
    // The comments above LANGID: and PROGNAME:: the header's translator comments, and the fields
    // that a translator or a tool set, kept as comments.
    std::vector<std::pair<std::string, std::string>> kept;
    if (source_ != nullptr) {
      for (const Keyword keyword : {Keyword::kLangId, Keyword::kProgName}) {
        const Part& part = source_->KeywordPart(keyword);
        if (part.empty()) continue;
        for (const std::size_t i : CommentLinesAbove(*source_, FirstIndex(part), false)) {
          const std::string_view line = source_->lines[i].bytes;
          if (auto field = ParseKeptFieldLine(line); field && !IsMadeField(field->first)) {
            kept.push_back(std::move(*field));
          } else {
            header.translator_comments.push_back(CommentToPo(line));
          }
        }
      }
    }
    const auto take = [&](std::string_view name) -> std::optional<std::string> {
      for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->first != name) continue;
        std::string value = std::move(it->second);
        kept.erase(it);
        return value;
      }
      return std::nullopt;
    };
    if (source_ == nullptr) {
      // A template, in the form that msginit fills in (it adds the Language).
      header.flags = {"fuzzy"};
      po::SetHeaderField(file_, "PO-Revision-Date", "YEAR-MO-DA HO:MI+ZONE");
      po::SetHeaderField(file_, "Last-Translator", "FULL NAME <EMAIL@ADDRESS>");
      po::SetHeaderField(file_, "Language-Team", "LANGUAGE <LL@li.org>");
    } else {
      po::SetHeaderField(
          file_, "PO-Revision-Date",
          take("PO-Revision-Date")
              .value_or(revision_date_.empty() ? "YEAR-MO-DA HO:MI+ZONE" : revision_date_));
      po::SetHeaderField(file_, "Last-Translator", take("Last-Translator").value_or(""));
      po::SetHeaderField(file_, "Language-Team", take("Language-Team").value_or(""));
      po::SetHeaderField(file_, "Language", LanguageField(source_->header.LangId.view()));
    }
    po::SetHeaderField(file_, "MIME-Version", "1.0");
    po::SetHeaderField(file_, "Content-Type", "text/plain; charset=UTF-8");
    po::SetHeaderField(file_, "Content-Transfer-Encoding", "8bit");
    for (const auto& [name, value] : kept) po::SetHeaderField(file_, name, value);
    if (source_ != nullptr) {
      if (const auto langid = KeywordValue(*source_, Keyword::kLangId)) {
        po::SetHeaderField(file_, kLangIdField, FieldValue(*langid));
      }
    }
    if (const auto value = KeywordValue(described, Keyword::kProgName)) {
      po::SetHeaderField(file_, kProgNameField, FieldValue(*value));
      if (source_ != nullptr) {
        const Part& part = source_->KeywordPart(Keyword::kProgName);
        const Part& base_part = base_.KeywordPart(Keyword::kProgName);
        const State state = base_part.lines.empty()
                                ? workflow::PartState(*source_, part)
                                : workflow::PartState(*source_, &part, base_, base_part);
        if (state == State::kUntranslated) {
          po::SetHeaderField(file_, kProgNameStateField, kUntranslatedState);
        }
      }
    }
  }

  // The translatable parts of the base in the order of their first lines.
  std::vector<BasePart> BaseParts() const {
    std::vector<BasePart> parts;
    for (const SourceString& string : base_.strings) {
      if (!string.text.lines.empty()) {
        parts.push_back({{{Tag::Kind::kText, string.number}}, &string.text});
      }
      const std::vector<const Part*> keys = workflow::LiveKeys(string);
      for (std::size_t k = 0; k < keys.size(); ++k) {
        parts.push_back({{{Tag::Kind::kKey, string.number}, k}, keys[k]});
      }
    }
    for (const KeywordInfo& info : kKeywords) {
      const Part& part = base_.KeywordPart(info.keyword);
      if (info.keyword == Keyword::kLangId || info.keyword == Keyword::kProgName) continue;
      if (!part.lines.empty()) parts.push_back({{{Tag::Kind::kKeyword, 0, info.keyword}}, &part});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const BasePart& a, const BasePart& b) {
      return a.part->lines.front() < b.part->lines.front();
    });
    return parts;
  }

  // The part of the source that translates the base part `name`; nothing when it has none.
  const Part* SourcePart(const PartName& name) const {
    if (name.tag.kind == Tag::Kind::kKeyword) {
      const Part& part = source_->KeywordPart(name.tag.keyword);
      return part.empty() ? nullptr : &part;
    }
    const SourceString* string = source_->Find(name.tag.number);
    if (string == nullptr) return nullptr;
    if (name.tag.kind == Tag::Kind::kText) return string->text.empty() ? nullptr : &string->text;
    return name.key < string->keys.size() ? &string->keys[name.key] : nullptr;
  }

  // The number of live lines a part has: always for a text, and for a key or keyword when it
  // has none (one is what an entry without the comment means).
  static void AddLines(po::PoEntry& entry, const PartName& name, std::size_t lines) {
    if (name.tag.kind == Tag::Kind::kText || lines == 0) {
      entry.translator_comments.push_back(std::string(kLinesComment) + std::to_string(lines));
    }
  }

  // The text that a translation under review was made from.
  static std::string PreviousText(const MarkedSource& source, const Part& part,
                                  std::string_view base_text) {
    if (const std::optional<SourceLine> review = source.FindMark(part, MarkKind::kReview)) {
      return review->meaning;
    }
    const std::optional<SourceLine> memory = source.FindMark(part, MarkKind::kMemory);
    if (memory && memory->meaning != base_text) return memory->meaning;
    if (const std::optional<SourceLine> untranslated =
            source.FindMark(part, MarkKind::kUntranslated)) {
      return untranslated->meaning;
    }
    return std::string(base_text);
  }

  // Sets msgstr (and the review) of `entry` from the translation `part` in `state`, whose first
  // live line is the source's physical line `line`.
  void Translation(po::PoEntry& entry, const MarkedSource& source, const Part& part, State state,
                   std::string_view base_text, std::optional<std::string> previous,
                   std::size_t line) {
    if (state == State::kUntranslated) return;
    const std::string translation = EntryText(source, part);
    if (translation.empty()) {
      Warn(Finding::Input::kSource, line, 1,
           "\"" + *entry.msgctxt +
               "\" is translated by an empty text, which a PO file takes for untranslated: its "
               "entry has an empty msgstr");
      return;
    }
    entry.msgstr = PoText(translation);
    if (state == State::kReview) {
      entry.flags = {"fuzzy"};
      entry.previous_msgid = PoText(previous ? *previous : PreviousText(source, part, base_text));
    }
  }

  void Entry(const BasePart& base_part) {
    const PartName& name = base_part.name;
    const Part& part = *base_part.part;
    const std::string base_text = EntryText(base_, part);
    const Part* translation = source_ != nullptr ? SourcePart(name) : nullptr;
    const std::size_t base_line = Number(base_, part.lines.front());
    At(kBaseEntries, base_line, 0);
    if (base_text.empty()) {
      // Nothing to translate, so no entry; the header says which of these parts the
      // translation has (a template: all, untranslated in the base's lines), in what state and
      // in how many lines.
      if (source_ == nullptr) {
        AddEmptyPart(EmptyPart{Named(name), MarkKind::kUntranslated, part.lines.size()}.Text(),
                     base_line);
        return;
      }
      if (translation == nullptr) return;
      const State state = workflow::PartState(*source_, translation, base_, part);
      const MarkKind kind =
          state == State::kUntranslated ? MarkKind::kUntranslated : MarkKind::kMemory;
      AddEmptyPart(EmptyPart{Named(name), kind, translation->lines.size()}.Text(), base_line);
      if (!translation->lines.empty() && !source_->Meaning(*translation).empty()) {
        Warn(Finding::Input::kSource, Number(*source_, translation->lines.front()), 1,
             "\"" + ContextOf(Named(name)) +
                 "\" translates an empty base text, which has no entry: the translation is not "
                 "carried");
      }
      return;
    }
    po::PoEntry entry;
    entry.msgctxt = ContextOf(Named(name));
    entry.msgid = PoText(base_text);
    entry.extracted_comments = CommentsAbove(base_, part.lines.front(), true);
    if (!reference_name_.empty()) {
      entry.references = {reference_name_ + ":" + std::to_string(base_line)};
    }
    std::size_t lines = part.lines.size();
    if (source_ != nullptr) {
      lines = translation != nullptr ? translation->lines.size() : 0;
      if (translation != nullptr) {
        entry.translator_comments = CommentsAbove(*source_, FirstIndex(*translation), false);
        const State state = workflow::PartState(*source_, translation, base_, part);
        Translation(entry, *source_, *translation, state, base_text, std::nullopt,
                    LineOf(*source_, *translation));
      }
    }
    AddLines(entry, name, lines);
    Add(std::move(entry), 0, {kBaseEntries, base_line, 0});
  }

  void AddEmptyPart(std::string text, std::size_t base_line) {
    if (piece_ != nullptr) piece_->empty_parts.push_back({{kBaseEntries, base_line, 0}, text});
    empty_parts_.push_back(std::move(text));
  }

  // A part of `source` without a base part: its base text as its marks know it (or, without
  // any, its own text) and its state from its marks alone.
  po::PoEntry OrphanEntry(const MarkedSource& source, const Part& part, const PartName& name,
                          bool obsolete, std::size_t line) {
    std::optional<SourceLine> known = source.FindMark(part, MarkKind::kMemory);
    if (!known) known = source.FindMark(part, MarkKind::kUntranslated);
    if (!known) known = source.FindMark(part, MarkKind::kReview);
    const std::string base_text = known ? known->meaning : EntryText(source, part);
    po::PoEntry entry;
    entry.msgctxt = ContextOf(Named(name));
    entry.msgid = PoText(base_text);
    entry.obsolete = obsolete;
    const std::optional<SourceLine> review = source.FindMark(part, MarkKind::kReview);
    Translation(entry, source, part, workflow::PartState(source, part), base_text,
                review ? std::optional(review->meaning) : std::nullopt, line);
    return entry;
  }

  void AddOrphan(const MarkedSource& source, const Part& part, const PartName& name, bool obsolete,
                 std::size_t index, std::vector<std::string> comments) {
    const std::size_t line = Number(*source_, index);
    po::PoEntry entry = OrphanEntry(source, part, name, obsolete, line);
    if (entry.msgid.empty() && entry.msgstr.empty()) return;
    entry.translator_comments = std::move(comments);
    AddLines(entry, name, part.lines.size());
    orphans_.push_back({index, line, std::move(entry)});
  }

  // The live parts of the source that the base lacks: obsolete entries, as an update would make
  // them obsolete; a keyword, which stays live, a live entry.
  void Orphans() {
    for (const SourceString& string : source_->strings) {
      if (!string.live()) continue;
      const SourceString* base_string = base_.Find(string.number);
      const bool base_has = base_string != nullptr && workflow::HasLiveLines(*base_string);
      const std::size_t base_keys = base_has ? workflow::LiveKeys(*base_string).size() : 0;
      const auto add = [&](const Part& part, const PartName& name) {
        const std::size_t first = FirstIndex(part);
        At(kOrphanTranslations, piece_ != nullptr ? piece_->string_rank : 0, sequence_++);
        AddOrphan(*source_, part, name, true, first, CommentsAbove(*source_, first, false));
      };
      if (!string.text.empty() && !(base_has && !base_string->text.lines.empty())) {
        add(string.text, {{Tag::Kind::kText, string.number}});
      }
      for (std::size_t k = base_keys; k < string.keys.size(); ++k) {
        add(string.keys[k], {{Tag::Kind::kKey, string.number}, k});
      }
    }
    for (const KeywordInfo& info : kKeywords) {
      if (info.keyword == Keyword::kLangId || info.keyword == Keyword::kProgName) continue;
      const Part& part = source_->KeywordPart(info.keyword);
      if (part.empty() || !base_.KeywordPart(info.keyword).lines.empty()) continue;
      const std::size_t first = FirstIndex(part);
      At(kOrphanTranslations, UINT64_MAX, sequence_++);
      AddOrphan(*source_, part, {{Tag::Kind::kKeyword, 0, info.keyword}}, false, first,
                CommentsAbove(*source_, first, false));
    }
  }

  // The source's obsolete lines (";~ "): read as the source they were before, each of their
  // parts an obsolete entry.
  void ObsoleteLines() {
    std::string lines;
    std::vector<std::size_t> at;  // the source's index of each of those lines
    for (std::size_t i = 0; i < source_->lines.size(); ++i) {
      const SourceLine& line = source_->lines[i];
      if (!line.obsolete) continue;
      if (!line.sound) {
        At(kUnsoundObsoleteLines, Number(*source_, i), 0);
        Warn(Finding::Input::kSource, Number(*source_, i), workflow::kObsoletePrefix.size() + 1,
             "an obsolete line that would not compile is left out");
        continue;
      }
      lines += line.Inner();
      lines += "\r\n";
      at.push_back(i);
    }
    MarkedSource obsolete;
    if (at.empty() || workflow::ReadMarkedSource(lines, obsolete)) return;
    for (const SourceString& string : obsolete.strings) {
      const auto add = [&](const Part& part, const PartName& name) {
        const std::size_t first = at[FirstIndex(part)];
        At(kObsoleteTranslations, piece_ != nullptr ? piece_->obsolete_rank : 0, sequence_++);
        AddOrphan(obsolete, part, name, true, first, CommentsAbove(*source_, first, false));
      };
      if (!string.text.empty()) add(string.text, {{Tag::Kind::kText, string.number}});
      for (std::size_t k = 0; k < string.keys.size(); ++k) {
        add(string.keys[k], {{Tag::Kind::kKey, string.number}, k});
      }
    }
  }

  // Adds `entry`, unless an entry with its msgctxt and msgid is there already (an obsolete part
  // that says what another one says); its line breaks as escapes where its msgid and msgstr
  // disagree on one at the beginning or the end.
  void Add(po::PoEntry entry, std::size_t line, const Order& order) {
    if (!BreaksAgree(entry.msgid, entry.msgstr)) {
      entry.msgid = EscapedBreaks(entry.msgid);
      entry.msgstr = EscapedBreaks(entry.msgstr);
      if (entry.previous_msgid) entry.previous_msgid = EscapedBreaks(*entry.previous_msgid);
    }
    if (!keys_.emplace(*entry.msgctxt, entry.msgid).second) {
      Warn(Finding::Input::kSource, line, 1,
           "an obsolete \"" + *entry.msgctxt +
               "\" with the base text of another entry of its tag is left out");
      return;
    }
    if (sink_ != nullptr) {
      (*sink_)(std::move(entry));
    } else {
      file_.entries.push_back(std::move(entry));
    }
    if (piece_ != nullptr) piece_->entry_order.push_back(order);
  }

  const MarkedSource& base_;
  const MarkedSource* source_;
  std::vector<Finding>& findings_;
  std::string reference_name_;
  std::string revision_date_;
  po::PoFile file_;
  std::vector<Orphan> orphans_;
  std::vector<std::string> empty_parts_;  // of kEmptyPartsField
  std::set<std::pair<std::string, std::string>> keys_;
  ExportPiece* piece_;
  const EntrySink* sink_;
  Order order_;                 // of what is found now
  std::uint64_t sequence_ = 0;  // of the orphans' findings
};

Finding FromFault(Finding::Input input, const workflow::SourceFault& fault) {
  return {input, Finding::Severity::kError, fault.line, fault.column, ToUtf8(fault.text)};
}

}  // namespace

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
    return finding.severity == Finding::Severity::kError;
  });
}

Diagnostic DiagnosticOf(const Finding& finding, const InputNames& names) {
  const std::string_view file = finding.input == Finding::Input::kBase     ? names.base
                                : finding.input == Finding::Input::kSource ? names.source
                                : finding.input == Finding::Input::kPo     ? names.po
                                                                           : names.options;
  const std::uint64_t column = finding.line != 0 ? std::max<std::size_t>(finding.column, 1) : 0;
  return {std::string(file), finding.line, column, finding.severity, {}, finding.text};
}

Finding FindingOf(const po::PoError& error) {
  return {Finding::Input::kPo, Finding::Severity::kError, error.line, error.column, error.message};
}

namespace {

// ExportPo, its entries given to `sink` where there is one.
bool Export(std::string_view base_bytes, std::optional<std::string_view> source_bytes,
            const ExportOptions& options, po::PoFile& file, std::vector<Finding>& findings,
            const EntrySink* sink) {
  MarkedSource base, source;
  if (auto fault = workflow::ReadMarkedSource(base_bytes, base)) {
    findings.push_back(FromFault(Finding::Input::kBase, *fault));
    return false;
  }
  if (source_bytes) {
    if (auto fault = workflow::ReadMarkedSource(*source_bytes, source)) {
      findings.push_back(FromFault(Finding::Input::kSource, *fault));
      return false;
    }
  }
  file = Exporter(base, source_bytes ? &source : nullptr, options, findings, nullptr, sink).Run();
  return true;
}

}  // namespace

bool ExportPo(std::string_view base_bytes, std::optional<std::string_view> source_bytes,
              const ExportOptions& options, po::PoFile& file, std::vector<Finding>& findings) {
  return Export(base_bytes, source_bytes, options, file, findings, nullptr);
}

bool ExportPoEntries(std::string_view base, std::optional<std::string_view> source,
                     const ExportOptions& options, const EntrySink& entry,
                     std::optional<po::PoEntry>& header, std::vector<Finding>& findings) {
  po::PoFile file;
  if (!Export(base, source, options, file, findings, &entry)) return false;
  header = std::move(file.header);
  return true;
}

po::PoFile ExportPiece::Run(const MarkedSource& base, const MarkedSource* source,
                            const ExportOptions& options, std::vector<Finding>& findings) {
  return Exporter(base, source, options, findings, this).Run();
}

}  // namespace mivota::exchange
