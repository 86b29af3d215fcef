// The parser is a plain recursive descent over the whole of JSON (numbers as
// integers); the reader replays the steps on a plain matrix as it goes, so
// that each tableau of the document is compared with the replay at its
// moment. Columns are found by a linear search, as the reference chase finds
// them.

#include "explanation_json.h"

#include <algorithm>

namespace {

// Turns the JSON text of an explanation back into a ToldChase and reports the first point where it
// disagrees with the schema or with itself. parseJson builds a tree of JsonValue; ChaseReader
// walks it, with ShownLayout translating shown columns and symbol names into tableau columns and
// symbols. The reader builds the starting tableau from the schema and replays the told steps on
// its own matrix, against which the tableaux shown after steps are held. Its reading methods
// return an empty string on success and a message otherwise, and they run in a fixed order because
// later ones use what earlier ones stored.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    JsonValue value;
    if (!parseValue(value)) return std::nullopt;
    skipBlanks();
    // Anything but blanks after the value makes the whole text invalid.
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }
  // Skips blanks first and consumes the character only on a match, so a caller can try one
  // character and then another at the same place.
  bool take(char c) {
    skipBlanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool parseValue(JsonValue& value) {
    skipBlanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return parseObject(value);
    if (c == '[') return parseArray(value);
    if (c == '"') return value.kind = JsonValue::Kind::kString, parseString(value.text);
    // Null leaves the value as it was constructed, the same state that operator[] hands out for a
    // missing member.
    if (word("null")) return true;
    if (word("true")) return value.kind = JsonValue::Kind::kBool, value.boolean = true, true;
    if (word("false")) return value.kind = JsonValue::Kind::kBool, true;
    // Whatever starts no other value lands here and fails for want of digits. That is also how a
    // trailing comma in an array is refused: after "[1," the parser meets "]" as a number.
    return parseNumber(value);
  }

  // Reads integers only. For 1.5 it stops after the 1, and the caller then fails on the point,
  // which is neither a separator nor an end.
  bool parseNumber(JsonValue& value) {
    const bool negative = text_[at_] == '-';
    at_ += negative;
    const std::size_t first = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value.number = value.number * 10 + (text_[at_++] - '0');
    }
    if (negative) value.number = -value.number;
    value.kind = JsonValue::Kind::kNumber;
    // At least one digit is needed, and a leading zero is allowed only alone: 0 and -0 pass, 01
    // does not.
    return at_ > first && (at_ - first == 1 || text_[first] != '0');
  }

  bool parseString(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') {
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      // JSON forbids raw control bytes inside a string; they have to be escaped.
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      // The two strings run in parallel: the escape letter's position in the first picks its byte
      // from the second, so n at index 5 gives a newline. A change to one needs the same change in
      // the other.
      static const std::string_view kPlain = "\"\\/bfnrt";
      static const std::string_view kMeant = "\"\\/\b\f\n\r\t";
      if (const std::size_t e = kPlain.find(escape); e != std::string_view::npos) {
        out.push_back(kMeant[e]);
      } else if (escape == 'u' && at_ + 4 <= text_.size() && text_.substr(at_, 2) == "00") {
        // The explanation escapes control bytes only, as \u00XX.
        out.push_back(
            static_cast<char>(std::stoi(std::string(text_.substr(at_ + 2, 2)), nullptr, 16)));
        at_ += 4;
      } else {
        return false;
      }
    }
    // The loop ends at the closing quote or at the end of the text, so this fails exactly when the
    // string is unterminated.
    return take('"');
  }

  bool parseArray(JsonValue& value) {
    value.kind = JsonValue::Kind::kArray;
    ++at_;
    if (take(']')) return true;
    do {
      // The element is parsed in place. The reference to it stays valid because the nested call
      // grows only the element's own vectors, not this one.
      value.items.emplace_back();
      if (!parseValue(value.items.back())) return false;
    } while (take(','));
    return take(']');
  }

  bool parseObject(JsonValue& value) {
    value.kind = JsonValue::Kind::kObject;
    ++at_;
    if (take('}')) return true;
    do {
      // Names and items grow together, so that index i of one belongs to index i of the other;
      // operator[] relies on it.
      value.names.emplace_back();
      value.items.emplace_back();
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != '"' || !parseString(value.names.back()) ||
          !take(':') || !parseValue(value.items.back())) {
        return false;
      }
    } while (take(','));
    return take('}');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// A missing key, or a value that is no object, yields a shared null value instead of an error.
