// Practice mode: which moves are refused and why, that any order of allowed
// moves ends in the tool's own chased tableau and verdict, and the page's
// answers (the JSON of writePracticeAnswer) to a move, "done" and a verdict.

#include "explain/practice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/chase.h"
#include "core/tableau.h"
#include "core/verdict.h"
#include "explain/explained_schema.h"
#include "test_util.h"

namespace {

ExplainedSchema schemaOf(const std::string& bytes) {
  std::istringstream in(bytes);
  return readExplainedSchema(in);
}

// Each call starts a chase with no move played yet, so a case or a playing order never sees what
// another one changed.
PracticeChase chaseOf(const ExplainedSchema& schema) {
  return PracticeChase(decompositionOf(schema), dependencyListOf(schema), schema.attributes);
}

// The cells as a tableau dump, "0 0 1 / 2 0 0".
std::string dumpOf(const PracticeChase& chase) {
  // The rows start empty and are filled by appending in column order, so each ends with exactly
  // columnCount() symbols, as wide as fromRows is told below.
  std::vector<std::vector<Symbol>> rows(chase.rowCount());
  for (std::size_t r = 0; r < chase.rowCount(); ++r) {
    for (std::size_t c = 0; c < chase.columnCount(); ++c) rows[r].push_back(chase.cell(r, c));
  }
  // Going through Tableau's own dump gives the same text form as tool.dump(), so the two can be
  // compared as strings.
  return Tableau::fromRows(chase.columnCount(), rows).dump();
}

// Moves are written 1-based below, as the page shows them.
PracticeMove move(std::size_t dependency, std::size_t row, std::size_t otherRow) {
  // move(1, 1, 2) becomes {0, 0, 1}. The arguments must be 1 or more: the type is unsigned, and a
  // 0 would wrap to the largest value.
  return {dependency - 1, row - 1, otherRow - 1};
}

TEST(PracticeChase, AppliesAllowedMovesAndRefusesTheOthersWithTheirReason) {
  // Columns A to E; rows 1 to 3 start 0 0 0 1 1 / 2 2 0 0 2 / 3 3 3 0 0.
  const std::string lossless = "A,B,C\nC,D\nD,E\n\nC->D\nD->E\nA->E\nC->D,E\nA\n";
  // The expected column is 0-based and stays 0 for every outcome but kLeftSidesDiffer. D->E on
  // rows 1 and 2 compares 1 with 0 in D, so it names column 3. C->D,E on the same rows finds both
  // at 0 in C, then D goes from 1 to 0 in row 1 and E from 2 to 1 in row 2. A refused move must
  // leave the dump as it was before.
  static const struct {
    std::vector<PracticeMove> before;  // applied first, each allowed
    PracticeMove move;
    MoveOutcome outcome;
    std::size_t column;  // kLeftSidesDiffer: the column named
    const char* dump;    // after the move
  } cases[] = {
      {{}, move(1, 1, 2), MoveOutcome::kApplied, 0, "0 0 0 0 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      {{}, move(1, 2, 1), MoveOutcome::kApplied, 0, "0 0 0 0 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      // Both right-side columns at once; each keeps its smaller symbol.
      {{}, move(4, 2, 1), MoveOutcome::kApplied, 0, "0 0 0 0 1 / 2 2 0 0 1 / 3 3 3 0 0"},
      {{}, move(2, 1, 2), MoveOutcome::kLeftSidesDiffer, 3, "0 0 0 1 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      {{}, move(4, 1, 3), MoveOutcome::kLeftSidesDiffer, 2, "0 0 0 1 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      {{move(1, 1, 2)},
       move(1, 1, 2),
       MoveOutcome::kNothingToChange,
       0,
       "0 0 0 0 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      // An empty left side (the line "A"): every two rows agree on it.
      {{}, move(5, 3, 2), MoveOutcome::kApplied, 0, "0 0 0 1 1 / 2 2 0 0 2 / 2 3 3 0 0"},
      {{}, move(6, 1, 2), MoveOutcome::kNoSuchDependency, 0, "0 0 0 1 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      {{}, move(1, 1, 4), MoveOutcome::kNoSuchRow, 0, "0 0 0 1 1 / 2 2 0 0 2 / 3 3 3 0 0"},
      {{}, move(1, 2, 2), MoveOutcome::kSameRow, 0, "0 0 0 1 1 / 2 2 0 0 2 / 3 3 3 0 0"},
  };
  const ExplainedSchema schema = schemaOf(lossless);
  for (const auto& c : cases) {
    PracticeChase chase = chaseOf(schema);
    // A setup move that is refused ends the test here, since the outcome and the dump expected
    // below hold only after it.
    for (const PracticeMove& m : c.before) ASSERT_EQ(chase.apply(m).outcome, MoveOutcome::kApplied);
    const MoveResult result = chase.apply(c.move);
    EXPECT_EQ(result.outcome, c.outcome) << c.dump;
    EXPECT_EQ(result.column, c.column);
    // Changes are listed exactly when the move was applied; every kind of refusal must come with
    // none.
    EXPECT_EQ(result.changes.empty(), c.outcome != MoveOutcome::kApplied);
    EXPECT_EQ(dumpOf(chase), c.dump);
  }
}

// A small random schema as text: components and dependencies over the names A to E.
std::string randomSchema(std::mt19937& random) {
  // Both ends are included, so pick(0, 4) can give each of the five names.
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Names are drawn independently, so one may come twice in a list. With `low` 0 the result can be
  // empty, which makes a dependency such as "->B".
  const auto names = [&](int low, int high) {
    std::string out;
    for (int k = pick(low, high); k > 0; --k) {
      if (!out.empty()) out += ',';
      out += static_cast<char>('A' + pick(0, 4));
    }
    return out;
  };
  std::string text;
  // Each component has at least one name: an empty one would write a blank line, and a blank line
  // is what separates the components from the dependencies.
  for (int r = pick(1, 6); r > 0; --r) text += names(1, 3) + "\n";
  text += "\n";
  for (int d = pick(0, 6); d > 0; --d) text += names(0, 2) + "->" + names(1, 2) + "\n";
  return text;
}

// Plays allowed moves in a random order until none is left; returns how many.
std::size_t playRandomly(PracticeChase& chase, std::size_t dependencies, std::mt19937& random) {
  // Every triple is listed, both orders of a pair and a row with itself included, so the refusals
  // are tried as well. These moves are 0-based, unlike those made by move().
  std::vector<PracticeMove> all;
  for (std::size_t d = 0; d < dependencies; ++d) {
    for (std::size_t r = 0; r < chase.rowCount(); ++r) {
      for (std::size_t o = 0; o < chase.rowCount(); ++o) all.push_back({d, r, o});
    }
  }
  std::size_t moves = 0;
  // The loop ends after a round in which every triple was refused. That point comes because an
  // applied move makes unequal symbols of a column equal, and a finite tableau allows this only
  // finitely often.
  for (;;) {
    // allowedMove names a move exactly when some move is allowed.
    const bool someAllowed = chase.allowedMove().has_value();
    std::shuffle(all.begin(), all.end(), random);
    // The predicate plays the move it tests. Refused moves change nothing and find_if stops at the
    // first success, so a round applies at most one move.
    const auto applied = std::find_if(all.begin(), all.end(), [&](const PracticeMove& m) {
      return chase.apply(m).outcome == MoveOutcome::kApplied;
    });
    // Checked both ways: allowedMove may neither miss a move nor name one when all are refused.
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(applied != all.end(), someAllowed);
    if (applied == all.end()) break;
    ++moves;
  }
  return moves;
}

TEST(PracticeChase, AnyOrderOfAllowedMovesEndsInTheToolsTableauAndVerdict) {
  // The fixed seed repeats the same engine sequence on each run; the schemas and the playing
  // orders all draw from it in turn.
  std::mt19937 random(20261220);
  std::vector<std::string> schemas;
  for (const char* name : {"lossless.txt", "lossy.txt", "five-components.txt",
                           "three-components-lossy.txt", "odd-lines.txt"}) {
    schemas.push_back(exampleAsRead(name));
  }
  for (int trial = 0; trial < 400; ++trial) schemas.push_back(randomSchema(random));
  for (const std::string& text : schemas) {
    const ExplainedSchema schema = schemaOf(text);
    // The tool's own fixpoint is worked out once for each schema and serves as the reference for
    // all the orders played below.
    Tableau tool = buildInitialTableau(decompositionOf(schema), schema.attributes);
    chaseToFixpoint(tool, dependencyListOf(schema), schema.attributes);
    // `random` goes on from one order to the next, so the three games of a schema are shuffled
    // differently.
    for (int order = 0; order < 3; ++order) {
      PracticeChase chase = chaseOf(schema);
      playRandomly(chase, schema.dependencyCount(), random);
      EXPECT_FALSE(chase.allowedMove().has_value()) << text;
      EXPECT_EQ(dumpOf(chase), tool.dump()) << text;
      // A distinguished row below rowCount() means that some row is all 0, which is the lossless
      // verdict. isLosslessJoin works from the schema rather than from `tool`, so the verdict is
      // compared with a separate call.
      EXPECT_EQ(
          chase.distinguishedRow() < chase.rowCount(),
          isLosslessJoin(schema.attributes, dependencyListOf(schema), decompositionOf(schema)))
          << text;
    }
  }
}

TEST(PracticeChase, AllowedMoveIsAllowedUntilTheTableauIsChased) {
  const ExplainedSchema schema = schemaOf(exampleAsRead("five-components.txt"));
  PracticeChase chase = chaseOf(schema);
  std::size_t moves = 0;
  // Each pass asks again after the last move was applied; the empty optional ends the loop.
  while (const std::optional<PracticeMove> m = chase.allowedMove()) {
    ASSERT_EQ(chase.apply(*m).outcome, MoveOutcome::kApplied) << "move " << moves;
    // The bound turns a chase that never finishes into a failure instead of an endless loop: at
    // most 99 moves pass.
    ASSERT_LT(++moves, 100u);
  }
  // The row is 0-based here, so 2 is the third component's.
  EXPECT_EQ(chase.distinguishedRow(), 2u);  // row 3 becomes all a
}

// Reads the schema afresh and hands over the whole list of moves, so each answer depends on its
// arguments alone.
std::string answer(const std::string& bytes, const std::vector<PracticeMove>& moves,
                   PracticeRequest request) {
  std::ostringstream out;
  writePracticeAnswer(out, schemaOf(bytes), moves, request);
  return out.str();
}

// The start is a a b1 / b2 a a. A->C is refused on rows 1 and 2 because A holds a and b2, and
// "moves" stays 0 as it counts applied moves. B->C turns b1 into a, which makes row 1 all a, so
// saying lossy is answered with "right" false. Positions in the JSON are 1-based: column 3 is C.
TEST(WritePracticeAnswer, TellsTheTableauTheLastMoveAndWhatWasAsked) {
  const std::string twoRows = "A,B\nB,C\n\nB->C\nA->C\n";
  static const struct {
    std::vector<PracticeMove> moves;
    PracticeRequest request;
    const char* json;
  } cases[] = {
      {{},
       PracticeRequest::kMoves,
       "{\n  \"practice\": true,\n  \"moves\": 0,\n  \"tableau\": [\n    [\"a\", \"a\", \"b1\"],\n"
       "    [\"b2\", \"a\", \"a\"]\n  ],\n  \"last\": null,\n  \"done\": null,\n"
       "  \"verdict\": null\n}\n"},
      // "Done" too early names a move that is left; a verdict is not asked yet.
      {{},
       PracticeRequest::kSayLossless,
       "{\n  \"practice\": true,\n  \"moves\": 0,\n  \"tableau\": [\n    [\"a\", \"a\", \"b1\"],\n"
       "    [\"b2\", \"a\", \"a\"]\n  ],\n  \"last\": null,\n  \"done\": {\"chased\": false, "
       "\"dependency\": 1, \"rows\": [1, 2], \"text\": \"Not done yet: B->C (line 4) still applies "
       "to rows 1 and 2: they agree on its left side B and differ on its right side.\"},\n"
       "  \"verdict\": null\n}\n"},
      {{move(2, 1, 2)},
       PracticeRequest::kMoves,
       "{\n  \"practice\": true,\n  \"moves\": 0,\n  \"tableau\": [\n    [\"a\", \"a\", \"b1\"],\n"
       "    [\"b2\", \"a\", \"a\"]\n  ],\n  \"last\": {\"dependency\": 2, \"rows\": [1, 2], "
       "\"applied\": false, \"changes\": [], \"text\": \"Refused: rows 1 and 2 differ in column A "
       "(a and b2), which is on the left side of A->C (line 5); a dependency applies only to rows "
       "that agree on its whole left side.\"},\n  \"done\": null,\n  \"verdict\": null\n}\n"},
      {{move(1, 2, 1)},
       PracticeRequest::kSayLossy,
       "{\n  \"practice\": true,\n  \"moves\": 1,\n  \"tableau\": [\n    [\"a\", \"a\", \"a\"],\n"
       "    [\"b2\", \"a\", \"a\"]\n  ],\n  \"last\": {\"dependency\": 1, \"rows\": [2, 1], "
       "\"applied\": true, \"changes\": [{\"column\": 3, \"replaced\": \"b1\", \"by\": \"a\", "
       "\"cells\": 1}], \"text\": \"B->C (line 4) on rows 2 and 1: in column C, b1 becomes a (1 "
       "cell).\"},\n  \"done\": {\"chased\": true, \"text\": \"Done: no dependency changes the "
       "tableau any more.\"},\n  \"verdict\": {\"lossless\": true, \"right\": false, \"row\": 1, "
       "\"text\": \"Not so: row 1 is all a, so the decomposition is lossless.\"}\n}\n"},
  };
  // The whole text is compared, so the order of the keys, the blanks and the line ends count too.
  for (const auto& c : cases) EXPECT_EQ(answer(twoRows, c.moves, c.request), c.json);
}

TEST(WritePracticeAnswer, NamesSidesAsTheExplanationShowsThem) {
  // A name with a blank at its end is quoted; an empty left side is said in words.
  const std::string odd = "A ,C\nC\n\nC\nC->A \n";
  // Both rows start with a in C, so the dependency with the empty left side applies to them but
  // has nothing to change.
  const std::string refused = answer(odd, {move(1, 1, 2)}, PracticeRequest::kMoves);
  EXPECT_NE(refused.find("\"text\": \"Refused: rows 1 and 2 already agree on the right side C of "
                         "->C (line 4): the step would change nothing.\""),
            std::string::npos)
      << refused;
  // The first dependency changes nothing, so the move named as left is the second one's. The
  // quotes around the name are escaped once more inside the JSON string, hence the backslashes
  // looked for.
  const std::string early = answer(odd, {}, PracticeRequest::kDone);
  EXPECT_NE(early.find("\"text\": \"Not done yet: C->\\\"A \\\" (line 5) still applies to rows 1 "
                       "and 2: they agree on its left side C and differ on its right side.\""),
            std::string::npos)
      << early;
  // b2 was the only symbol other than a, so this one move finishes the chase and the verdict is
  // given. Row 1 was all a from the start and is the row named.
  const std::string applied = answer(odd, {move(2, 1, 2)}, PracticeRequest::kSayLossless);
  EXPECT_NE(applied.find("C->\\\"A \\\" (line 5) on rows 1 and 2: in column \\\"A \\\", b2 becomes "
                         "a (1 cell)."),
            std::string::npos)
      << applied;
  EXPECT_NE(applied.find("\"verdict\": {\"lossless\": true, \"right\": true, \"row\": 1"),
            std::string::npos)
      << applied;
}

TEST(WritePracticeAnswer, RefusesATableauTooLargeToHoldInFull) {
  // 41 rows x 50 columns: 2,050 cells.
  std::string text;
  // These components give 42 names: S and A0 to A40.
  for (int r = 0; r < 41; ++r) text += "S,A" + std::to_string(r) + "\n";
  text += "\n";
  // A41 to A48 occur in no component, yet names met only in dependencies get columns too: 42 + 8 =
  // 50.
  for (int c = 41; c < 49; ++c) text += "A0->A" + std::to_string(c) + "\n";
  // The refusal is a complete JSON object of its own, with only "practice" and "text" and no
  // tableau.
  EXPECT_EQ(answer(text, {}, PracticeRequest::kMoves),
            "{\n  \"practice\": false,\n  \"text\": \"The tableau has 2050 cells; practice is for "
            "tableaux of at most 2000.\"\n}\n");
}

}  // namespace