// Lookups can therefore be chained, as in document["options"]["notation"], and absent members show
// up as default values in the reader's comparisons. With duplicate keys the first one wins.
const JsonValue& JsonValue::operator[](std::string_view key) const {
  static const JsonValue kNull;
  if (kind != Kind::kObject) return kNull;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return items[i];
  }
  return kNull;
}

std::optional<JsonValue> parseJson(std::string_view text) { return JsonParser(text).document(); }

namespace {

std::string hexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. The
    // two bytes 41 and C3 give "41C3".
    out += kDigits[static_cast<unsigned char>(ch) >> 4];
    out += kDigits[static_cast<unsigned char>(ch) & 0xF];
  }
  return out;
}

// Each column's place in the order in which the schema's lines first name its attribute.
std::vector<std::size_t> filePlaces(const ExplainedSchema& schema) {
  const AttributeList& attributes = schema.attributes;
  std::vector<std::size_t> places(attributes.size(), SIZE_MAX);
  std::size_t next = 0;
  const auto place = [&](const std::vector<AttributeName>& names) {
    for (const AttributeName& name : names) {
      const std::size_t k = static_cast<std::size_t>(findAttributeIndex(attributes, name));
      if (places[k] == SIZE_MAX) places[k] = next++;
    }
  };
  for (const Component& component : decompositionOf(schema)) place(component);
  for (const FunctionalDependency& dependency : dependencyListOf(schema)) {
    place(dependency.lhs);
    place(dependency.rhs);
  }
  return places;
}

// Accepts one to nine digits without a leading zero, so the conversion in symbolOf cannot
// overflow.
bool isNumber(std::string_view digits) {
  return !digits.empty() && digits.size() < 10 && (digits[0] != '0' || digits.size() == 1) &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The document's layout, read from its attributes: the tableau column of each shown one, and
// the names of the symbols in its notation.
class ShownLayout {
 public:
  // Keeps references to the document and the schema, so both must outlive it. readColumns has to
  // succeed before the other methods are used, as they go through columnAt_.
  ShownLayout(const JsonValue& document, const ExplainedSchema& schema)
      : document_(document),
        schema_(schema),
        textbook_(document["options"]["notation"].text == "textbook"),
        comma_(decompositionOf(schema).size() > 9 || schema.attributes.size() > 9) {}

  std::size_t columnAt(std::size_t p) const { return columnAt_.at(p); }
  std::size_t columns() const { return columnAt_.size(); }

  // The attributes: shown in the order asked, with both indexes and their bytes.
  std::string readColumns() {
    const std::vector<std::size_t> places = filePlaces(schema_);
    const bool fileOrder = document_["options"]["columns"].text == "file";
    const std::vector<JsonValue>& list = document_["attributes"].items;
    if (list.size() != schema_.attributes.size()) return "not every attribute is listed";
    for (std::size_t p = 0; p < list.size(); ++p) {
      const JsonValue& a = list[p];
      // A byteColumn of 0 wraps to a huge index, which the range test below refuses before places
      // is read at k.
      const std::size_t k = static_cast<std::size_t>(a["byteColumn"].number - 1);
      if (a["column"].number != static_cast<std::int64_t>(p + 1) || k >= places.size() ||
          a["fileColumn"].number != static_cast<std::int64_t>(places[k] + 1) ||
          a["hex"].text != hexOf(schema_.attributes[k]) || (fileOrder ? places[k] : k) != p) {
        return "attribute " + std::to_string(p + 1) + " has wrong indexes or bytes";
      }
      columnAt_.push_back(k);
    }
    return "";
  }

  // The symbol named `text` in shown column `p`, or nothing when the notation has no such name.
  std::optional<Symbol> symbolOf(const std::string& text, std::size_t p) const {
    if (text.empty() || (text[0] != 'a' && text[0] != 'b')) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(1);
    if (textbook_) {
      std::string suffix = std::to_string(p + 1);
      if (text[0] == 'b' && comma_) suffix.insert(suffix.begin(), ',');
      if (rest.size() < suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix) {
        return std::nullopt;
      }
      rest.remove_suffix(suffix.size());
    }
    if (text[0] == 'a') return rest.empty() ? std::optional<Symbol>(0) : std::nullopt;
    if (!isNumber(rest)) return std::nullopt;
    return static_cast<Symbol>(std::stol(std::string(rest)));
  }

  // A tableau shown in full into `cells`; `changed`, when given, gets its marks by row.
  std::string readTableau(const JsonValue& tableau, SymbolMatrix& cells,
                          std::vector<std::vector<std::size_t>>* changed) const {
    if (!tableau["complete"].boolean) return "a tableau is not shown in full";
    const std::vector<JsonValue>& rows = tableau["rows"].items;
    if (rows.size() != decompositionOf(schema_).size()) return "a tableau has the wrong rows";
    cells.assign(rows.size(), std::vector<Symbol>(columnAt_.size()));
    if (changed != nullptr) changed->assign(rows.size(), {});
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::vector<JsonValue>& shown = rows[i]["cells"].items;
      if (rows[i]["row"].number != static_cast<std::int64_t>(i + 1) ||
          shown.size() != columnAt_.size()) {
        return "row " + std::to_string(i + 1) + " of a tableau is wrong";
      }
      for (std::size_t p = 0; p < shown.size(); ++p) {
        const std::optional<Symbol> symbol = symbolOf(shown[p].text, p);
        if (!symbol) return "a cell holds " + shown[p].text + ", no symbol of its column";
        cells[i][columnAt_[p]] = *symbol;
      }
      for (const JsonValue& p : rows[i]["changed"].items) {
        if (changed != nullptr)
          (*changed)[i].push_back(columnAt_.at(static_cast<std::size_t>(p.number - 1)));
      }
    }
    return "";
  }

 private:
  const JsonValue& document_;
  const ExplainedSchema& schema_;
  const bool textbook_;
  const bool comma_;
  std::vector<std::size_t> columnAt_;  // by shown position: the tableau column
};

class ChaseReader {
 public:
  ChaseReader(const JsonValue& document, const ExplainedSchema& schema)
      : document_(document),
        layout_(document, schema),
        start_(toMatrix(buildInitialTableau(decompositionOf(schema), schema.attributes))),
        each_(document["options"]["tableaux"].text == "each") {}

  // The order matters: the columns give the layout that every later part needs, the passes are
  // used to check each step's pass number, the steps fill lastStep_ for the final marks, and the
  // verdict compares the stop with the number of steps. told.chased first holds the starting
  // tableau for the comparison and is overwritten by the final one.
  std::string read(ToldChase& told) {
    std::string wrong = layout_.readColumns();
    if (wrong.empty()) wrong = layout_.readTableau(document_["start"], told.chased, nullptr);
    if (wrong.empty() && told.chased != start_) wrong = "the starting tableau is not the schema's";
    if (wrong.empty()) wrong = readPasses(told);
    if (wrong.empty()) wrong = readSteps(told);
    if (wrong.empty()) wrong = readFinal(told);
    if (wrong.empty()) wrong = readVerdict(told);
    return wrong;
  }

 private:
  std::string readPasses(ToldChase& told) const {
    told.order = document_["order"].text == "passes" ? StepOrder::kPasses : StepOrder::kFast;
    const JsonValue& passes = document_["passes"];
    // The list of passes must be there for the passes order and absent for the fast one.
    if ((told.order == StepOrder::kPasses) != (passes.kind == JsonValue::Kind::kArray)) {
      return "the passes do not go with the order";
    }
    // Passes must follow each other without gap or overlap: after a first pass of 3 steps, the
    // second must give firstStep 4, and its stored start is 3.
    std::size_t next = 0;
    for (std::size_t p = 0; p < passes.items.size(); ++p) {
      const JsonValue& pass = passes.items[p];
      if (pass["pass"].number != static_cast<std::int64_t>(p + 1) ||
          pass["firstStep"].number != static_cast<std::int64_t>(next + 1)) {
        return "pass " + std::to_string(p + 1) + " is not where the one before ends";
      }
      told.passStarts.push_back(next);
      next += static_cast<std::size_t>(pass["steps"].number);
    }
    return "";
  }

  // The pass of the step at `position`, from 1.
  static std::int64_t passOf(const ToldChase& told, std::size_t position) {
    const auto after = std::upper_bound(told.passStarts.begin(), told.passStarts.end(), position);
    return after - told.passStarts.begin();
  }

  std::string readStep(const JsonValue& step, std::size_t s, const ToldChase& told,
                       RecordedStep& out) const {
    const std::size_t p = static_cast<std::size_t>(step["column"].number - 1);
    const std::vector<JsonValue>& rows = step["rows"].items;
    if (step["step"].number != static_cast<std::int64_t>(s + 1) || p >= layout_.columns() ||
        rows.size() != 2 ||
        step["pass"].number != (told.order == StepOrder::kPasses ? passOf(told, s) : 0)) {
      return "step " + std::to_string(s + 1) + " is numbered or placed wrong";
    }
    const std::optional<Symbol> replaced = layout_.symbolOf(step["replaced"].text, p);
    const std::optional<Symbol> by = layout_.symbolOf(step["by"].text, p);
    if (!replaced || !by) return "step " + std::to_string(s + 1) + " names no symbol of its column";
    // The document counts dependencies and rows from 1 and gives columns by shown position; the
    // recorded step counts from 0 and holds the tableau column.
    out = RecordedStep{static_cast<std::uint32_t>(step["dependency"].number - 1),
                       static_cast<std::uint32_t>(rows[0].number - 1),
                       static_cast<std::uint32_t>(rows[1].number - 1),
                       static_cast<std::uint32_t>(layout_.columnAt(p)),
                       *replaced,
                       *by,
                       static_cast<std::uint32_t>(step["cells"].number)};
    return "";
  }

  // The larger of the step's symbols becomes the smaller in its column; the cells changed.
  std::vector<std::vector<std::size_t>> replay(const RecordedStep& step, std::size_t s) {
    std::vector<std::vector<std::size_t>> changed(replayed_.size());
    // Both symbols are copied before the loop, since it overwrites one of these very cells.
    const Symbol a = replayed_[step.row][step.column];
    const Symbol b = replayed_[step.otherRow][step.column];
    for (std::size_t i = 0; i < replayed_.size(); ++i) {
      if (a == b || replayed_[i][step.column] != std::max(a, b)) continue;
      replayed_[i][step.column] = std::min(a, b);
      lastStep_[i][step.column] = s;
      changed[i].push_back(step.column);
    }
    return changed;
  }

  std::string readSteps(ToldChase& told) {
    replayed_ = start_;
    // Sized by rows and tableau columns; SIZE_MAX stands for a cell that no step has changed.
    lastStep_.assign(start_.size(), std::vector<std::size_t>(layout_.columns(), SIZE_MAX));
    const std::vector<JsonValue>& steps = document_["steps"].items;
    if (document_["stepCount"].number != static_cast<std::int64_t>(steps.size())) {
      return "not every step is listed";
    }
    for (std::size_t s = 0; s < steps.size(); ++s) {
      told.steps.emplace_back();
      std::string wrong = readStep(steps[s], s, told, told.steps.back());
      if (!wrong.empty()) return wrong;
      std::vector<std::vector<std::size_t>> changed = replay(told.steps.back(), s);
      const JsonValue& tableau = steps[s]["tableau"];
      // Each step must carry a tableau when the options ask for one after each step, and none
      // otherwise.
      if (each_ != (tableau.kind == JsonValue::Kind::kObject)) {
        return "step " + std::to_string(s + 1) + " has a tableau when none was asked or none";
      }
      if (!each_) continue;
      SymbolMatrix after;
      std::vector<std::vector<std::size_t>> marked;
      wrong = layout_.readTableau(tableau, after, &marked);
      // Sorted so that the order in which the document lists its marks plays no part in the
      // comparison.
      for (auto& row : marked) std::sort(row.begin(), row.end());
      if (wrong.empty() && (after != replayed_ || marked != changed)) {
        wrong = "the tableau after step " + std::to_string(s + 1) + " is not the replay's";
      }
      if (!wrong.empty()) return wrong;
    }
    return "";
  }

  std::string readFinal(ToldChase& told) const {
    const JsonValue& final = document_["final"];
    std::vector<std::vector<std::size_t>> marked;
    const std::string wrong = layout_.readTableau(final, told.chased, &marked);
    if (!wrong.empty()) return wrong;
    for (std::size_t i = 0; i < start_.size(); ++i) {
      std::vector<std::size_t> changed;
      std::vector<std::int64_t> at;
      for (std::size_t p = 0; p < layout_.columns(); ++p) {
        const std::size_t k = layout_.columnAt(p);
        // A cell counts as changed when it differs from the starting tableau, however many steps
        // touched it on the way.
        if (told.chased[i][k] == start_[i][k]) continue;
        changed.push_back(k);
        at.push_back(static_cast<std::int64_t>(lastStep_[i][k] + 1));
      }
      std::vector<std::int64_t> shownAt;
      for (const JsonValue& s : final["rows"].items[i]["changedAt"].items)
        shownAt.push_back(s.number);
      // The marks are compared in shown order, so here their order does count. The step numbers
      // beside them are required only when tableaux follow each step; otherwise the list must be
      // empty.
      if (marked[i] != changed || (each_ ? shownAt != at : !shownAt.empty())) {
        return "the marks of row " + std::to_string(i + 1) + " of the final tableau are wrong";
      }
    }
    return "";
  }

  std::string readVerdict(ToldChase& told) const {
    told.lossless = document_["verdict"]["lossless"].boolean;
    const JsonValue& proof = document_["proof"];
    // A proof belongs to a lossless verdict and must be absent from a lossy one, where proofRow
    // then means nothing and proofSteps stays empty.
    if (told.lossless != (proof.kind == JsonValue::Kind::kObject))
      return "the proof does not go with the verdict";
    told.proofRow = static_cast<std::size_t>(proof["row"].number - 1);
    for (const JsonValue& s : proof["steps"].items)
      told.proofSteps.push_back(static_cast<std::size_t>(s.number - 1));
    const JsonValue& stop = document_["stop"];
    told.stopped = stop.kind == JsonValue::Kind::kObject;
    // A chase that stopped early ends with the step that completed the proof's row, so the stop
    // must name the last listed step, or 0 when there are none, and the same row as the proof.
    if (told.stopped && (stop["afterStep"].number != static_cast<std::int64_t>(told.steps.size()) ||
                         stop["row"].number != proof["row"].number)) {
      return "the stop names another step or row than the proof";
    }
    return "";
  }

  const JsonValue& document_;
  ShownLayout layout_;
  const SymbolMatrix start_;
  const bool each_;
  SymbolMatrix replayed_;
  std::vector<std::vector<std::size_t>> lastStep_;  // by cell: the step that last changed it
};

}  // namespace

// Returns an empty string when the document holds together. On a message, told may be only partly
// filled. The steps, pass starts and proof steps are appended, so told should come in empty.
std::string readToldChase(const JsonValue& document, const ExplainedSchema& schema,
                          ToldChase& told) {
  return ChaseReader(document, schema).read(told);
}
